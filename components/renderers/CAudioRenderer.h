#pragma once
// The sound renderer (CLSID_DSoundRender): plays decoded sound on the default output device
// (CAudioDeviceOutput, 16-bit PCM; other sample formats are converted with swresample) and
// offers the graph a reference clock (IReferenceClock on the filter) that follows the sound the
// device has played while it plays, and the system clock otherwise, never going back.
//
// Samples are handed to the device a little ahead of their time (CBaseRenderer with a lead),
// late ones are dropped. Without a device, or when it cannot be opened, each sample is taken at
// its time on the graph's clock and dropped, so the stream still ends (EC_COMPLETE) at real
// speed. Pin "In": any raw (interleaved) PCM, 1 to 8 channels.

#include "components/ffmpeg/CodecMediaTypes.h"
#include "components/ffmpeg/FFmpegHolders.h"
#include "components/renderers/CAudioDeviceOutput.h"
#include "components/renderers/CBaseRenderer.h"
#include "platform/graph/RendererInterfaces.h"

#include <vector>

namespace vidlume {

class CAudioRenderer final : public CBaseRenderer, public IAudioRenderer, public IReferenceClock {
public:
    CAudioRenderer();
    ~CAudioRenderer() override;
    VIDLUME_UNKNOWN_VIA(CBaseFilter)

    HRESULT Pause() override;
    HRESULT Run(REFERENCE_TIME start) override;
    // IAudioRenderer
    HRESULT HasDevice() override;
    // IReferenceClock
    HRESULT GetTime(REFERENCE_TIME* time) override;

protected:
    HRESULT QueryOtherInterface(REFIID iid, void** ppv) override;
    HRESULT CheckInputType(const CMediaType& type) override;
    HRESULT OnConnected(const CMediaType& type) override;
    FlowStatus Prepare(const CMediaSample& sample, bool* skip) override;
    FlowStatus Present(const CMediaSample& sample) override;
    REFERENCE_TIME NominalDuration(const CMediaSample& sample) const override;
    REFERENCE_TIME Lead() const override;
    void OnFlushed() override;
    HRESULT OnStart() override;
    void OnStop() override;

private:
    bool SoundGoesOut() const;

    AudioFormat m_format;
    CAudioDeviceOutput m_output;
    // Streaming thread only.
    SwrContextPtr m_swr;
    std::vector<uint8_t> m_pcm;
    int m_frames = 0; // in m_pcm

    std::mutex m_clockLock;
    REFERENCE_TIME m_lastTime = kNoTime; // the clock's last answer
    REFERENCE_TIME m_lastSystem = 0;     // the system time then
    bool m_following = false;            // the device plays: the clock follows it
    REFERENCE_TIME m_anchorTime = 0;
    REFERENCE_TIME m_anchorPlayed = 0;
};

} // namespace vidlume

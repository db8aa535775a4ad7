#pragma once
// The video renderer (CLSID_VideoRenderer): presents decoded pictures at their time on the graph's
// clock (CBaseRenderer) and hands each, converted to 32-bit RGB with swscale and stretched to
// square pixels, to the owner's frame sink (IVideoRenderer). It draws nothing itself: the window
// that shows the pictures belongs to its owner. Pin "In": any raw video swscale reads.

#include "components/ffmpeg/CodecMediaTypes.h"
#include "components/ffmpeg/FFmpegHolders.h"
#include "components/renderers/CBaseRenderer.h"
#include "platform/graph/RendererInterfaces.h"

#include <QImage>

namespace vidlume {

class CVideoRenderer final : public CBaseRenderer, public IVideoRenderer {
public:
    CVideoRenderer();
    VIDLUME_UNKNOWN_VIA(CBaseFilter)

    // IVideoRenderer
    HRESULT SetFrameSink(std::function<void(const QImage& frame, REFERENCE_TIME time)> sink) override;
    HRESULT GetCurrentImage(QImage* frame, REFERENCE_TIME* time) override;

protected:
    HRESULT QueryOtherInterface(REFIID iid, void** ppv) override;
    HRESULT CheckInputType(const CMediaType& type) override;
    HRESULT OnConnected(const CMediaType& type) override;
    void OnDisconnected() override;
    FlowStatus Prepare(const CMediaSample& sample, bool* skip) override;
    FlowStatus Present(const CMediaSample& sample) override;
    REFERENCE_TIME NominalDuration(const CMediaSample& sample) const override;
    void OnStop() override;

private:
    // Streaming thread only (and the stopped filter's).
    VideoFormat m_format;
    SwsContextPtr m_sws;
    QImage m_prepared;

    std::mutex m_imageLock;
    QImage m_current;
    REFERENCE_TIME m_currentTime = kNoTime;

    std::mutex m_sinkLock; // held while the sink runs, so replacing it waits for that
    std::function<void(const QImage&, REFERENCE_TIME)> m_sink;
};

} // namespace vidlume

#pragma once
// The output pin of the audio CD track source: 44.1 kHz 16-bit stereo PCM, once a track is
// chosen. Its IMediaSeeking gives the track's duration from the table of contents and, as the
// current position, the end of the audio delivered so far; an absolute start position may be
// set while the graph is stopped.

#include "platform/graph/CBaseOutputPin.h"

#include <atomic>

namespace vidlume {

class CCdioAudioSource;

class CCdioAudioPin final : public CBaseOutputPin, public IMediaSeeking {
public:
    explicit CCdioAudioPin(CCdioAudioSource* filter);

    HRESULT QueryInterface(REFIID iid, void** ppv) override { return CBasePin::QueryInterface(iid, ppv); }
    ULONG AddRef() override { return CBasePin::AddRef(); }
    ULONG Release() override { return CBasePin::Release(); }

    // The streaming thread reports how far it got.
    void SetCurrentPosition(REFERENCE_TIME time) { m_current.store(time); }

    // IMediaSeeking
    HRESULT GetCapabilities(uint32_t* capabilities) override;
    HRESULT CheckCapabilities(uint32_t* capabilities) override;
    HRESULT GetDuration(REFERENCE_TIME* duration) override;
    HRESULT GetStopPosition(REFERENCE_TIME* stop) override;
    HRESULT GetCurrentPosition(REFERENCE_TIME* current) override;
    HRESULT SetPositions(REFERENCE_TIME* current, uint32_t currentFlags, REFERENCE_TIME* stop, uint32_t stopFlags) override;
    HRESULT GetPositions(REFERENCE_TIME* current, REFERENCE_TIME* stop) override;

    // Reference time of a number of sectors.
    static REFERENCE_TIME SectorsToTime(int64_t sectors) { return sectors * 10'000'000 / 75; }

protected:
    HRESULT CheckMediaType(const CMediaType& type) override;
    HRESULT GetMediaType(int index, CMediaType* type) override;
    HRESULT QueryPinInterface(REFIID iid, void** ppv) override;

private:
    CCdioAudioSource* m_source;
    std::atomic<REFERENCE_TIME> m_current { 0 };
};

} // namespace vidlume

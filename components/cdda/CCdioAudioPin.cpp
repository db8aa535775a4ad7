/*
 * Serves the CD source's audio pin. It admits only the CD's fixed 16-bit stereo 44.1 kHz format,
 * and only once a track is chosen. It answers seeking from the source's track length and from the
 * position the streaming thread reports. A start position set here becomes the source's start
 * sector for the next run.
 */
#include "CCdioAudioPin.h"

#include "CCdioAudioSource.h"
#include "components/ffmpeg/CodecMediaTypes.h"

namespace vidlume {

namespace {
    // There is no stop positioning: a run always goes on to the track's end.
    constexpr uint32_t kCapabilities = AM_SEEKING_CanGetDuration | AM_SEEKING_CanGetCurrentPos | AM_SEEKING_CanSeekAbsolute;

    AudioFormat CdAudio()
    {
        return { AV_SAMPLE_FMT_S16, CCdioAudioSource::kSampleRate, 2 };
    }
} // namespace

CCdioAudioPin::CCdioAudioPin(CCdioAudioSource* filter) : CBaseOutputPin(filter, "Audio"), m_source(filter) { }

HRESULT CCdioAudioPin::QueryPinInterface(REFIID iid, void** ppv)
{
    if (iid == IMediaSeeking::kIid)
        return GetInterface<IMediaSeeking>(this, ppv);
    return CBaseOutputPin::QueryPinInterface(iid, ppv);
}

HRESULT CCdioAudioPin::CheckMediaType(const CMediaType& type)
{
    // TrackSectors stays 0 until SetTrack succeeds, so no connection forms before a track is
    // chosen.
    if (m_source->TrackSectors() <= 0)
        return VFW_E_TYPE_NOT_ACCEPTED;
    AudioFormat format;
    const AudioFormat cd = CdAudio();
    return AudioFormatFromMediaType(type, &format) && format.sampleFormat == cd.sampleFormat && format.sampleRate == cd.sampleRate
            && format.channels == cd.channels
        ? S_OK
        : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CCdioAudioPin::GetMediaType(int index, CMediaType* type)
{
    if (!type)
        return E_POINTER;
    // Nothing to offer before a track is chosen: the pin still counts as an audio pin.
    if (index != 0)
        return S_FALSE;
    *type = MediaTypeFromAudioFormat(CdAudio());
    return S_OK;
}

HRESULT CCdioAudioPin::GetCapabilities(uint32_t* capabilities)
{
    return GetSeekingCapabilities(kCapabilities, capabilities);
}

HRESULT CCdioAudioPin::CheckCapabilities(uint32_t* capabilities)
{
    return CheckSeekingCapabilities(kCapabilities, capabilities);
}

HRESULT CCdioAudioPin::GetDuration(REFERENCE_TIME* duration)
{
    if (!duration)
        return E_POINTER;
    *duration = SectorsToTime(m_source->TrackSectors());
    // The duration is written even with no track (as 0), but the call then returns E_FAIL. Five
    // minutes, 22,500 sectors, gives 22,500 * 10,000,000 / 75 = 3,000,000,000 units.
    return m_source->TrackSectors() > 0 ? S_OK : E_FAIL;
}

HRESULT CCdioAudioPin::GetStopPosition(REFERENCE_TIME* stop)
{
    return GetDuration(stop);
}

HRESULT CCdioAudioPin::GetCurrentPosition(REFERENCE_TIME* current)
{
    if (!current)
        return E_POINTER;
    *current = m_current.load();
    return S_OK;
}

HRESULT CCdioAudioPin::SetPositions(REFERENCE_TIME* current, uint32_t currentFlags, REFERENCE_TIME* stop, uint32_t stopFlags)
{
    // A stop position is refused; with a null stop pointer its flags are ignored.
    if ((stopFlags & 3) != AM_SEEKING_NoPositioning && stop)
        return E_INVALIDARG;
    if ((currentFlags & 3) == AM_SEEKING_NoPositioning)
        return S_OK;
    if ((currentFlags & 3) != AM_SEEKING_AbsolutePositioning || !current)
        return E_INVALIDARG;
    if (!Filter()->IsStopped())
        return VFW_E_NOT_STOPPED;
    // Truncates to whole sectors of 1/75 s: 1.5 s, 15,000,000 units, gives 112 sectors, and the
    // reported position becomes 14,933,333. The track's own length is allowed, and such a run
    // delivers end of stream at once.
    const int64_t sector = *current <= 0 ? 0 : *current * 75 / 10'000'000;
    if (sector > m_source->TrackSectors())
        return E_INVALIDARG;
    m_source->SetStartSector(int32_t(sector));
    m_current.store(SectorsToTime(sector));
    return S_OK;
}

HRESULT CCdioAudioPin::GetPositions(REFERENCE_TIME* current, REFERENCE_TIME* stop)
{
    return GetSeekingPositions(*this, current, stop);
}

} // namespace vidlume

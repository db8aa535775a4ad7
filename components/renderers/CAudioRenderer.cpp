/*
 * Makes decoded sound playable and serves as the graph's clock. Prepare turns each sample into
 * 16-bit interleaved PCM in m_pcm, through the swresample context built in OnStart when the packed
 * sample format is not already 16-bit. Present hands m_pcm to the device output's queue. OnStop
 * closes the output and frees the converter. GetTime, under m_clockLock, carries its last answer
 * on by system time and follows the device's played time while it reports one.
 */
#include "CAudioRenderer.h"

#include "components/ffmpeg/InterleavedAudio.h"
#include "platform/graph/CSystemClock.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

#include <QAudioDevice>
#include <QMediaDevices>

#include <algorithm>
#include <cstring>

namespace vidlume {

namespace {

    // Only used while sound goes out (see Lead): samples then reach the device's queue a fifth of
    // a second before their time.
    constexpr REFERENCE_TIME kDeviceLead = kUnitsPerSecond / 5;
    // How far the clock may run on from the device's last report before it waits for the next.
    constexpr REFERENCE_TIME kMaxExtrapolation = kUnitsPerSecond / 25;

} // namespace

CAudioRenderer::CAudioRenderer() : CBaseRenderer(CLSID_DSoundRender) { }

CAudioRenderer::~CAudioRenderer()
{
    m_output.Close();
}

HRESULT CAudioRenderer::QueryOtherInterface(REFIID iid, void** ppv)
{
    if (iid == IAudioRenderer::kIid)
        return GetInterface<IAudioRenderer>(this, ppv);
    if (iid == IReferenceClock::kIid)
        return GetInterface<IReferenceClock>(this, ppv);
    return CBaseRenderer::QueryOtherInterface(iid, ppv);
}

HRESULT CAudioRenderer::CheckInputType(const CMediaType& type)
{
    AudioFormat format;
    if (!IsRawAudio(type) || !AudioFormatFromMediaType(type, &format))
        return S_FALSE;
    // Only 1 to 8 channels and rates up to 768000 Hz are taken; anything else refuses the
    // connection.
    return format.channels >= 1 && format.channels <= 8 && format.sampleRate > 0 && format.sampleRate <= 768000 ? S_OK : S_FALSE;
}

HRESULT CAudioRenderer::OnConnected(const CMediaType& type)
{
    return AudioFormatFromMediaType(type, &m_format) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CAudioRenderer::OnStart()
{
    if (!InputPin()->IsConnected())
        return S_OK;
    // A planar format maps to its packed form. If that is already 16-bit, Prepare copies the data
    // as is; otherwise it is converted to 16-bit with the same layout and rate.
    const AVSampleFormat packed = av_get_packed_sample_fmt(m_format.sampleFormat);
    if (packed != AV_SAMPLE_FMT_S16) {
        AVChannelLayout layout;
        av_channel_layout_default(&layout, m_format.channels);
        SwrContext* swr = nullptr;
        if (swr_alloc_set_opts2(&swr, &layout, AV_SAMPLE_FMT_S16, m_format.sampleRate, &layout, packed, m_format.sampleRate, 0, nullptr) < 0
            || swr_init(swr) < 0) {
            swr_free(&swr);
            // The layout is released on both the failing and the succeeding path.
            av_channel_layout_uninit(&layout);
            return E_OUTOFMEMORY;
        }
        av_channel_layout_uninit(&layout);
        m_swr.reset(swr);
    }
    // Only starts the output thread. Whether a device was found is known later through Decided.
    m_output.Open(m_format.sampleRate, m_format.channels);
    return S_OK;
}

void CAudioRenderer::OnStop()
{
    m_output.Close();
    m_swr.reset();
}

HRESULT CAudioRenderer::Pause()
{
    HRESULT hr = CBaseRenderer::Pause();
    m_output.SetPlaying(false);
    return hr;
}

HRESULT CAudioRenderer::Run(REFERENCE_TIME start)
{
    HRESULT hr = CBaseRenderer::Run(start);
    // The device plays only if the base filter really entered the running state.
    m_output.SetPlaying(SUCCEEDED(hr));
    return hr;
}

HRESULT CAudioRenderer::HasDevice()
{
    // While stopped there is no output thread, so the answer comes from whether a default output
    // exists now.
    if (IsStopped())
        return QMediaDevices::defaultAudioOutput().isNull() ? S_FALSE : S_OK;
    return SoundGoesOut() ? S_OK : S_FALSE;
}

bool CAudioRenderer::SoundGoesOut() const
{
    // Until the output thread has tried, the sound is queued for it.
    return !m_output.Decided() || m_output.HasDevice();
}

REFERENCE_TIME CAudioRenderer::Lead() const
{
    return SoundGoesOut() ? kDeviceLead : 0;
}

REFERENCE_TIME CAudioRenderer::NominalDuration(const CMediaSample& sample) const
{
    int frames = 0;
    if (const AVFrame* frame = sample.Frame())
        frames = frame->nb_samples;
    else if (InterleavedAudio audio; InterleavedAudioOf(sample, m_format, &audio))
        frames = audio.frames;
    // For example, 1024 frames at 48000 Hz last 1024/48000 of kUnitsPerSecond. The result is at
    // least 1, so the end always lies after the start. A zero rate gives 1.
    return m_format.sampleRate > 0 ? std::max<REFERENCE_TIME>(1, REFERENCE_TIME(frames) * kUnitsPerSecond / m_format.sampleRate) : 1;
}

FlowStatus CAudioRenderer::Prepare(const CMediaSample& sample, bool* skip)
{
    InterleavedAudio audio;
    if (!InterleavedAudioOf(sample, m_format, &audio)) {
        ReportError(VFW_E_TYPE_NOT_ACCEPTED);
        return FlowStatus::NotNegotiated;
    }
    m_frames = audio.frames;
    if (audio.frames <= 0) {
        *skip = true;
        return FlowStatus::Ok;
    }
    // Without a device nothing is converted; the base class still holds the sample until its time.
    if (!SoundGoesOut())
        return FlowStatus::Ok; // only its time counts
    // Two bytes per sample: 1024 stereo frames make 4096 bytes.
    const size_t bytes = size_t(audio.frames) * size_t(m_format.channels) * 2;
    m_pcm.resize(bytes);
    if (!m_swr) {
        std::memcpy(m_pcm.data(), audio.data, bytes);
        return FlowStatus::Ok;
    }
    uint8_t* out[1] = { m_pcm.data() };
    const uint8_t* in[1] = { audio.data };
    const int converted = swr_convert(m_swr.get(), out, audio.frames, in, audio.frames);
    if (converted < 0) {
        *skip = true;
        return FlowStatus::Ok;
    }
    // swr_convert may return fewer frames than it was given, so m_pcm is trimmed to what was
    // produced.
    m_pcm.resize(size_t(converted) * size_t(m_format.channels) * 2);
    return FlowStatus::Ok;
}

FlowStatus CAudioRenderer::Present(const CMediaSample&)
{
    // The device may have been found missing between Prepare and Present. m_pcm is emptied either
    // way.
    if (SoundGoesOut() && !m_pcm.empty())
        m_output.Write(m_pcm.data(), m_pcm.size());
    m_pcm.clear();
    return FlowStatus::Ok;
}

void CAudioRenderer::OnFlushed()
{
    m_output.Clear();
    m_pcm.clear();
}

HRESULT CAudioRenderer::GetTime(REFERENCE_TIME* time)
{
    if (!time)
        return E_POINTER;
    std::lock_guard lock(m_clockLock);
    const REFERENCE_TIME now = CSystemClock::Now();
    if (m_lastTime == kNoTime) {
        m_lastTime = now;
        m_lastSystem = now;
    }
    // The last answer, advanced by the system time that has passed since it was given.
    const REFERENCE_TIME carriedOn = m_lastTime + (now - m_lastSystem);
    REFERENCE_TIME t = carriedOn;
    REFERENCE_TIME played = 0, readAt = 0;
    if (m_output.PlayedTime(&played, &readAt)) {
        // since is how long ago the device was read, kept between 0 and kMaxExtrapolation.
        const REFERENCE_TIME since = std::clamp<REFERENCE_TIME>(now - readAt, 0, kMaxExtrapolation);
        // On the first report the clock anchors itself. Example: carriedOn 110, played 50, read 3
        // ago gives anchorTime 107 and t = 110. A later report of played 60, read 2 ago, gives t =
        // 107 + 10 + 2 = 119.
        if (!m_following) {
            m_following = true;
            m_anchorTime = carriedOn - since;
            m_anchorPlayed = played;
        }
        t = m_anchorTime + (played - m_anchorPlayed) + since;
    } else {
        // When the device stops reporting, the next report anchors afresh at the clock's then
        // current time.
        m_following = false;
    }
    // The clock never goes back, even when the device's report lags the extrapolated time.
    t = std::max(t, m_lastTime);
    m_lastTime = t;
    m_lastSystem = now;
    *time = t;
    return S_OK;
}

} // namespace vidlume

/*
 * Implements the recording sink. Its private input pin hands type checks to the predicate and each
 * received sample to Record. It also keeps the flush count and the ended flag under the sink's
 * lock. Record copies the sample's metadata, updates the shared list under m_lock and signals
 * m_changed. That signal and the end-of-stream signal are what WaitForSamples and WaitUntilEnded
 * wait on. The hook and inspector callbacks are copied under the lock but run outside it.
 */
#include "CTestSink.h"

#include "components/ffmpeg/CodecMediaTypes.h"
#include "platform/graph/CBaseInputPin.h"

#include <gtest/gtest.h>

namespace vidlume::test {

// Holds a raw pointer back to its sink, which owns the pin through AddPin.
class CTestSink::CInput final : public CBaseInputPin {
public:
    CInput(CTestSink* sink, Predicate accepts) : CBaseInputPin(sink, "In"), m_sink(sink), m_accepts(std::move(accepts)) { }

    // Clearing the ended flag before the base flush lets a test wait again for the end that
    // follows a seek or restart.
    void BeginFlush() override
    {
        {
            std::lock_guard lock(m_sink->m_lock);
            ++m_sink->m_flushes;
            m_sink->m_ended = false;
        }
        CBaseInputPin::BeginFlush();
    }

protected:
    HRESULT CheckMediaType(const CMediaType& type) override { return m_accepts(type) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED; }

    // Always answers Ok, so the sink never pushes back on upstream.
    FlowStatus OnReceive(const CMediaSample& sample) override
    {
        m_sink->Record(sample);
        return FlowStatus::Ok;
    }

    FlowStatus OnEndOfStream() override
    {
        {
            std::lock_guard lock(m_sink->m_lock);
            m_sink->m_ended = true;
        }
        // Wakes WaitForSamples as well as WaitUntilEnded, because a stream that ends short also
        // ends the wait for samples.
        m_sink->m_changed.notify_all();
        return FlowStatus::Ok;
    }

private:
    CTestSink* m_sink;
    Predicate m_accepts;
};

CTestSink::CTestSink(Predicate accepts) : CBaseFilter(kClsid)
{
    // AddPin hands back the base pin type; the cast is sound because the pin was made here as a
    // CInput.
    m_input = static_cast<CInput*>(AddPin(std::make_unique<CInput>(this, std::move(accepts))));
}

void CTestSink::KeepFrameFrom(REFERENCE_TIME t)
{
    std::lock_guard lock(m_lock);
    m_keepFrom = t;
}

// Packet samples are kept whole in Sample::data, but frames are only described, except the first
// frame and the one chosen by KeepFrameFrom, which are cloned.
void CTestSink::Record(const CMediaSample& sample)
{
    Sample r;
    r.start = sample.start;
    r.stop = sample.stop;
    r.syncPoint = sample.syncPoint;
    r.discontinuity = sample.discontinuity;
    if (const AVPacket* p = sample.Packet()) {
        r.dts = p->dts;
        r.size = p->size;
        r.data = sample;
    }
    const AVFrame* f = sample.Frame();
    if (f) {
        r.format = f->format;
        r.width = f->width;
        r.height = f->height;
        r.samples = f->nb_samples;
        r.channels = f->ch_layout.nb_channels;
        r.sampleRate = f->sample_rate;
        r.colorspace = f->colorspace;
    }
    size_t count;
    std::function<void(size_t)> hook;
    std::function<void(const CMediaSample&)> inspector;
    {
        std::lock_guard lock(m_lock);
        // The inspector is copied under the lock and called without it, so it may call Count or
        // Samples, which take the same non-recursive mutex, without deadlocking.
        inspector = m_inspector;
    }
    if (inspector)
        inspector(sample);
    {
        std::lock_guard lock(m_lock);
        r.flushesBefore = m_flushes;
        if (f && !m_first)
            m_first.reset(av_frame_clone(f));
        // m_keepFrom starts at INT64_MAX, so no frame is kept until KeepFrameFrom is called.
        // Frames without a start time never qualify, and only the first match is cloned.
        if (f && !m_kept && sample.start != kNoTime && sample.start >= m_keepFrom)
            m_kept.reset(av_frame_clone(f));
        m_samples.push_back(std::move(r));
        // The count is taken inside the lock, so the hook receives this sample's position: 1 for
        // the first sample, 50 for the fiftieth.
        count = m_samples.size();
        hook = m_hook;
    }
    m_changed.notify_all();
    if (hook)
        hook(count);
}

std::vector<CTestSink::Sample> CTestSink::Samples() const
{
    std::lock_guard lock(m_lock);
    return m_samples;
}

size_t CTestSink::Count() const
{
    std::lock_guard lock(m_lock);
    return m_samples.size();
}

bool CTestSink::Ended() const
{
    std::lock_guard lock(m_lock);
    return m_ended;
}

int CTestSink::Flushes() const
{
    std::lock_guard lock(m_lock);
    return m_flushes;
}

int64_t CTestSink::TotalSamples() const
{
    std::lock_guard lock(m_lock);
    int64_t total = 0;
    for (const Sample& s : m_samples)
        total += s.samples;
    return total;
}

CMediaType CTestSink::ConnectedType() const
{
    return m_input->CurrentMediaType();
}

IPin* CTestSink::Input() const
{
    return m_input;
}

void CTestSink::SetHook(std::function<void(size_t)> hook)
{
    std::lock_guard lock(m_lock);
    m_hook = std::move(hook);
}

void CTestSink::SetInspector(std::function<void(const CMediaSample&)> inspector)
{
    std::lock_guard lock(m_lock);
    m_inspector = std::move(inspector);
}

bool CTestSink::WaitForSamples(size_t count, std::chrono::milliseconds limit)
{
    std::unique_lock lock(m_lock);
    // The wait also stops when the input ends. For example, with 50 samples asked and the stream
    // ending after 40, no test failure is recorded but false is returned.
    const bool arrived = m_changed.wait_for(lock, limit, [&] { return m_samples.size() >= count || m_ended; });
    EXPECT_TRUE(arrived) << "the sink got " << m_samples.size() << " of " << count << " samples";
    return arrived && m_samples.size() >= count;
}

bool CTestSink::WaitUntilEnded(std::chrono::milliseconds limit)
{
    std::unique_lock lock(m_lock);
    const bool ended = m_changed.wait_for(lock, limit, [&] { return m_ended; });
    EXPECT_TRUE(ended) << "the sink's input did not end";
    return ended;
}

CTestSink::Predicate CTestSink::AnyMedia()
{
    // Matches any subtype of the three major types, compressed or raw.
    return [](const CMediaType& t) {
        return t.majortype == MEDIATYPE_Video || t.majortype == MEDIATYPE_Audio || t.majortype == MEDIATYPE_Subtitle;
    };
}

CTestSink::Predicate CTestSink::MajorType(const Guid& major)
{
    return [major](const CMediaType& t) { return t.majortype == major; };
}

CTestSink::Predicate CTestSink::AnyRawVideo()
{
    return [](const CMediaType& t) { return IsRawVideo(t); };
}

CTestSink::Predicate CTestSink::AnyRawAudio()
{
    return [](const CMediaType& t) { return IsRawAudio(t); };
}

CTestSink::Predicate CTestSink::VideoSubtype(const Guid& subtype)
{
    return [subtype](const CMediaType& t) { return IsRawVideo(t) && t.subtype == subtype; };
}

CTestSink::Predicate CTestSink::AudioOf(AVSampleFormat format, int channels)
{
    // A type that AudioFormatFromMediaType cannot parse is refused before its format or channel
    // count is compared.
    return [=](const CMediaType& t) {
        AudioFormat f;
        return AudioFormatFromMediaType(t, &f) && f.sampleFormat == format && f.channels == channels;
    };
}

} // namespace vidlume::test

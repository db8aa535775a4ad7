/*
 * Plays prepared samples into a graph from its own streaming thread. The factories fill m_items in
 * delivery order: file packets in read order, tone chunks, or video and audio interleaved by time.
 * Alternatively, they set a generator that makes each sample on demand. OnStart resets each pin's
 * state and starts Stream. For each sample, Stream first asks MayDeliver, which can block at a
 * held index or time until OnStop. It then marks each pin's first sample as a discontinuity,
 * delivers it, records its start, and sends end-of-stream on every pin still open once the list is
 * exhausted. m_heldOrEnded and m_changed let a test wait until the stream held or finished.
 */
#include "CTestSource.h"

#include "tests/components/common/CTestOutputPin.h"

extern "C" {
#include <libavutil/channel_layout.h>
}

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <map>

namespace vidlume::test {

namespace {
    // Bounds WaitUntilHeld.
    constexpr auto kHoldLimit = std::chrono::seconds(10);
    // The number of sample frames per channel in each audio sample the source makes.
    constexpr int kAudioChunk = 1024;

    // A tone at half scale in a packed format, samples [first, first + count) of the stream.
    AVFramePtr Tone(const AudioFormat& format, int64_t first, int count)
    {
        AVFramePtr frame(av_frame_alloc());
        frame->format = format.sampleFormat;
        frame->sample_rate = format.sampleRate;
        frame->nb_samples = count;
        av_channel_layout_default(&frame->ch_layout, format.channels);
        if (av_frame_get_buffer(frame.get(), 0) < 0)
            return nullptr;
        for (int i = 0; i < count; ++i) {
            const double v = 0.5 * std::sin(2 * M_PI * 440.0 * double(first + i) / format.sampleRate);
            for (int c = 0; c < format.channels; ++c) {
                const int k = i * format.channels + c;
                switch (format.sampleFormat) {
                // Unsigned 8-bit is centred on 128: a peak of 0.5 gives 128 + lround(63.5) = 192.
                case AV_SAMPLE_FMT_U8: frame->data[0][k] = uint8_t(128 + std::lround(v * 127)); break;
                case AV_SAMPLE_FMT_S16: reinterpret_cast<int16_t*>(frame->data[0])[k] = int16_t(std::lround(v * 32767)); break;
                case AV_SAMPLE_FMT_S32: reinterpret_cast<int32_t*>(frame->data[0])[k] = int32_t(std::lround(v * 2147483647.0)); break;
                case AV_SAMPLE_FMT_FLT: reinterpret_cast<float*>(frame->data[0])[k] = float(v); break;
                case AV_SAMPLE_FMT_DBL: reinterpret_cast<double*>(frame->data[0])[k] = v; break;
                default: return nullptr;
                }
            }
        }
        return frame;
    }

    CMediaSample ToneSample(const AudioFormat& format, int64_t first, int count)
    {
        AVFramePtr frame = Tone(format, first, count);
        if (!frame)
            return {};
        // The start and stop are each rescaled from absolute sample indices rather than by adding
        // durations, so rounding never accumulates across chunks.
        frame->pts = av_rescale(first, kUnitsPerSecond, format.sampleRate);
        CMediaSample sample = CMediaSample::FromFrame(frame.release());
        sample.start = sample.Frame()->pts;
        sample.stop = av_rescale(first + count, kUnitsPerSecond, format.sampleRate);
        sample.syncPoint = true;
        return sample;
    }

    // Picture n of a moving gradient in the format (drawn in I420, converted with swscale).
    CMediaSample GradientPicture(const VideoFormat& f, int64_t n)
    {
        AVFramePtr yuv(av_frame_alloc());
        yuv->format = AV_PIX_FMT_YUV420P;
        yuv->width = f.width;
        yuv->height = f.height;
        if (av_frame_get_buffer(yuv.get(), 0) < 0)
            return {};
        for (int y = 0; y < f.height; ++y)
            for (int x = 0; x < f.width; ++x)
                yuv->data[0][y * yuv->linesize[0] + x] = uint8_t(x + y + 4 * n);
        for (int y = 0; y < f.height / 2; ++y)
            for (int x = 0; x < f.width / 2; ++x) {
                yuv->data[1][y * yuv->linesize[1] + x] = uint8_t(128 + x - 2 * n);
                yuv->data[2][y * yuv->linesize[2] + x] = uint8_t(128 + y + n);
            }
        AVFramePtr out(av_frame_alloc());
        out->format = f.pixelFormat;
        out->width = f.width;
        out->height = f.height;
        if (av_frame_get_buffer(out.get(), 0) < 0)
            return {};
        SwsContextPtr sws(sws_getContext(f.width, f.height, AV_PIX_FMT_YUV420P, f.width, f.height, f.pixelFormat, SWS_POINT, nullptr, nullptr, nullptr));
        sws_scale(sws.get(), yuv->data, yuv->linesize, 0, f.height, out->data, out->linesize);
        // Picture n starts at n * avgTimePerFrame and lasts one frame time.
        out->pts = n * f.avgTimePerFrame;
        CMediaSample sample = CMediaSample::FromFrame(out.release());
        sample.start = n * f.avgTimePerFrame;
        sample.stop = sample.start + f.avgTimePerFrame;
        sample.syncPoint = true;
        return sample;
    }
} // namespace

// lastStart is read by LastStart on the test's thread, so it is written only under the source's
// lock.
class CTestSource::COutput final : public CTestOutputPin {
public:
    COutput(CBaseFilter* filter, const std::string& id, const CMediaType& type) : CTestOutputPin(filter, id, type) { }

    // Streaming state, reset at each start; lastStart under the source's lock.
    bool first = true;
    bool ended = false;
    REFERENCE_TIME lastStart = kNoTime;
};

CTestSource::CTestSource() : CBaseFilter(kClsid) { }

CTestSource::~CTestSource()
{
    // Joins the streaming thread before the members it reads are destroyed.
    OnStop();
}

IPin* CTestSource::AddOutput(const std::string& id, const CMediaType& type)
{
    auto* pin = static_cast<COutput*>(AddPin(std::make_unique<COutput>(this, id, type)));
    m_outputs.push_back(pin);
    return pin;
}

// A linear search by id that returns the first match, or null when none matches.
CTestSource::COutput* CTestSource::Output(const std::string& id) const
{
    for (COutput* pin : m_outputs)
        if (pin->Id() == id)
            return pin;
    return nullptr;
}

IPin* CTestSource::Pin(const std::string& id) const
{
    return Output(id);
}

// A sample for an unknown pin is recorded as a test failure and then dropped.
void CTestSource::Add(const std::string& pin, const CMediaSample& sample)
{
    COutput* out = Output(pin);
    EXPECT_NE(out, nullptr) << "no pin " << pin;
    if (out)
        m_items.push_back({ out, sample });
}

// At most one video stream ("Video") and one audio stream ("Audio") are chosen by
// av_find_best_stream; packets of every other stream are dropped. Only video gets a frame rate in
// its type, and each edit callback runs before its pin is added, so the pin offers the edited
// type. Timestamps are rescaled to the reference time base.
ComPtr<CTestSource> CTestSource::FromFile(const std::string& path, const FileSourceOptions& options)
{
    AVFormatContext* raw = nullptr;
    if (avformat_open_input(&raw, path.c_str(), nullptr, nullptr) < 0) {
        ADD_FAILURE() << "cannot open " << path;
        return nullptr;
    }
    AVInputFormatContextPtr input(raw);
    if (avformat_find_stream_info(input.get(), nullptr) < 0) {
        ADD_FAILURE() << "cannot read " << path;
        return nullptr;
    }
    ComPtr<CTestSource> source(new CTestSource());
    std::map<int, std::string> pinOf;
    for (auto [kind, id] : { std::pair { AVMEDIA_TYPE_VIDEO, "Video" }, std::pair { AVMEDIA_TYPE_AUDIO, "Audio" } }) {
        const int index = av_find_best_stream(input.get(), kind, -1, -1, nullptr, 0);
        if (index < 0)
            continue;
        const AVStream* st = input->streams[index];
        CMediaType type;
        const AVRational rate = kind == AVMEDIA_TYPE_VIDEO ? st->avg_frame_rate : AVRational { 0, 1 };
        if (FAILED(MediaTypeFromCodecParameters(st->codecpar, rate, &type))) {
            ADD_FAILURE() << "no media type for a stream of " << path;
            return nullptr;
        }
        const auto& edit = kind == AVMEDIA_TYPE_VIDEO ? options.editVideoType : options.editAudioType;
        if (edit)
            edit(type);
        source->AddOutput(id, type);
        pinOf[index] = id;
    }
    AVPacketPtr packet(av_packet_alloc());
    int videoPackets = 0;
    while (av_read_frame(input.get(), packet.get()) >= 0) {
        auto it = pinOf.find(packet->stream_index);
        if (it == pinOf.end()) {
            av_packet_unref(packet.get());
            continue;
        }
        av_packet_rescale_ts(packet.get(), input->streams[packet->stream_index]->time_base, kReferenceTimeBase);
        if (options.stripTimestamps)
            packet->pts = packet->dts = AV_NOPTS_VALUE;
        // Video packets are counted from 0, and the chosen one has every byte from a quarter of
        // its size onward overwritten. The counter advances on every video packet. If the packet
        // cannot be made writable, it is delivered intact.
        if (it->second == "Video" && videoPackets++ == options.damagedVideoPacket && av_packet_make_writable(packet.get()) >= 0) {
            for (int i = packet->size / 4; i < packet->size; ++i)
                packet->data[i] = uint8_t(i * 37 + 11);
        }
        // The clone owns the data, so the reused read packet can be unreferenced right after.
        CMediaSample sample = CMediaSample::FromPacket(av_packet_clone(packet.get()));
        sample.start = packet->pts;
        // A stop time is set only when the start is known and the duration is positive.
        sample.stop = packet->pts != AV_NOPTS_VALUE && packet->duration > 0 ? packet->pts + packet->duration : kNoTime;
        sample.syncPoint = packet->flags & AV_PKT_FLAG_KEY;
        source->Add(it->second, sample);
        av_packet_unref(packet.get());
    }
    return source;
}

ComPtr<CTestSource> CTestSource::FromAudio(const AudioFormat& format, double seconds)
{
    ComPtr<CTestSource> source(new CTestSource());
    source->AddOutput("Audio", MediaTypeFromAudioFormat(format));
    const int64_t total = std::llround(seconds * format.sampleRate);
    for (int64_t done = 0; done < total;) {
        const int n = int(std::min<int64_t>(kAudioChunk, total - done));
        CMediaSample sample = ToneSample(format, done, n);
        if (sample.IsEmpty()) {
            ADD_FAILURE() << "no tone in that format";
            return nullptr;
        }
        source->Add("Audio", sample);
        done += n;
    }
    return source;
}

// Each step emits whichever stream is earlier, and video wins ties. An absent stream counts as
// already at the end, so it never wins. The last audio chunk is cut to end exactly at the
// duration, and the loop stops once both streams reach it.
ComPtr<CTestSource> CTestSource::Synthetic(const SyntheticMedia& media)
{
    ComPtr<CTestSource> source(new CTestSource());
    if (media.video)
        source->AddOutput("Video", MediaTypeFromVideoFormat(*media.video));
    if (media.audio)
        source->AddOutput("Audio", MediaTypeFromAudioFormat(*media.audio));
    int64_t picture = 0, sound = 0;
    const REFERENCE_TIME end = media.duration;
    for (;;) {
        const REFERENCE_TIME videoTime = media.video ? picture * media.video->avgTimePerFrame : end;
        const REFERENCE_TIME audioTime = media.audio ? sound * kUnitsPerSecond / media.audio->sampleRate : end;
        if (videoTime >= end && audioTime >= end)
            break;
        if (videoTime <= audioTime) {
            source->Add("Video", GradientPicture(*media.video, picture++));
        } else {
            const int count = int(std::min<int64_t>(kAudioChunk, end * media.audio->sampleRate / kUnitsPerSecond - sound));
            source->Add("Audio", ToneSample(*media.audio, sound, count));
            sound += count;
        }
    }
    return source;
}

// Nothing is stored: Stream calls the generator with each index from 0 to count - 1 and delivers
// the results on the pin "Out".
ComPtr<CTestSource> CTestSource::Generated(const CMediaType& type, int count, Generator generate)
{
    ComPtr<CTestSource> source(new CTestSource());
    source->m_generatedOn = static_cast<COutput*>(source->AddOutput("Out", type));
    source->m_generatedCount = count;
    source->m_generate = std::move(generate);
    return source;
}

size_t CTestSource::SampleCount() const
{
    return m_generate ? size_t(m_generatedCount) : m_items.size();
}

std::vector<CMediaSample> CTestSource::SamplesOn(const std::string& pin) const
{
    std::vector<CMediaSample> samples;
    for (const Item& item : m_items)
        if (item.pin->Id() == pin)
            samples.push_back(item.sample);
    return samples;
}

// Copies only data[0], sized nb_samples * bytes per sample * channels, which covers the packed
// frames Tone makes. Items without a frame or without samples are skipped.
std::vector<uint8_t> CTestSource::AudioBytes() const
{
    std::vector<uint8_t> bytes;
    for (const Item& item : m_items) {
        const AVFrame* f = item.sample.Frame();
        if (!f || f->nb_samples <= 0 || f->ch_layout.nb_channels <= 0)
            continue;
        const size_t n = size_t(f->nb_samples) * size_t(av_get_bytes_per_sample(AVSampleFormat(f->format)) * f->ch_layout.nb_channels);
        bytes.insert(bytes.end(), f->data[0], f->data[0] + n);
    }
    return bytes;
}

void CTestSource::HoldAt(REFERENCE_TIME time)
{
    // MayDeliver holds at the first sample whose start is at or after this time. Samples without a
    // start time never trigger it.
    m_holdTime = time;
}

bool CTestSource::WaitUntilHeld()
{
    std::unique_lock lock(m_lock);
    // Returns once the stream held or finished, including a halted run, or fails after kHoldLimit.
    const bool held = m_changed.wait_for(lock, kHoldLimit, [&] { return m_heldOrEnded; });
    EXPECT_TRUE(held) << "the source neither held nor ended";
    return held;
}

REFERENCE_TIME CTestSource::LastStart(const std::string& pin) const
{
    std::lock_guard lock(m_lock);
    const COutput* out = Output(pin);
    return out ? out->lastStart : kNoTime;
}

// Resetting each pin's state lets a restarted run mark its first samples as discontinuities again.
// This relies on OnStop having joined the previous thread.
HRESULT CTestSource::OnStart()
{
    {
        std::lock_guard lock(m_lock);
        m_stopping = false;
        m_heldOrEnded = false;
        for (COutput* out : m_outputs) {
            out->first = true;
            out->ended = false;
            out->lastStart = kNoTime;
        }
    }
    m_thread = std::thread([this] { Stream(); });
    return S_OK;
}

void CTestSource::OnStop()
{
    {
        std::lock_guard lock(m_lock);
        // The flag stays set until the next OnStart. The notify releases a MayDeliver blocked at a
        // hold, and then the thread is joined.
        m_stopping = true;
    }
    m_changed.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

bool CTestSource::MayDeliver(size_t i, const CMediaSample& sample)
{
    std::unique_lock lock(m_lock);
    // A hold at index m_holdAt or at m_holdTime blocks until stopping. The false return that
    // follows makes Stream stop without sending end-of-stream.
    const bool holdHere = i == m_holdAt || (m_holdTime != kNoTime && sample.start != kNoTime && sample.start >= m_holdTime);
    if (holdHere && !m_stopping) {
        m_heldOrEnded = true;
        m_changed.notify_all();
        m_changed.wait(lock, [&] { return m_stopping; }); // the graph's Stop ends it
    }
    return !m_stopping;
}

void CTestSource::Stream()
{
    bool halted = false;
    const size_t count = SampleCount();
    for (size_t i = 0; i < count && !halted; ++i) {
        COutput* pin = m_generate ? m_generatedOn : m_items[i].pin;
        CMediaSample sample = m_generate ? m_generate(int(i)) : m_items[i].sample;
        if (!MayDeliver(i, sample)) {
            halted = true;
            break;
        }
        // A pin whose receiver answered EndOfStream skips its remaining samples, while the other
        // pins keep streaming.
        if (pin->ended)
            continue;
        if (pin->first) {
            sample.discontinuity = true;
            pin->first = false;
        }
        const FlowStatus status = pin->Deliver(sample);
        {
            std::lock_guard lock(m_lock);
            // Updated only after Deliver returns, so LastStart reports the last sample the
            // receiver finished taking.
            pin->lastStart = sample.start;
        }
        switch (status) {
        case FlowStatus::Ok:
            break;
        case FlowStatus::EndOfStream:
            pin->ended = true;
            break;
        case FlowStatus::NotNegotiated:
            ReportError(VFW_E_TYPE_NOT_ACCEPTED); // the receiver may not have said so itself
            halted = true;
            break;
        case FlowStatus::Flushing:
        case FlowStatus::Error:
            halted = true;
            break;
        }
    }
    // End-of-stream goes out only after a complete pass; a stop, error or flush halt sends none.
    if (!halted) {
        for (COutput* out : m_outputs)
            if (!out->ended)
                out->DeliverEndOfStream();
    }
    {
        std::lock_guard lock(m_lock);
        // Set even when halted, so WaitUntilHeld also returns for a run that ended early.
        m_heldOrEnded = true;
    }
    m_changed.notify_all();
}

} // namespace vidlume::test

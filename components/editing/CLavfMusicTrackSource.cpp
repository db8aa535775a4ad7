/*
 * Produces the sound of one timeline group: Create checks the format and opens the music, and
 * Stream, on the filter's thread, delivers frames filled with silence or decoded sound. Stream
 * seeks once per run, at the first sample that falls in the music's range, through SeekMusic. It
 * then pulls sound from DecodeMore, which reads packets, decodes them and hands the resampled
 * output to Take. Take appends to m_pending, dropping samples that lie before the sought position,
 * and Stream copies out of m_pending from m_pendingOffset.
 */
#include "CLavfMusicTrackSource.h"

#include "components/ffmpeg/InterleavedAudio.h"

#include <algorithm>
#include <cstring>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/mathematics.h>
#include <libavutil/samplefmt.h>
}

namespace vidlume {

HRESULT CLavfMusicTrackSource::Create(const CMediaType& type, std::optional<Music> music, REFERENCE_TIME length, ComPtr<CLavfMusicTrackSource>* source,
    std::string* detail)
{
    if (!source || !detail)
        return E_POINTER;
    // Cleared first, so any failure leaves *source empty.
    source->Reset();
    AudioFormat format;
    // Stream and Take scale by the sample rate and divide by it, so the rate and the channel count
    // must be positive.
    if (!AudioFormatFromMediaType(type, &format) || format.sampleRate <= 0 || format.channels <= 0)
        return VFW_E_TYPE_NOT_ACCEPTED;
    ComPtr<CLavfMusicTrackSource> created = MakeComObject<CLavfMusicTrackSource>(type, format, std::move(music), length);
    if (!created)
        return E_OUTOFMEMORY;
    // Without music nothing is opened, and Stream delivers only silence.
    if (created->m_music) {
        if (HRESULT hr = created->Open(detail); FAILED(hr))
            return hr;
    }
    *source = created;
    return S_OK;
}

CLavfMusicTrackSource::CLavfMusicTrackSource(const CMediaType& type, const AudioFormat& format, std::optional<Music> music, REFERENCE_TIME length)
    : CTimelineGroupSource(CLSID_MusicTrackSource, "Audio", { type }, length), m_format(format), m_blockAlign(AudioBlockAlign(format)),
      m_music(std::move(music))
{
}

CLavfMusicTrackSource::~CLavfMusicTrackSource()
{
    JoinThread();
}

HRESULT CLavfMusicTrackSource::Open(std::string* detail)
{
    // Earlier state is released first, so a failure partway leaves m_input null and the next
    // SeekMusic opens the file again. m_used false means a fresh input needs no seek.
    m_decoder.reset();
    m_input.reset();
    m_resampler.reset();
    m_used = false;
    const std::string& path = m_music->path;
    // As a file, whatever the name looks like (a colon would make it a protocol).
    AVFormatContext* raw = nullptr;
    int err = avformat_open_input(&raw, ("file:" + path).c_str(), nullptr, nullptr);
    if (err < 0) {
        *detail = path + ": " + AVErrorText(err);
        return HResultFromAVError(err);
    }
    // Owned from here, so every early return below closes the input.
    AVInputFormatContextPtr input(raw);
    if ((err = avformat_find_stream_info(input.get(), nullptr)) < 0) {
        *detail = path + ": " + AVErrorText(err);
        return HResultFromAVError(err);
    }
    const AVCodec* codec = nullptr;
    const int stream = av_find_best_stream(input.get(), AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
    if (stream < 0) {
        *detail = path + ": " + (stream == AVERROR_STREAM_NOT_FOUND ? std::string("no sound in the file") : AVErrorText(stream));
        return stream == AVERROR_STREAM_NOT_FOUND ? VFW_E_INVALID_FILE_FORMAT : HResultFromAVError(stream);
    }
    // Other streams are discarded so reads mostly return the chosen stream's packets; DecodeMore
    // still checks stream_index.
    for (unsigned i = 0; i < input->nb_streams; ++i)
        input->streams[i]->discard = int(i) == stream ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
    AVCodecContextPtr decoder(avcodec_alloc_context3(codec));
    if (!decoder)
        return E_OUTOFMEMORY;
    // pkt_timebase is set before avcodec_open2, so decoded timestamps are in the stream's time
    // base, which DecodeMore rescales with.
    if ((err = avcodec_parameters_to_context(decoder.get(), input->streams[stream]->codecpar)) < 0
        || (decoder->pkt_timebase = input->streams[stream]->time_base, err = avcodec_open2(decoder.get(), codec, nullptr)) < 0) {
        *detail = path + ": " + AVErrorText(err);
        return HResultFromAVError(err);
    }
    // Members are assigned only after every step has succeeded.
    auto resampler = std::make_unique<CSwrResampler>(m_format);
    m_input = std::move(input);
    m_decoder = std::move(decoder);
    m_stream = stream;
    m_resampler = std::move(resampler);
    return S_OK;
}

// There are three cases: no input opens the file; an input already read seeks by timestamp; a
// freshly opened input stays at its beginning. In the last case Take drops the sound up to the
// target.
HRESULT CLavfMusicTrackSource::SeekMusic(REFERENCE_TIME mediaTime, std::string* detail)
{
    if (!m_input) {
        // A run after a failed reopening tries the file again.
        if (HRESULT hr = Open(detail); FAILED(hr))
            return hr;
    } else if (m_used) {
        // start_time is in AV_TIME_BASE units, so the target is rescaled to them and offset by it.
        // For example, 2 s of media with start_time 0 gives ts 2,000,000.
        const int64_t base = m_input->start_time != AV_NOPTS_VALUE ? m_input->start_time : 0;
        const int64_t ts = av_rescale_q(mediaTime, kReferenceTimeBase, AV_TIME_BASE_Q) + base;
        // A maximum of ts lands at or before the target. The flushes discard what the decoder and
        // resampler still held from the old position.
        if (avformat_seek_file(m_input.get(), -1, INT64_MIN, ts, ts, 0) >= 0) {
            avcodec_flush_buffers(m_decoder.get());
            m_resampler->Reset();
        } else if (HRESULT hr = Open(detail); FAILED(hr)) {
            // A file that cannot seek is read again from its beginning.
            return hr;
        }
    }
    // The per-position state is reset; m_seekTarget makes the next Take work out how much to drop.
    m_used = true;
    m_draining = false;
    m_pending.clear();
    m_pendingOffset = 0;
    m_dropSamples = 0;
    m_seekTarget = mediaTime;
    return S_OK;
}

void CLavfMusicTrackSource::Take(const CSwrResampler::Output& output)
{
    const AVFrame* frame = output.frame.get();
    if (!frame || frame->nb_samples <= 0)
        return;
    if (m_seekTarget != kNoTime) {
        // The seek landed at or before the position: what comes before it is not heard.
        const REFERENCE_TIME start = output.start != kNoTime ? output.start : m_seekTarget;
        // For example, a target of 1.5 s and a frame starting at 1.4 s at 48000 Hz give 0.1 ×
        // 48000 = 4800 samples to drop. A frame starting after the target gives 0.
        m_dropSamples = std::max<int64_t>(0, av_rescale(m_seekTarget - start, m_format.sampleRate, kUnitsPerSecond));
        m_seekTarget = kNoTime;
    }
    // A drop longer than this frame stays in m_dropSamples for the frames after it.
    const int64_t skip = std::min<int64_t>(m_dropSamples, frame->nb_samples);
    m_dropSamples -= skip;
    // Once every pending byte is consumed the buffer is emptied instead of growing. Otherwise new
    // sound goes after the unread part.
    if (m_pendingOffset == m_pending.size()) {
        m_pending.clear();
        m_pendingOffset = 0;
    }
    // Only plane 0 is read, in whole blocks of m_blockAlign bytes, one block per sample across the
    // channels.
    const uint8_t* data = frame->data[0] + skip * m_blockAlign;
    m_pending.insert(m_pending.end(), data, data + (frame->nb_samples - skip) * m_blockAlign);
}

// The loop reads from the decoder first. On EAGAIN it reads and sends a packet; at the end of the
// file it sends a null packet and drains; at the decoder's EOF it flushes the resampler. It
// returns as soon as unread sound is pending.
bool CLavfMusicTrackSource::DecodeMore(HRESULT* hr, std::string* detail)
{
    AVFramePtr frame(av_frame_alloc());
    AVPacketPtr packet(av_packet_alloc());
    if (!frame || !packet) {
        *hr = E_OUTOFMEMORY;
        return false;
    }
    const AVStream* stream = m_input->streams[m_stream];
    // In reference units, subtracted so that timestamps count from the file's start, as SeekMusic
    // adds it back.
    const int64_t base = m_input->start_time != AV_NOPTS_VALUE ? av_rescale_q(m_input->start_time, AV_TIME_BASE_Q, kReferenceTimeBase) : 0;
    std::vector<CSwrResampler::Output> outputs;
    for (;;) {
        if (Stopping())
            return false;
        int err = avcodec_receive_frame(m_decoder.get(), frame.get());
        if (err == 0) {
            const int64_t ts = frame->best_effort_timestamp;
            const REFERENCE_TIME start = ts != AV_NOPTS_VALUE ? av_rescale_q(ts, stream->time_base, kReferenceTimeBase) - base : kNoTime;
            outputs.clear();
            if ((err = m_resampler->Convert(*frame, start, &outputs)) < 0) {
                *detail = m_music->path + ": " + AVErrorText(err);
                *hr = HResultFromAVError(err);
                return false;
            }
            av_frame_unref(frame.get());
            for (const CSwrResampler::Output& output : outputs)
                Take(output);
            // A frame dropped whole after a seek leaves nothing pending, so decoding goes on.
            if (m_pendingOffset < m_pending.size())
                return true;
            continue;
        }
        if (err == AVERROR_EOF) {
            outputs.clear();
            // The resampler's remaining samples, if any, decide the result.
            m_resampler->Flush(&outputs);
            for (const CSwrResampler::Output& output : outputs)
                Take(output);
            return m_pendingOffset < m_pending.size();
        }
        if (err != AVERROR(EAGAIN)) {
            *detail = m_music->path + ": " + AVErrorText(err);
            *hr = HResultFromAVError(err);
            return false;
        }
        // Still EAGAIN while draining means nothing more will come.
        if (m_draining)
            return false;
        err = av_read_frame(m_input.get(), packet.get());
        if (err == AVERROR_EOF) {
            // The null packet lets the decoder give out its held frames before AVERROR_EOF.
            avcodec_send_packet(m_decoder.get(), nullptr);
            m_draining = true;
            continue;
        }
        if (err < 0) {
            *detail = m_music->path + ": " + AVErrorText(err);
            *hr = HResultFromAVError(err);
            return false;
        }
        if (packet->stream_index == m_stream) {
            // A damaged packet is skipped: one bad frame does not end the music.
            avcodec_send_packet(m_decoder.get(), packet.get());
        }
        // Unreferenced so the same packet can take the next read.
        av_packet_unref(packet.get());
    }
}

// Works in sample counts at the output rate. total is the length, s is the first sample at or
// before from, and the music's range is clamped to [0, total].
bool CLavfMusicTrackSource::Stream(REFERENCE_TIME from)
{
    const int rate = m_format.sampleRate;
    const int64_t total = av_rescale(Length(), rate, kUnitsPerSecond);
    int64_t s = av_rescale_rnd(from, rate, kUnitsPerSecond, AV_ROUND_DOWN);
    int64_t musicStart = 0, musicStop = 0;
    if (m_music) {
        musicStart = std::clamp<int64_t>(av_rescale(m_music->start, rate, kUnitsPerSecond), 0, total);
        musicStop = std::clamp<int64_t>(av_rescale(m_music->stop, rate, kUnitsPerSecond), 0, total);
    }
    // With no music or an empty range, the whole run is silence.
    bool ended = !m_music || musicStop <= musicStart;
    bool positioned = false;
    // A tenth of a second per frame: 4800 samples at 48000 Hz, and at least 1 sample.
    const int chunk = std::max(rate / 10, 1);
    AVChannelLayout layout {};
    av_channel_layout_default(&layout, m_format.channels);
    while (s < total) {
        if (Stopping())
            return false;
        // The last frame is shortened so the stream ends exactly at total.
        const int n = int(std::min<int64_t>(chunk, total - s));
        AVFramePtr frame(av_frame_alloc());
        if (!frame) {
            ReportError(E_OUTOFMEMORY);
            return false;
        }
        frame->format = m_format.sampleFormat;
        frame->sample_rate = rate;
        frame->nb_samples = n;
        if (av_channel_layout_copy(&frame->ch_layout, &layout) < 0 || av_frame_get_buffer(frame.get(), 0) < 0) {
            ReportError(E_OUTOFMEMORY);
            return false;
        }
        for (int k = 0; k < n;) {
            const int64_t pos = s + k;
            if (ended || pos < musicStart || pos >= musicStop) {
                int limit = n;
                // Before the music, silence reaches only to musicStart, so the next pass decodes.
                // For example, s=0, n=4800 and musicStart=3000 give silence for k 0..2999 and
                // music from k=3000. After the stop, or once ended, silence fills the rest of the
                // frame.
                if (!ended && pos < musicStart)
                    limit = int(std::min<int64_t>(n, musicStart - s));
                av_samples_set_silence(frame->data, k, limit - k, m_format.channels, m_format.sampleFormat);
                k = limit;
                continue;
            }
            std::string detail;
            if (!positioned) {
                // For example, 48000 samples into the music at 48000 Hz with a media start of 10 s
                // seeks to 11 s.
                const REFERENCE_TIME mediaTime = m_music->mediaStart + av_rescale(pos - musicStart, kUnitsPerSecond, rate);
                if (HRESULT hr = SeekMusic(mediaTime, &detail); FAILED(hr)) {
                    ReportError(hr, detail);
                    return false;
                }
                positioned = true;
            }
            // With nothing pending, decoding refills the buffer and the same position is tried
            // again. If the music has ended, the rest becomes silence.
            if (m_pendingOffset == m_pending.size()) {
                HRESULT hr = S_OK;
                if (!DecodeMore(&hr, &detail)) {
                    if (FAILED(hr)) {
                        ReportError(hr, detail);
                        return false;
                    }
                    if (Stopping())
                        return false;
                    ended = true; // the rest is silence
                }
                continue;
            }
            const int64_t available = int64_t(m_pending.size() - m_pendingOffset) / m_blockAlign;
            // Limited by pending sound, room in the frame and the music's stop, so the music never
            // plays past its stop.
            const int take = int(std::min<int64_t>({ available, n - k, musicStop - pos }));
            std::memcpy(frame->data[0] + ptrdiff_t(k) * m_blockAlign, m_pending.data() + m_pendingOffset, size_t(take) * size_t(m_blockAlign));
            m_pendingOffset += size_t(take) * size_t(m_blockAlign);
            k += take;
        }
        // Times come from sample counts rather than being summed, so rounding does not drift. For
        // example, 4410 samples at 44100 Hz are exactly 0.1 s.
        const REFERENCE_TIME start = av_rescale(s, kUnitsPerSecond, rate), stop = av_rescale(s + n, kUnitsPerSecond, rate);
        frame->pts = start;
        frame->pkt_duration = stop - start;
        CMediaSample sample = CMediaSample::FromFrame(frame.release());
        sample.start = start;
        sample.stop = stop;
        sample.syncPoint = true;
        // Any status other than Ok ends the run.
        if (DeliverSample(sample) != FlowStatus::Ok)
            return false;
        s += n;
    }
    return true;
}

} // namespace vidlume

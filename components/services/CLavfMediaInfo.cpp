/*
 * Probes one media file with libavformat and answers questions about it. Open chooses the largest
 * video stream that is not cover art and the best audio stream. The getters read the opened
 * context while holding m_lock, and return E_UNEXPECTED before a successful Open. GetFrameBitmap
 * seeks, decodes the picture on screen at a given time, and scales it into a bottom-up 24-bit DIB.
 * Each budgeted operation sets m_deadline, which Interrupted compares against the clock both from
 * libavformat's interrupt callback and between packets.
 */
#include "CLavfMediaInfo.h"

#include "platform/graph/GraphInterfaces.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <sys/stat.h>

namespace vidlume {

namespace {
    // One budget covers the open and the stream probe. A separate budget covers each
    // GetFrameBitmap call, from opening the decoder through the last packet read.
    constexpr auto kOpenBudget = std::chrono::seconds(15);
    constexpr auto kPictureBudget = std::chrono::seconds(10);
    // The packet cap counts packets of every stream, including those skipped for not being the
    // chosen video.
    constexpr int kMaxPacketsPerPicture = 20000;
    // Limits the output bitmap: at 4096 × 4096 the pixel data is 12288 × 4096 = 50,331,648 bytes.
    constexpr int kMaxBitmapSide = 4096;
    // Positions beyond this many seconds (about 30 years) are treated as "the end".
    constexpr double kLatestPosition = 1e9;

    bool IsCoverArt(const AVStream* st)
    {
        // An attached picture is one still image, such as cover art, so it is never chosen as the
        // video.
        return st->disposition & AV_DISPOSITION_ATTACHED_PIC;
    }
} // namespace

int CLavfMediaInfo::Interrupted(void* self)
{
    // Returns nonzero once the deadline has passed, which makes libavformat abort a blocking call
    // with AVERROR_EXIT.
    return std::chrono::steady_clock::now() > static_cast<CLavfMediaInfo*>(self)->m_deadline;
}

void CLavfMediaInfo::Close()
{
    m_decoder.reset();
    m_format.reset();
    // -1 marks "no stream"; m_format being null marks "not open".
    m_video = m_audio = -1;
}

HRESULT CLavfMediaInfo::Open(const std::string& path)
{
    std::lock_guard lock(m_lock);
    // The previous file is closed first, and a failed open is closed again, so a failure never
    // leaves the old streams or a half-opened context behind.
    Close();
    HRESULT hr = OpenFile(path);
    if (FAILED(hr))
        Close();
    return hr;
}

HRESULT CLavfMediaInfo::OpenFile(const std::string& path)
{
    if (path.empty())
        return E_INVALIDARG;
    // Only regular files: opening a pipe or a device could block or read forever.
    struct stat info;
    if (::stat(path.c_str(), &info) != 0)
        return HResultFromErrno(errno);
    if (!S_ISREG(info.st_mode))
        return VFW_E_UNKNOWN_FILE_TYPE;
    // An empty file is rejected before libavformat sees it.
    if (info.st_size == 0)
        return VFW_E_FILE_TOO_SHORT;

    AVFormatContext* raw = avformat_alloc_context();
    if (!raw)
        return E_OUTOFMEMORY;
    // The callback receives this, and the deadline is set just before the open so the budget
    // starts there.
    raw->interrupt_callback = { &Interrupted, this };
    AVDictionary* options = nullptr;
    // The whitelist restricts the open, and any file the demuxer opens from inside it, to the file
    // protocol.
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    m_deadline = std::chrono::steady_clock::now() + kOpenBudget;
    // "file:" keeps a name with a colon from being taken for another protocol.
    int err = avformat_open_input(&raw, ("file:" + path).c_str(), nullptr, &options);
    av_dict_free(&options);
    if (err < 0)
        return HResultFromAVError(err); // raw was freed
    // The context is owned before the stream probe, so a probe failure frees it through Open's
    // Close.
    m_format.reset(raw);
    if (err = avformat_find_stream_info(raw, nullptr); err < 0)
        return HResultFromAVError(err);

    int64_t largest = 0;
    for (unsigned i = 0; i < raw->nb_streams; ++i) {
        const AVStream* st = raw->streams[i];
        const AVCodecParameters* p = st->codecpar;
        if (p->codec_type != AVMEDIA_TYPE_VIDEO || p->codec_id == AV_CODEC_ID_NONE || IsCoverArt(st))
            continue;
        // The largest picture area wins regardless of order: 1920×1080 (2,073,600) beats 640×360
        // (230,400). On a tie the first stream stays, and a stream of unknown size (area 0) is
        // taken only while nothing else has been chosen.
        const int64_t area = int64_t(std::max(p->width, 0)) * std::max(p->height, 0);
        if (m_video < 0 || area > largest) {
            m_video = int(i);
            largest = area;
        }
    }
    // av_find_best_stream returns a negative error code when it finds nothing. This is normalised
    // to -1, and a stream without a known codec counts as none.
    m_audio = av_find_best_stream(raw, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (m_audio >= 0 && raw->streams[m_audio]->codecpar->codec_id == AV_CODEC_ID_NONE)
        m_audio = -1;
    if (m_audio < 0)
        m_audio = -1;
    // A file with neither usable stream fails, and Open then closes it.
    if (m_video < 0 && m_audio < 0)
        return VFW_E_INVALID_FILE_FORMAT;
    return S_OK;
}

HRESULT CLavfMediaInfo::GetDuration(double* seconds)
{
    if (!seconds)
        return E_POINTER;
    std::lock_guard lock(m_lock);
    if (!m_format)
        return E_UNEXPECTED;
    // The container duration is in AV_TIME_BASE units (microseconds): 90,000,000 gives 90 s.
    // Without it, the longer of the chosen streams is used, for example 2,700,000 ticks at 1/90000
    // gives 30 s.
    double longest = m_format->duration > 0 ? double(m_format->duration) / AV_TIME_BASE : 0;
    if (longest <= 0) {
        for (int index : { m_video, m_audio }) {
            if (index < 0)
                continue;
            const AVStream* st = m_format->streams[index];
            if (st->duration > 0)
                longest = std::max(longest, double(st->duration) * av_q2d(st->time_base));
        }
    }
    // !(longest > 0) also rejects NaN, and infinite values are rejected separately.
    if (!(longest > 0) || !std::isfinite(longest))
        return E_FAIL;
    *seconds = longest;
    return S_OK;
}

HRESULT CLavfMediaInfo::GetVideoSize(uint16_t* width, uint16_t* height)
{
    if (!width || !height)
        return E_POINTER;
    std::lock_guard lock(m_lock);
    if (!m_format)
        return E_UNEXPECTED;
    if (m_video < 0)
        return VFW_E_NOT_FOUND;
    const AVCodecParameters* p = m_format->streams[m_video]->codecpar;
    // Each side must be positive and fit the 16-bit outputs.
    if (p->width <= 0 || p->height <= 0 || p->width > UINT16_MAX || p->height > UINT16_MAX)
        return E_FAIL;
    *width = uint16_t(p->width);
    *height = uint16_t(p->height);
    return S_OK;
}

HRESULT CLavfMediaInfo::GetStreams(bool* hasVideo, bool* hasAudio)
{
    if (!hasVideo || !hasAudio)
        return E_POINTER;
    std::lock_guard lock(m_lock);
    if (!m_format)
        return E_UNEXPECTED;
    *hasVideo = m_video >= 0;
    *hasAudio = m_audio >= 0;
    return S_OK;
}

HRESULT CLavfMediaInfo::GetAudioFormat(uint32_t* sampleRate, uint16_t* channels, uint16_t* bitsPerSample)
{
    if (!sampleRate || !channels || !bitsPerSample)
        return E_POINTER;
    std::lock_guard lock(m_lock);
    if (!m_format)
        return E_UNEXPECTED;
    if (m_audio < 0)
        return VFW_E_NOT_FOUND;
    const AVCodecParameters* p = m_format->streams[m_audio]->codecpar;
    if (p->sample_rate <= 0 || p->ch_layout.nb_channels <= 0 || p->ch_layout.nb_channels > UINT16_MAX)
        return E_FAIL;
    // PCM knows its resolution; lossless codecs store theirs; lossy sound has none of its own.
    int bits = av_get_bits_per_sample(p->codec_id);
    if (bits <= 0)
        bits = p->bits_per_raw_sample > 0 ? p->bits_per_raw_sample : 16;
    *sampleRate = uint32_t(p->sample_rate);
    *channels = uint16_t(p->ch_layout.nb_channels);
    *bitsPerSample = uint16_t(std::min(bits, 64));
    return S_OK;
}

HRESULT CLavfMediaInfo::GetFrameRate(double* framesPerSecond)
{
    if (!framesPerSecond)
        return E_POINTER;
    std::lock_guard lock(m_lock);
    if (!m_format)
        return E_UNEXPECTED;
    if (m_video < 0)
        return VFW_E_NOT_FOUND;
    const AVStream* st = m_format->streams[m_video];
    // The average rate is preferred and the real base rate is the fallback; a rate with a zero or
    // negative part is skipped. 30000/1001 gives about 29.97.
    for (AVRational rate : { st->avg_frame_rate, st->r_frame_rate }) {
        if (rate.num > 0 && rate.den > 0) {
            *framesPerSecond = av_q2d(rate);
            return S_OK;
        }
    }
    return E_FAIL;
}

HRESULT CLavfMediaInfo::OpenDecoder()
{
    // The decoder is opened once per opened file and reused by later pictures. Close discards it.
    if (m_decoder)
        return S_OK;
    const AVCodecParameters* p = m_format->streams[m_video]->codecpar;
    const AVCodec* codec = avcodec_find_decoder(p->codec_id);
    if (!codec)
        return VFW_E_UNKNOWN_FILE_TYPE;
    AVCodecContextPtr decoder(avcodec_alloc_context3(codec));
    if (!decoder)
        return E_OUTOFMEMORY;
    if (int err = avcodec_parameters_to_context(decoder.get(), p); err < 0)
        return HResultFromAVError(err);
    // One thread: a thumbnail needs a handful of frames, and no frame is held back by threading.
    decoder->thread_count = 1;
    if (int err = avcodec_open2(decoder.get(), codec, nullptr); err < 0)
        return HResultFromAVError(err);
    m_decoder = std::move(decoder);
    return S_OK;
}

HRESULT CLavfMediaInfo::DecodeFrameAt(double seconds, AVFramePtr* picture)
{
    AVFormatContext* fmt = m_format.get();
    const AVStream* st = fmt->streams[m_video];
    const int64_t first = st->start_time != AV_NOPTS_VALUE ? st->start_time : 0;
    // Converts the position to the stream's time base, counted from the stream start: 2.5 s at
    // 1/90000 with start 0 gives 225000.
    const int64_t target = first + av_rescale_q(std::llround(seconds * AV_TIME_BASE), AV_TIME_BASE_Q, st->time_base);

    // Back to the key frame before the position; formats that cannot seek by time start over.
    if (av_seek_frame(fmt, m_video, target, AVSEEK_FLAG_BACKWARD) < 0 && av_seek_frame(fmt, m_video, first, AVSEEK_FLAG_BACKWARD) < 0)
        av_seek_frame(fmt, -1, 0, AVSEEK_FLAG_BYTE);
    // Flushing drops frames queued before the seek, so none from the old position is returned.
    avcodec_flush_buffers(m_decoder.get());

    AVPacketPtr packet(av_packet_alloc());
    AVFramePtr frame(av_frame_alloc());
    if (!packet || !frame)
        return E_OUTOFMEMORY;
    AVFramePtr best;
    bool draining = false;
    for (int read = 0; read < kMaxPacketsPerPicture; ++read) {
        if (Interrupted(this))
            return VFW_E_TIMEOUT;
        if (!draining) {
            const int err = av_read_frame(fmt, packet.get());
            // AVERROR_EXIT is what the interrupt callback produces once the budget is spent.
            if (err == AVERROR_EXIT)
                return VFW_E_TIMEOUT;
            if (err < 0) {
                // The end (or a read error): whatever the decoder still holds is all there is.
                draining = true;
                // A null packet tells the decoder to drain its remaining frames.
                avcodec_send_packet(m_decoder.get(), nullptr);
            } else {
                const bool ours = packet->stream_index == m_video;
                if (ours)
                    avcodec_send_packet(m_decoder.get(), packet.get()); // a damaged packet is skipped
                av_packet_unref(packet.get());
                if (!ours)
                    continue;
            }
        }
        // All frames ready after each packet are taken before the next read.
        for (;;) {
            const int err = avcodec_receive_frame(m_decoder.get(), frame.get());
            if (err == AVERROR(EAGAIN) || (err == AVERROR_INVALIDDATA && !draining))
                break; // wants more data, or skipped a damaged picture
            // Once draining, AVERROR_EOF or any other error ends the search with the best frame so
            // far, or fails if there is none.
            if (err < 0) {
                if (!best)
                    return err == AVERROR_EOF ? VFW_E_INVALID_FILE_FORMAT : HResultFromAVError(err);
                *picture = std::move(best);
                return S_OK;
            }
            // The picture on screen at the position is the last one starting at or before it.
            const int64_t pts = frame->best_effort_timestamp;
            // Timestamps are in stream ticks. With frames at 0, 40 and 80 and a target of 60,
            // frames 0 and 40 are kept in turn, and frame 80 returns 40. A first frame already
            // past the target is returned itself.
            if (pts != AV_NOPTS_VALUE && pts > target && best) {
                *picture = std::move(best);
                return S_OK;
            }
            // A clone is kept because frame is reused by the next receive.
            best.reset(av_frame_clone(frame.get()));
            av_frame_unref(frame.get());
            if (!best)
                return E_OUTOFMEMORY;
            if (pts == AV_NOPTS_VALUE || pts >= target) {
                *picture = std::move(best);
                return S_OK;
            }
        }
    }
    // Reached when the packet cap runs out: the best frame so far is used, if any.
    if (!best)
        return VFW_E_INVALID_FILE_FORMAT;
    *picture = std::move(best);
    return S_OK;
}

HRESULT CLavfMediaInfo::PackBitmap(const AVFrame& picture, int width, int height, std::vector<uint8_t>* bitmap)
{
    // Scales to exactly width × height in BGR24 with area averaging. The picture's aspect ratio is
    // not kept.
    SwsContextPtr sws(sws_getContext(picture.width, picture.height, AVPixelFormat(picture.format), width, height, AV_PIX_FMT_BGR24, SWS_AREA,
        nullptr, nullptr, nullptr));
    if (!sws)
        return VFW_E_TYPE_NOT_ACCEPTED;
    AVFramePtr scaled(av_frame_alloc());
    if (!scaled)
        return E_OUTOFMEMORY;
    scaled->format = AV_PIX_FMT_BGR24;
    scaled->width = width;
    scaled->height = height;
    if (int err = av_frame_get_buffer(scaled.get(), 0); err < 0)
        return HResultFromAVError(err);
    if (int err = sws_scale(sws.get(), picture.data, picture.linesize, 0, picture.height, scaled->data, scaled->linesize); err < 0)
        return HResultFromAVError(err);

    // A bottom-up DIB: the last picture row comes first, every row padded to four bytes.
    const size_t stride = (size_t(width) * 3 + 3) & ~size_t(3);
    BITMAPINFOHEADER header;
    header.biWidth = width;
    header.biHeight = height;
    header.biPlanes = 1;
    header.biBitCount = 24;
    header.biCompression = 0;
    header.biSizeImage = uint32_t(stride * size_t(height));
    // The buffer is zero-filled, so the padding bytes are zero.
    bitmap->assign(sizeof header + header.biSizeImage, 0);
    std::memcpy(bitmap->data(), &header, sizeof header);
    uint8_t* pixels = bitmap->data() + sizeof header;
    for (int y = 0; y < height; ++y)
        std::memcpy(pixels + size_t(height - 1 - y) * stride, scaled->data[0] + size_t(y) * size_t(scaled->linesize[0]), size_t(width) * 3);
    return S_OK;
}

HRESULT CLavfMediaInfo::GetFrameBitmap(double seconds, int32_t width, int32_t height, std::vector<uint8_t>* bitmap)
{
    if (!bitmap)
        return E_POINTER;
    bitmap->clear();
    // The bitmap is cleared first so every failure returns it empty. !(seconds >= 0) rejects NaN
    // as well as negative positions.
    if (!(seconds >= 0) || width < 1 || height < 1 || width > kMaxBitmapSide || height > kMaxBitmapSide)
        return E_INVALIDARG;
    std::lock_guard lock(m_lock);
    if (!m_format)
        return E_UNEXPECTED;
    if (m_video < 0)
        return VFW_E_NOT_FOUND;
    // The deadline is set before the decoder opens, so one 10 s budget covers the open, the seek
    // and the decode.
    m_deadline = std::chrono::steady_clock::now() + kPictureBudget;
    if (HRESULT hr = OpenDecoder(); FAILED(hr))
        return hr;
    AVFramePtr picture;
    if (HRESULT hr = DecodeFrameAt(std::min(seconds, kLatestPosition), &picture); FAILED(hr))
        return hr;
    HRESULT hr = PackBitmap(*picture, width, height, bitmap);
    if (FAILED(hr))
        bitmap->clear();
    return hr;
}

} // namespace vidlume

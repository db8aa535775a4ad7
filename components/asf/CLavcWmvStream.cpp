/*
 * Opens a Windows Media Video 7 or 8 encoder from a profile stream, then turns pictures with loose
 * times into one frame per fixed slot of the codec's time base. Write converts a sample's start
 * time to a slot, fills any skipped slots by re-encoding the picture it still holds, then holds
 * the new picture and encodes it unless its slot is already taken. Hold keeps the latest input
 * picture as a frame of its own, and Converted scales it to the encoder's size at most once.
 * Finish repeats the held picture up to its stop time and drains the encoder. Send passes every
 * packet the encoder yields to the caller's sink.
 */
#include "CLavcWmvStream.h"

#include "WindowsMediaCodecs.h"

#include "components/ffmpeg/CodecLoop.h"

#include "platform/graph/GraphInterfaces.h"

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
}

#include <algorithm>
#include <new>

namespace vidlume {

namespace {
    constexpr REFERENCE_TIME kDefaultFrameDuration = 333'333;            // 30 fps
    constexpr REFERENCE_TIME kDefaultKeyFrameSpacing = 10 * kUnitsPerSecond;
    // A jump in the source's times longer than this is a discontinuity, not a gap to fill with
    // copies of one picture.
    constexpr REFERENCE_TIME kLongestGapToFill = 60 * kUnitsPerSecond;
    // Times beyond a few years are broken timestamps; clamping keeps the slot arithmetic exact.
    constexpr REFERENCE_TIME kLatestTime = REFERENCE_TIME(1) << 50;
} // namespace

HRESULT CLavcWmvStream::Create(const WM_STREAM_CONFIG& config, const VideoFormat& input, std::unique_ptr<CLavcWmvStream>* stream)
{
    if (!stream)
        return E_POINTER;
    stream->reset();
    const VIDEOINFOHEADER* vih = config.mediaType.VideoInfo();
    const AVCodecID id = WindowsMediaEncoder(config.mediaType.subtype);
    if (config.streamType != MEDIATYPE_Video || !vih || (id != AV_CODEC_ID_WMV1 && id != AV_CODEC_ID_WMV2))
        return E_INVALIDARG;
    const AVCodec* codec = avcodec_find_encoder(id);
    if (!codec)
        return HResultFromAVError(AVERROR_ENCODER_NOT_FOUND);

    // A negative biHeight marks a top-down bitmap, so only its magnitude is the height.
    int width = vih->bmiHeader.biWidth;
    int height = std::abs(vih->bmiHeader.biHeight);
    // A profile size of 0 in either direction takes the connected input's size for both.
    if (width == 0 || height == 0) {
        width = input.width;
        height = input.height;
    }
    // Rounds down to even, so 641 x 481 becomes 640 x 480; a side of 1 becomes 0 and fails the
    // check below.
    width &= ~1;
    height &= ~1;
    if (width < 2 || height < 2 || width > kMaxWindowsMediaPictureSide || height > kMaxWindowsMediaPictureSide)
        return E_INVALIDARG;

    // Example: the profile gives 0 and the source gives 400,000, so 400,000 (25 fps) is used; with
    // neither, 30 fps.
    REFERENCE_TIME duration = vih->AvgTimePerFrame > 0 ? vih->AvgTimePerFrame
        : input.avgTimePerFrame > 0                    ? input.avgTimePerFrame
                                                       : kDefaultFrameDuration;
    duration = std::clamp(duration, kMinWindowsMediaFrameDuration, kMaxWindowsMediaFrameDuration);
    // The frame rate is approximated as a fraction whose terms stay within 65535; the time base is
    // its inverse, so one tick of the codec clock is exactly one frame slot.
    const AVRational rate = av_d2q(double(kUnitsPerSecond) / double(duration), 65535);

    std::unique_ptr<CLavcWmvStream> s(new (std::nothrow) CLavcWmvStream());
    if (!s)
        return E_OUTOFMEMORY;
    s->m_codec.reset(avcodec_alloc_context3(codec));
    s->m_packet.reset(av_packet_alloc());
    if (!s->m_codec || !s->m_packet)
        return E_OUTOFMEMORY;
    AVCodecContext* c = s->m_codec.get();
    c->width = width;
    c->height = height;
    c->pix_fmt = AV_PIX_FMT_YUV420P;
    c->time_base = av_inv_q(rate);
    c->framerate = rate;
    c->sample_aspect_ratio = { 1, 1 };
    c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER; // the ASF header carries the codec's set-up data
    const REFERENCE_TIME spacing = config.maxKeyFrameSpacing > 0 ? config.maxKeyFrameSpacing : kDefaultKeyFrameSpacing;
    // Converts the key-frame distance into frames: 10 s at 30 fps gives 300, held between 1 and
    // 10000.
    c->gop_size = int(std::clamp<int64_t>(av_rescale_q(spacing, kReferenceTimeBase, c->time_base), 1, 10000));
    if (config.vbrEnabled) {
        const int quality = int(std::min<uint32_t>(config.vbrQuality, 100));
        // The +50 rounds to the nearest step: quality 50 gives (1450 + 50) / 100 = 15, so
        // quantiser 16; values above 100 count as 100.
        const int quantiser = 31 - (quality * 29 + 50) / 100;
        c->flags |= AV_CODEC_FLAG_QSCALE;
        // With AV_CODEC_FLAG_QSCALE the encoder reads the quantiser in lambda units, hence the
        // FF_QP2LAMBDA factor.
        c->global_quality = quantiser * FF_QP2LAMBDA;
        c->bit_rate = 0; // unknown in advance; keeps the codec's default out of the file header
    } else {
        c->bit_rate = config.bitrate;
    }
    if (int err = avcodec_open2(c, codec, nullptr); err < 0)
        return HResultFromAVError(err);

    s->m_input = input;
    // One tick in 100 ns units; Write uses it as a sample's length when the sample has neither a
    // stop time nor a duration.
    s->m_frameDuration = av_rescale_q(1, c->time_base, kReferenceTimeBase);
    *stream = std::move(s);
    return S_OK;
}

int64_t CLavcWmvStream::SlotOf(REFERENCE_TIME time) const
{
    // Rounds to the nearest slot, with halves away from zero: at a 1/30 time base, 500,000 (0.05
    // s) is 1.5 ticks and lands in slot 2.
    return av_rescale_q_rnd(time, kReferenceTimeBase, m_codec->time_base, AVRounding(AV_ROUND_NEAR_INF | AV_ROUND_PASS_MINMAX));
}

HRESULT CLavcWmvStream::Hold(const CMediaSample& sample)
{
    // The new picture is built aside, so a failure leaves the previously held picture in place for
    // later repeats.
    AVFramePtr picture(av_frame_alloc());
    if (!picture)
        return E_OUTOFMEMORY;
    if (const AVFrame* frame = sample.Frame()) {
        // Takes a reference to the source frame's buffers instead of copying the pixels.
        if (int err = av_frame_ref(picture.get(), frame); err < 0)
            return m_error.Keep(err);
        // A frame that carries no usable format or size is read as the connection's format.
        if (picture->format < 0 || picture->width <= 0 || picture->height <= 0) {
            picture->format = m_input.pixelFormat;
            picture->width = m_input.width;
            picture->height = m_input.height;
        }
        if (!picture->data[0] || !av_pix_fmt_desc_get(AVPixelFormat(picture->format)))
            return VFW_E_TYPE_NOT_ACCEPTED;
    } else if (const AVPacket* packet = sample.Packet()) {
        // A raw picture in a packet: exactly the connection's format, tightly packed.
        const int need = av_image_get_buffer_size(m_input.pixelFormat, m_input.width, m_input.height, 1);
        // The packet must hold at least the tightly packed picture; any bytes beyond that are
        // ignored.
        if (need <= 0 || !packet->data || packet->size < need)
            return VFW_E_TYPE_NOT_ACCEPTED;
        picture->format = m_input.pixelFormat;
        picture->width = m_input.width;
        picture->height = m_input.height;
        if (int err = av_frame_get_buffer(picture.get(), 0); err < 0)
            return m_error.Keep(err);
        uint8_t* planes[4] {};
        int strides[4] {};
        if (int err = av_image_fill_arrays(planes, strides, packet->data, m_input.pixelFormat, m_input.width, m_input.height, 1); err < 0)
            return m_error.Keep(err);
        // Copies from the packed layout into the frame's own, possibly padded, line sizes.
        av_image_copy(picture->data, picture->linesize, const_cast<const uint8_t**>(planes), strides, m_input.pixelFormat, m_input.width,
            m_input.height);
    }
    m_held = std::move(picture);
    // Any scaled copy belonged to the previous picture and has to be made again.
    m_heldConverted.reset();
    return S_OK;
}

HRESULT CLavcWmvStream::Converted(AVFrame** picture)
{
    // A picture repeated over many slots is scaled only once.
    if (!m_heldConverted) {
        const AVCodecContext* c = m_codec.get();
        // The scaler is made on first use and kept for the stream's life, with the encoder's size
        // and pixel format as its target.
        if (!m_scaler) {
            // The whole picture, its shape kept, inside black bars - as the MPEG-4 output has it.
            CSwsPictureScaler::Target target;
            target.format = c->pix_fmt;
            target.width = c->width;
            target.height = c->height;
            target.keepAspect = true;
            target.sampleAspect = { 1, 1 };
            target.sourceAspect = m_input.sampleAspect;
            m_scaler = std::make_unique<CSwsPictureScaler>(target);
        }
        AVFramePtr out;
        if (int err = m_scaler->Convert(*m_held, &out); err < 0)
            return m_error.Keep(err);
        m_heldConverted = std::move(out);
    }
    *picture = m_heldConverted.get();
    return S_OK;
}

HRESULT CLavcWmvStream::Send(const AVFrame* frame, const PacketSink& sink)
{
    HRESULT hr = S_OK;
    // The lambda reports whether the sink succeeded, and keeps the sink's HRESULT in hr so that it
    // can be returned.
    const int err = EncodeFrame(m_codec.get(), frame, m_packet.get(), [&](AVPacket* packet) {
        hr = sink(packet);
        return SUCCEEDED(hr);
    });
    // An FFmpeg error takes precedence over the sink's result, and its text is kept for ErrorText.
    return err < 0 ? m_error.Keep(err) : hr;
}

HRESULT CLavcWmvStream::Encode(int64_t slot, const PacketSink& sink)
{
    AVFrame* picture = nullptr;
    if (HRESULT hr = Converted(&picture); FAILED(hr))
        return hr;
    // The encoder keeps a reference; repeats share the converted picture, which nobody writes again.
    AVFramePtr frame(av_frame_clone(picture));
    if (!frame)
        return E_OUTOFMEMORY;
    frame->pts = slot;
    // The clone carries over the source frame's picture type; clearing it lets the encoder place
    // key frames by its own group size.
    frame->pict_type = AV_PICTURE_TYPE_NONE;
    // In constant-quantiser mode this puts the quantiser's lambda on every frame the encoder
    // receives.
    frame->quality = m_codec->global_quality;
    return Send(frame.get(), sink);
}

HRESULT CLavcWmvStream::Write(const CMediaSample& sample, const PacketSink& sink)
{
    if (sample.IsEmpty())
        return S_OK;
    const AVFrame* frame = sample.Frame();
    REFERENCE_TIME start = sample.start;
    // A sample without a start time falls back to the decoded frame's own pts.
    if (start == kNoTime && frame && frame->pts != AV_NOPTS_VALUE)
        start = frame->pts;
    REFERENCE_TIME stop = sample.stop;
    // Start is clamped to ±2^50; stop may reach 2^51 because it can be that start plus a duration
    // capped at 2^50.
    if (start != kNoTime)
        start = std::clamp(start, -kLatestTime, kLatestTime);
    if (stop == kNoTime && start != kNoTime)
        stop = start + (frame && frame->pkt_duration > 0 ? std::min(frame->pkt_duration, kLatestTime) : m_frameDuration);
    if (stop != kNoTime)
        stop = std::clamp(stop, -kLatestTime, 2 * kLatestTime);

    // A picture without any time takes the next free slot.
    const int64_t slot = start == kNoTime ? m_nextSlot : SlotOf(start);
    // Before the first picture nothing is held, so the first picture sits in its own slot and
    // earlier slots stay empty.
    if (slot > m_nextSlot && m_held) {
        // At 30 fps a jump of more than SlotOf(60 s) = 1800 slots is skipped rather than filled.
        if (slot - m_nextSlot > SlotOf(kLongestGapToFill))
            m_nextSlot = slot;
        // These repeats use the previous picture, because Hold has not yet replaced it.
        for (; m_nextSlot < slot; ++m_nextSlot)
            if (HRESULT hr = Encode(m_nextSlot, sink); FAILED(hr))
                return hr;
    }
    if (HRESULT hr = Hold(sample); FAILED(hr))
        return hr;
    m_heldStop = stop;
    // Example: two pictures that both round to slot 5; the second is held but not encoded.
    if (slot < m_nextSlot)
        return S_OK; // too late for a slot of its own; kept in case a gap follows
    m_nextSlot = slot + 1;
    return Encode(slot, sink);
}

HRESULT CLavcWmvStream::Finish(const PacketSink& sink)
{
    if (m_held && m_heldStop != kNoTime) {
        // Example: next slot 11 and a stop that rounds to slot 12 encode one repeat in slot 11;
        // the repeats are capped at 60 s worth of slots.
        const int64_t end = std::min(SlotOf(m_heldStop), m_nextSlot + SlotOf(kLongestGapToFill));
        for (; m_nextSlot < end; ++m_nextSlot)
            if (HRESULT hr = Encode(m_nextSlot, sink); FAILED(hr))
                return hr;
    }
    m_held.reset();
    m_heldConverted.reset();
    // A null frame drains the encoder of the packets it still buffers.
    return Send(nullptr, sink);
}

} // namespace vidlume

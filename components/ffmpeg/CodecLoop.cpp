#include "CodecLoop.h"

#include <cerrno>

namespace vidlume {

namespace {

    // Frames that fail to decode in one go before the codec is taken to be making no progress.
    constexpr int kMaxFailedFrames = 64;

    // Everything the decoder has ready. Returns 0 or AVERROR(ENOMEM); *stopped when the taker
    // said so.
    int TakeFrames(AVCodecContext* codec, AVFrame* frame, const FrameTaker& take, bool* stopped)
    {
        for (int failures = 0; failures < kMaxFailedFrames;) {
            const int ret = avcodec_receive_frame(codec, frame);
            if (ret == AVERROR(EAGAIN) || ret == AVERROR_EOF)
                return 0;
            if (ret == AVERROR(ENOMEM))
                return ret;
            if (ret < 0) {
                ++failures;
                continue;
            }
            const bool more = take(frame);
            av_frame_unref(frame);
            if (!more) {
                *stopped = true;
                return 0;
            }
        }
        return 0;
    }

} // namespace

int DecodePacket(AVCodecContext* codec, const AVPacket* packet, AVFrame* scratch, const FrameTaker& take)
{
    bool stopped = false;
    if (!packet) {
        const int ret = avcodec_send_packet(codec, nullptr);
        if (ret < 0 && ret != AVERROR_EOF)
            return 0; // nothing was held
        return TakeFrames(codec, scratch, take, &stopped);
    }
    for (int attempt = 0; attempt < 2; ++attempt) {
        const int ret = avcodec_send_packet(codec, packet);
        if (ret == AVERROR(ENOMEM))
            return ret;
        if (ret != AVERROR(EAGAIN))
            break; // sent, or damaged and skipped
        // The codec is full: take its frames, then the packet goes in.
        if (const int taken = TakeFrames(codec, scratch, take, &stopped); taken < 0 || stopped)
            return taken;
    }
    return TakeFrames(codec, scratch, take, &stopped);
}

int EncodeFrame(AVCodecContext* codec, const AVFrame* frame, AVPacket* scratch, const PacketTaker& take)
{
    int ret = avcodec_send_frame(codec, frame);
    // Draining a second time is no failure.
    if (ret < 0 && !(frame == nullptr && ret == AVERROR_EOF))
        return ret;
    for (;;) {
        ret = avcodec_receive_packet(codec, scratch);
        if (ret == AVERROR(EAGAIN) || ret == AVERROR_EOF)
            return 0;
        if (ret < 0)
            return ret;
        const bool more = take(scratch);
        av_packet_unref(scratch);
        if (!more)
            return 0;
    }
}

} // namespace vidlume

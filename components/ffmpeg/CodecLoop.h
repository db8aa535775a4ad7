#pragma once
// The one way data goes through a libavcodec codec: send, then take everything that comes out -
// and when the codec is full, take first and send again. Decoders and encoders differ only in
// what counts as a failure; the taker decides what happens to each frame or packet.

#include "components/ffmpeg/FFmpegHolders.h"

#include <functional>

namespace vidlume {

// Called with each frame or packet that comes out; the helper unreferences it afterwards (take
// your own reference, or move it, to keep it). false stops the loop: the taker's own failure,
// kept by the taker.
using FrameTaker = std::function<bool(AVFrame*)>;
using PacketTaker = std::function<bool(AVPacket*)>;

// Sends the packet (null: the end of the stream, and everything held comes out) and hands out the
// frames. A packet the codec refuses as damaged is skipped, and so is a frame that fails to
// decode (within a bound, against a codec that fails without end): a damaged picture never ends a
// conversion. Returns 0, or AVERROR(ENOMEM), the one failure of decoding.
int DecodePacket(AVCodecContext* codec, const AVPacket* packet, AVFrame* scratch, const FrameTaker& take);

// Sends the frame (null: the end of the stream, and everything held comes out) and hands out the
// packets. Every error of the codec is a failure. Returns 0 or FFmpeg's error.
int EncodeFrame(AVCodecContext* codec, const AVFrame* frame, AVPacket* scratch, const PacketTaker& take);

} // namespace vidlume

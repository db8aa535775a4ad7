#pragma once
// Time arithmetic of the demultiplexer's pieces: packet times in reference time (100 ns), kept
// clear of overflow, with AV_NOPTS_VALUE (kNoTime) as "no time".

#include "components/ffmpeg/FFmpegHolders.h"

#include <cstdint>

namespace vidlume {

// a + b, held at the ends of the range instead of wrapping (INT64_MIN itself means "no time").
inline int64_t AddTimes(int64_t a, int64_t b)
{
    int64_t sum;
    if (__builtin_add_overflow(a, b, &sum))
        return b > 0 ? INT64_MAX : INT64_MIN + 1;
    return sum;
}

// The end of the packet's presentation (or, without it, its decoding) in its own times; kNoTime
// when it has neither.
inline int64_t PacketEnd(const AVPacket* packet)
{
    const int64_t t = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
    return t == AV_NOPTS_VALUE ? t : AddTimes(t, packet->duration);
}

} // namespace vidlume

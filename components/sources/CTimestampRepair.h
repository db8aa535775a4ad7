#pragma once
// The demultiplexer's packet times: from each stream's time base to reference time, with the
// container's start time taken off so that output starts near 0. In containers whose times may
// jump (program and transport streams), a jump of a stream's decoding time back by more than a
// second or forward by more than ten is taken out: the stream goes on right after its previous
// packet, and the other streams follow through the shared correction, so joined pieces play on
// continuously. One per run of the streaming thread (a seek starts afresh).

#include "components/ffmpeg/FFmpegHolders.h"
#include "platform/graph/FilterAuthoring.h"

#include <vector>

namespace vidlume {

class CTimestampRepair {
public:
    // repair: take jumps out; without it times are only converted.
    CTimestampRepair(const AVFormatContext& format, REFERENCE_TIME startOffset, bool repair);

    // The packet's pts, dts and duration in reference time (its time_base says so), jumps taken
    // out. The packet's stream must have been there when the format was opened.
    void Convert(AVPacket* packet);

private:
    struct Stream {
        bool timed = false; // video or audio: its decoding times show discontinuities
        REFERENCE_TIME lastDts = kNoTime;
        REFERENCE_TIME lastDuration = 0;
    };

    const AVFormatContext& m_format;
    const REFERENCE_TIME m_startOffset;
    const bool m_repair;
    std::vector<Stream> m_streams;
    REFERENCE_TIME m_correction = 0;
};

} // namespace vidlume

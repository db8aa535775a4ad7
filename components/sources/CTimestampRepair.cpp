#include "CTimestampRepair.h"

#include "DemuxTime.h"

#include <algorithm>

namespace vidlume {

namespace {
    // Decoding times of one stream that step back more than this, or forward more than that,
    // are a discontinuity (joined pieces, a timestamp reset) rather than the stream's own rhythm.
    constexpr REFERENCE_TIME kBackwardJump = kUnitsPerSecond;
    constexpr REFERENCE_TIME kForwardJump = 10 * kUnitsPerSecond;
} // namespace

CTimestampRepair::CTimestampRepair(const AVFormatContext& format, REFERENCE_TIME startOffset, bool repair)
    : m_format(format)
    , m_startOffset(startOffset)
    , m_repair(repair)
    , m_streams(format.nb_streams)
{
    for (size_t i = 0; i < m_streams.size(); ++i) {
        const AVMediaType kind = format.streams[i]->codecpar->codec_type;
        m_streams[i].timed = kind == AVMEDIA_TYPE_AUDIO || kind == AVMEDIA_TYPE_VIDEO;
    }
}

void CTimestampRepair::Convert(AVPacket* packet)
{
    const AVStream* stream = m_format.streams[packet->stream_index];
    auto convert = [&](int64_t t) -> int64_t {
        if (t == AV_NOPTS_VALUE)
            return AV_NOPTS_VALUE;
        const int64_t r = av_rescale_q(t, stream->time_base, kReferenceTimeBase);
        return r == AV_NOPTS_VALUE ? r : AddTimes(AddTimes(r, -m_startOffset), m_correction);
    };
    packet->pts = convert(packet->pts);
    packet->dts = convert(packet->dts);
    packet->duration = packet->duration > 0 ? av_rescale_q(packet->duration, stream->time_base, kReferenceTimeBase) : 0;
    packet->time_base = kReferenceTimeBase;

    if (!m_repair)
        return;
    // A stream that showed after the start is watched from its first packet on.
    if (size_t(packet->stream_index) >= m_streams.size()) {
        const size_t known = m_streams.size();
        m_streams.resize(size_t(packet->stream_index) + 1);
        for (size_t i = known; i < m_streams.size(); ++i) {
            const AVMediaType kind = m_format.streams[i]->codecpar->codec_type;
            m_streams[i].timed = kind == AVMEDIA_TYPE_AUDIO || kind == AVMEDIA_TYPE_VIDEO;
        }
    }
    Stream& state = m_streams[size_t(packet->stream_index)];
    if (!state.timed || packet->dts == AV_NOPTS_VALUE)
        return;
    if (state.lastDts != kNoTime) {
        const REFERENCE_TIME jump = AddTimes(packet->dts, -state.lastDts);
        if (jump < -kBackwardJump || jump > kForwardJump) {
            // Continue right after the previous packet of this stream; the other streams follow
            // through the shared correction.
            const REFERENCE_TIME shift = AddTimes(AddTimes(state.lastDts, std::max<REFERENCE_TIME>(state.lastDuration, 1)), -packet->dts);
            m_correction = AddTimes(m_correction, shift);
            packet->dts = AddTimes(packet->dts, shift);
            if (packet->pts != AV_NOPTS_VALUE)
                packet->pts = AddTimes(packet->pts, shift);
        }
    }
    state.lastDts = packet->dts;
    state.lastDuration = packet->duration;
}

} // namespace vidlume

/*
 * Shifts every timed sample back by the set start and drops those that end at or before it.
 * Untimed samples pass unchanged, and so does every sample while the start is 0 or less. Packets
 * and frames are cloned before their times change, so the incoming sample is left as it was.
 */
#include "CStartTrimmer.h"

#include "platform/graph/CBaseInputPin.h"

extern "C" {
#include <libavcodec/packet.h>
#include <libavutil/frame.h>
}

namespace vidlume {

namespace {
    // Keeps kNoTime as it is, so an untimed stop stays untimed after the shift.
    REFERENCE_TIME Shifted(REFERENCE_TIME time, REFERENCE_TIME by) { return time == kNoTime ? kNoTime : time - by; }
} // namespace

CStartTrimmer::CStartTrimmer() : CTransformFilter(CLSID_StartTrimmer) { }

HRESULT CStartTrimmer::QueryOtherInterface(REFIID iid, void** ppv)
{
    if (iid == IStartTrimmer::kIid)
        return GetInterface<IStartTrimmer>(this, ppv);
    return CTransformFilter::QueryOtherInterface(iid, ppv);
}

HRESULT CStartTrimmer::GetOutputType(int index, CMediaType* type)
{
    if (index > 0 || !InputPin()->IsConnected())
        return S_FALSE;
    *type = InputPin()->CurrentMediaType();
    return S_OK;
}

FlowStatus CStartTrimmer::Transform(const CMediaSample& sample)
{
    const REFERENCE_TIME start = m_start.load();
    if (start <= 0 || sample.start == kNoTime)
        return Deliver(sample);
    // What ends before the start goes; a sample without an end counts as a moment.
    const REFERENCE_TIME end = sample.stop != kNoTime && sample.stop > sample.start ? sample.stop : sample.start + 1;
    if (end <= start)
        return FlowStatus::Ok;
    CMediaSample shifted;
    if (AVPacket* packet = sample.Packet()) {
        AVPacket* copy = av_packet_clone(packet);
        if (!copy)
            return FlowStatus::Error;
        if (copy->pts != AV_NOPTS_VALUE)
            copy->pts -= start;
        if (copy->dts != AV_NOPTS_VALUE)
            copy->dts -= start;
        shifted = CMediaSample::FromPacket(copy);
    } else if (AVFrame* frame = sample.Frame()) {
        AVFrame* copy = av_frame_clone(frame);
        if (!copy)
            return FlowStatus::Error;
        copy->pts = AV_NOPTS_VALUE; // the sample's times are the ones that count
        shifted = CMediaSample::FromFrame(copy);
    }
    // Clamped to 0, so the 90 to 120 sample starts the output at 0 while its stop becomes 20.
    shifted.start = std::max<REFERENCE_TIME>(Shifted(sample.start, start), 0);
    shifted.stop = Shifted(sample.stop, start);
    shifted.syncPoint = sample.syncPoint;
    shifted.discontinuity = sample.discontinuity;
    return Deliver(shifted);
}

} // namespace vidlume

/*
 * Makes a constant frame rate by holding the latest picture and sending a copy of it for each
 * output slot that begins before the next picture's start. Transform holds each picture after
 * calling EmitUntil for the slots up to its start. Drain fills the held picture's own span at the
 * end of the stream, before a seek and across a timestamp jump. Slot times come from m_origin and
 * m_index through SlotTime, so rounding never accumulates. OnStart reads the committed rate and
 * resets this state.
 */
#include "CFrameRateConverter.h"

#include "components/codecs/RawFrames.h"

namespace vidlume {

namespace {
    constexpr int32_t kNtscCode = -2997;
    constexpr REFERENCE_TIME kLongestGap = 10 * kUnitsPerSecond;
    // Accepts 0, the NTSC code and 1 to 100000 (1000 fps at ×100); other values, negative ones
    // included, are refused.
    bool IsCode(const VARIANT& v)
    {
        const int32_t code = v.lVal;
        return code == 0 || code == kNtscCode || (code > 0 && code <= 100'000);
    }
} // namespace

CFrameRateConverter::CFrameRateConverter()
    : CTransformFilter(CLSID_FrameRateConverter)
    , CModuleConfig({ { PARAM_FrameRateCode, VT_UI4, VARIANT::UI4(0), IsCode } })
{
}

CFrameRateConverter::~CFrameRateConverter() = default;

// Apart from the NTSC code, positive codes are hundredths of a frame per second: 2500 reduces to
// 25/1, while 2997 gives 2997/100, not 30000/1001.
AVRational CFrameRateConverter::RateFromCode(int32_t code)
{
    if (code == kNtscCode)
        return { 30000, 1001 };
    if (code <= 0)
        return { 0, 1 };
    AVRational rate;
    av_reduce(&rate.num, &rate.den, code, 100, INT32_MAX);
    return rate;
}

HRESULT CFrameRateConverter::QueryOtherInterface(REFIID iid, void** ppv)
{
    if (iid == IModuleConfig::kIid)
        return GetInterface<IModuleConfig>(this, ppv);
    return CTransformFilter::QueryOtherInterface(iid, ppv);
}

HRESULT CFrameRateConverter::CommitChanges()
{
    std::lock_guard lock(m_stateLock);
    // Pending()[0] is the only parameter, the frame-rate code. A commit that keeps the committed
    // code passes even while connected, since streaming reads only the committed value.
    if (OutputPin()->IsConnected() && m_parameters.Pending()[0].lVal != m_parameters.CommittedInt(PARAM_FrameRateCode))
        return VFW_E_ALREADY_CONNECTED;
    m_parameters.Commit();
    return S_OK;
}

HRESULT CFrameRateConverter::CheckInputType(const CMediaType& type)
{
    return IsRawVideo(type) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CFrameRateConverter::GetOutputType(int index, CMediaType* type)
{
    VideoFormat format;
    if (index != 0 || !VideoFormatFromMediaType(InputPin()->CurrentMediaType(), &format))
        return S_FALSE;
    const AVRational rate = RateFromCode(m_parameters.CommittedInt(PARAM_FrameRateCode));
    if (rate.num > 0)
        format.avgTimePerFrame = FrameDurationFromRate(rate);
    *type = MediaTypeFromVideoFormat(format);
    return S_OK;
}

// Frame duration is not compared; only pixel format and size must match the input.
HRESULT CFrameRateConverter::CheckOutputType(const CMediaType& type)
{
    VideoFormat input, wanted;
    if (!VideoFormatFromMediaType(InputPin()->CurrentMediaType(), &input) || !VideoFormatFromMediaType(type, &wanted))
        return VFW_E_TYPE_NOT_ACCEPTED;
    return wanted.pixelFormat == input.pixelFormat && wanted.width == input.width && wanted.height == input.height ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CFrameRateConverter::OnStart()
{
    if (!InputPin()->IsConnected())
        return S_OK;
    if (!VideoFormatFromMediaType(InputPin()->CurrentMediaType(), &m_input))
        return VFW_E_TYPE_NOT_ACCEPTED;
    m_rate = RateFromCode(m_parameters.CommittedInt(PARAM_FrameRateCode));
    m_inputDuration = m_input.avgTimePerFrame;
    m_held.reset();
    m_heldStart = m_heldStop = m_origin = kNoTime;
    m_index = 0;
    m_discontinuity = true;
    return S_OK;
}

void CFrameRateConverter::OnStop()
{
    m_held.reset();
}

// Slot n starts n / rate after the origin: at 30000/1001 from 0, slot 3 starts at 3 × 1001 / 30000
// s = 1001000 units.
REFERENCE_TIME CFrameRateConverter::SlotTime(int64_t index) const
{
    return m_origin + av_rescale_q(index, av_inv_q(m_rate), kReferenceTimeBase);
}

FlowStatus CFrameRateConverter::EmitUntil(REFERENCE_TIME end)
{
    while (m_held && SlotTime(m_index) < end) {
        AVFramePtr copy(av_frame_clone(m_held.get()));
        if (!copy) {
            ReportError(E_OUTOFMEMORY);
            return FlowStatus::Error;
        }
        const REFERENCE_TIME start = SlotTime(m_index);
        // Each stop is the next slot's start, so samples follow each other without gaps; m_index
        // advances even if Deliver then fails.
        const REFERENCE_TIME stop = SlotTime(++m_index);
        copy->pts = start;
        copy->pkt_duration = stop - start;
        CMediaSample sample = CMediaSample::FromFrame(copy.release());
        sample.start = start;
        sample.stop = stop;
        sample.syncPoint = true;
        sample.discontinuity = std::exchange(m_discontinuity, false);
        if (FlowStatus status = Deliver(sample); status != FlowStatus::Ok)
            return status;
    }
    return FlowStatus::Ok;
}

FlowStatus CFrameRateConverter::Transform(const CMediaSample& sample)
{
    if (m_rate.num <= 0)
        return Deliver(sample); // as the source
    AVFramePtr frame = VideoFrameFromSample(sample, m_input);
    if (!frame) {
        ReportError(VFW_E_TYPE_NOT_ACCEPTED);
        return FlowStatus::Error;
    }
    if (sample.discontinuity && m_held) {
        // A seek: finish the old position, then count afresh from the new one.
        if (FlowStatus status = Drain(); status != FlowStatus::Ok)
            return status;
    }
    REFERENCE_TIME start = sample.start;
    // A picture without a start follows the held one by one input frame, or one slot when the type
    // gives no frame duration. Example: held at 400000 with 25 fps input gives 800000. With
    // nothing held it starts at 0.
    if (start == kNoTime) {
        const REFERENCE_TIME step = m_inputDuration > 0 ? m_inputDuration : SlotTime(1) - SlotTime(0);
        start = m_held ? m_heldStart + step : 0;
    }
    if (!m_held) {
        m_origin = start;
        m_index = 0;
    } else if (start - m_heldStart > kLongestGap) {
        // A jump in the timestamps: filling it with copies of one picture would only bloat the
        // output, so the held picture keeps its own span and the count starts again.
        if (FlowStatus status = Drain(); status != FlowStatus::Ok)
            return status;
        // Drain flagged a discontinuity, but a jump is not a seek, so the next output stays
        // unmarked.
        m_discontinuity = false;
        m_origin = start;
        m_index = 0;
    } else if (start > m_heldStart) {
        if (FlowStatus status = EmitUntil(start); status != FlowStatus::Ok)
            return status;
    }
    // A picture that does not move forward in time replaces the one held.
    m_held = std::move(frame);
    m_heldStart = start;
    m_heldStop = sample.stop;
    return FlowStatus::Ok;
}

FlowStatus CFrameRateConverter::Drain()
{
    if (!m_held)
        return FlowStatus::Ok;
    REFERENCE_TIME end = m_heldStop;
    // Example: 25 fps to 30000/1001, last picture at 1.96 s with stop 2.0 s: slots 0 to 59 start
    // below 2.0 s, so 60 pictures in all.
    if (end == kNoTime || end <= m_heldStart)
        end = m_heldStart + (m_inputDuration > 0 ? m_inputDuration : SlotTime(m_index + 1) - SlotTime(m_index));
    FlowStatus status = EmitUntil(end);
    // The held picture is dropped even after a failed delivery. The raised flag makes the next
    // Transform restart the count from its own start and mark its first output.
    m_held.reset();
    m_heldStart = m_heldStop = kNoTime;
    m_discontinuity = true;
    return status;
}

} // namespace vidlume

/*
 * Builds a picture scaler at start from the input format and the agreed output. For each sample it
 * passes the frame through when it already matches the scaler's target, or else converts it. The
 * sample's times and flags are copied onto the result. The target comes from ScalerTarget, which
 * subclasses override; the default uses the input's sample aspect ratio as the source aspect.
 * OnStop drops the scaler, after which every sample is refused.
 */
#include "CSwsVideoFilter.h"

#include "components/codecs/RawFrames.h"

namespace vidlume {

CSwsVideoFilter::CSwsVideoFilter(const CLSID& clsid) : CRawOutputFilter(clsid) { }

CSwsVideoFilter::~CSwsVideoFilter() = default;

CSwsPictureScaler::Target CSwsVideoFilter::ScalerTarget(const VideoFormat& input, const VideoFormat& output)
{
    CSwsPictureScaler::Target target;
    target.format = output.pixelFormat;
    target.width = output.width;
    target.height = output.height;
    target.sourceAspect = input.sampleAspect;
    return target;
}

HRESULT CSwsVideoFilter::CheckInputType(const CMediaType& type)
{
    VideoFormat format;
    // Refuses pixel formats swscale cannot read before asking the concrete filter for outputs.
    if (!VideoFormatFromMediaType(type, &format) || !sws_isSupportedInput(format.pixelFormat))
        return VFW_E_TYPE_NOT_ACCEPTED;
    return OutputFormats(format).empty() ? VFW_E_TYPE_NOT_ACCEPTED : S_OK;
}

std::vector<VideoFormat> CSwsVideoFilter::OfferedOutputs()
{
    VideoFormat input;
    if (!VideoFormatFromMediaType(InputPin()->CurrentMediaType(), &input))
        return {};
    return OutputFormats(input);
}

HRESULT CSwsVideoFilter::OnStart()
{
    if (!InputPin()->IsConnected())
        return S_OK;
    if (!VideoFormatFromMediaType(InputPin()->CurrentMediaType(), &m_input))
        return VFW_E_TYPE_NOT_ACCEPTED;
    VideoFormat agreed;
    if (HRESULT hr = AgreedOutput(&agreed); FAILED(hr))
        return hr;
    m_scaler = std::make_unique<CSwsPictureScaler>(ScalerTarget(m_input, agreed));
    return S_OK;
}

void CSwsVideoFilter::OnStop()
{
    m_scaler.reset();
}

FlowStatus CSwsVideoFilter::Transform(const CMediaSample& sample)
{
    // With no scaler (not started, or started with an unconnected input) the error is
    // VFW_E_WRONG_STATE; a sample that cannot be made into a frame gives VFW_E_TYPE_NOT_ACCEPTED.
    AVFramePtr frame = m_scaler ? VideoFrameFromSample(sample, m_input) : nullptr;
    if (!frame) {
        ReportError(m_scaler ? VFW_E_TYPE_NOT_ACCEPTED : VFW_E_WRONG_STATE);
        return FlowStatus::Error;
    }
    AVFramePtr out;
    if (m_scaler->Matches(*frame)) {
        out = std::move(frame);
    } else if (int ret = m_scaler->Convert(*frame, &out); ret < 0) {
        ReportAVError(*this, ret);
        return FlowStatus::Error;
    }
    CMediaSample result = CMediaSample::FromFrame(out.release());
    result.start = sample.start;
    result.stop = sample.stop;
    result.syncPoint = sample.syncPoint;
    result.discontinuity = sample.discontinuity;
    return Deliver(result);
}

} // namespace vidlume

/*
 * Reads the input's audio format at start and builds a resampler for the agreed output. Each
 * sample is then made into a frame, converted and delivered through DeliverResampled. OnStart must
 * run before Transform: without a resampler every sample is refused with VFW_E_WRONG_STATE. Drain
 * flushes what the resampler holds and resets it, and OnStop discards the resampler.
 */
#include "CSwrAudioFilter.h"

#include "components/codecs/RawFrames.h"

namespace vidlume {

CSwrAudioFilter::CSwrAudioFilter(const CLSID& clsid) : CRawOutputFilter(clsid) { }

CSwrAudioFilter::~CSwrAudioFilter() = default;

HRESULT CSwrAudioFilter::CheckInputType(const CMediaType& type)
{
    AudioFormat format;
    if (!AudioFormatFromMediaType(type, &format))
        return VFW_E_TYPE_NOT_ACCEPTED;
    // A type is taken only when the concrete filter offers at least one output for it.
    return OutputFormats(format).empty() ? VFW_E_TYPE_NOT_ACCEPTED : S_OK;
}

std::vector<AudioFormat> CSwrAudioFilter::OfferedOutputs()
{
    AudioFormat input;
    if (!AudioFormatFromMediaType(InputPin()->CurrentMediaType(), &input))
        return {};
    return OutputFormats(input);
}

HRESULT CSwrAudioFilter::OnStart()
{
    if (!InputPin()->IsConnected())
        return S_OK;
    if (!AudioFormatFromMediaType(InputPin()->CurrentMediaType(), &m_input))
        return VFW_E_TYPE_NOT_ACCEPTED;
    AudioFormat agreed;
    if (HRESULT hr = AgreedOutput(&agreed); FAILED(hr))
        return hr;
    m_resampler = std::make_unique<CSwrResampler>(agreed);
    // The first output after a start is flagged as a discontinuity.
    m_discontinuity = true;
    return S_OK;
}

void CSwrAudioFilter::OnStop()
{
    m_resampler.reset();
}

FlowStatus CSwrAudioFilter::Transform(const CMediaSample& sample)
{
    AVFramePtr frame = m_resampler ? AudioFrameFromSample(sample, m_input) : nullptr;
    if (!frame) {
        ReportError(m_resampler ? VFW_E_TYPE_NOT_ACCEPTED : VFW_E_WRONG_STATE);
        return FlowStatus::Error;
    }
    if (sample.discontinuity) {
        // Drops audio held from before the seek, so it does not run into the new samples.
        m_resampler->Reset();
        m_discontinuity = true;
    }
    std::vector<CSwrResampler::Output> outputs;
    // Falls back to the frame's own pts when the sample carries no start time.
    const REFERENCE_TIME start = sample.start != kNoTime ? sample.start : frame->pts;
    if (int ret = m_resampler->Convert(*frame, start, &outputs); ret < 0) {
        ReportAVError(*this, ret);
        return FlowStatus::Error;
    }
    return DeliverResampled(OutputPin(), outputs, &m_discontinuity);
}

FlowStatus CSwrAudioFilter::Drain()
{
    if (!m_resampler)
        return FlowStatus::Ok;
    std::vector<CSwrResampler::Output> outputs;
    if (int ret = m_resampler->Flush(&outputs); ret < 0) {
        ReportAVError(*this, ret);
        return FlowStatus::Error;
    }
    m_resampler->Reset();
    return DeliverResampled(OutputPin(), outputs, &m_discontinuity);
}

} // namespace vidlume

/*
 * Gives out the input's audio with the same sample format and channels. Only the rate is replaced,
 * and only when the committed parameter is not 0.
 */
#include "CSwrSampleRateConverter.h"

namespace vidlume {

CSwrSampleRateConverter::CSwrSampleRateConverter()
    : CSwrAudioFilter(CLSID_SampleRateConverter)
    , CModuleConfig({ { PARAM_SampleRate, VT_UI4, VARIANT::UI4(0), [](const VARIANT& v) { return v.ulVal == 0 || (v.ulVal >= 1000 && v.ulVal <= 768000); } } })
{
}

HRESULT CSwrSampleRateConverter::QueryOtherInterface(REFIID iid, void** ppv)
{
    if (iid == IModuleConfig::kIid)
        return GetInterface<IModuleConfig>(this, ppv);
    return CSwrAudioFilter::QueryOtherInterface(iid, ppv);
}

HRESULT CSwrSampleRateConverter::CommitChanges()
{
    std::lock_guard lock(m_stateLock);
    // Pending()[0] is the sample-rate value, the only parameter registered; a commit that keeps
    // the same rate still goes through while connected.
    if (OutputPin()->IsConnected() && m_parameters.Pending()[0].ulVal != m_parameters.CommittedUInt(PARAM_SampleRate))
        return VFW_E_ALREADY_CONNECTED;
    m_parameters.Commit();
    return S_OK;
}

std::vector<AudioFormat> CSwrSampleRateConverter::OutputFormats(const AudioFormat& input)
{
    AudioFormat output = input;
    // 0 keeps the input's rate, so 44100 Hz in stays 44100 Hz out.
    if (uint32_t rate = m_parameters.CommittedUInt(PARAM_SampleRate))
        output.sampleRate = int(rate);
    return { output };
}

} // namespace vidlume

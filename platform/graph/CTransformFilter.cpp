/*
 * Wires the two pins of a one-in, one-out filter to the concrete filter's virtual methods: samples
 * and the end of stream on the input reach Transform and Drain on the delivering thread, and
 * flushes pass to the output pin around the filter's own OnFlush. The output pin asks the concrete
 * filter for types only once the input is connected.
 */
#include "CTransformFilter.h"

namespace vidlume {

class CTransformFilter::CInput final : public CBaseInputPin {
public:
    CInput(CTransformFilter* filter, std::string id) : CBaseInputPin(filter, std::move(id)), m_owner(filter) { }

protected:
    HRESULT CheckMediaType(const CMediaType& type) override { return m_owner->CheckInputType(type); }
    FlowStatus OnReceive(const CMediaSample& sample) override { return m_owner->Transform(sample); }
    FlowStatus OnEndOfStream() override
    {
        FlowStatus status = m_owner->Drain();
        // A Drain that answers Error or Flushing keeps the end of stream from passing downstream;
        // any other status lets it pass, and the output pin's answer is returned.
        if (status == FlowStatus::Error || status == FlowStatus::Flushing)
            return status;
        return m_owner->m_output->DeliverEndOfStream();
    }
    void BeginFlush() override
    {
        // Downstream stops taking samples too, so a Receive blocked there returns.
        CBaseInputPin::BeginFlush();
        m_owner->m_output->DeliverBeginFlush();
    }
    void OnFlush() override
    {
        // Our own buffers first, then downstream's, before anything new arrives.
        m_owner->OnFlush();
        m_owner->m_output->DeliverEndFlush();
    }

private:
    CTransformFilter* m_owner;
};

class CTransformFilter::COutput final : public CBaseOutputPin {
public:
    COutput(CTransformFilter* filter, std::string id) : CBaseOutputPin(filter, std::move(id)), m_owner(filter) { }

protected:
    HRESULT CheckMediaType(const CMediaType& type) override
    {
        // Before the input is connected a check answers an error rather than a plain refusal,
        // since the output types depend on the input type.
        return m_owner->m_input->IsConnected() ? m_owner->CheckOutputType(type) : VFW_E_NOT_CONNECTED;
    }
    HRESULT GetMediaType(int index, CMediaType* type) override
    {
        return m_owner->m_input->IsConnected() ? m_owner->GetOutputType(index, type) : S_FALSE;
    }

private:
    CTransformFilter* m_owner;
};

CTransformFilter::CTransformFilter(const CLSID& clsid, std::string inputId, std::string outputId) : CBaseFilter(clsid)
{
    m_input = static_cast<CBaseInputPin*>(AddPin(std::make_unique<CInput>(this, std::move(inputId))));
    m_output = static_cast<CBaseOutputPin*>(AddPin(std::make_unique<COutput>(this, std::move(outputId))));
}

HRESULT CTransformFilter::CheckOutputType(const CMediaType& type)
{
    CMediaType offered;
    // Walks the offered types from index 0 until GetOutputType stops answering S_OK; only the
    // three GUIDs are compared, not the format blocks.
    for (int i = 0; GetOutputType(i, &offered) == S_OK; ++i)
        if (offered.majortype == type.majortype && offered.subtype == type.subtype && offered.formattype == type.formattype)
            return S_OK;
    return S_FALSE;
}

} // namespace vidlume

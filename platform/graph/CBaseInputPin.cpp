#include "CBaseInputPin.h"

#include "CBaseFilter.h"

namespace vidlume {

CBaseInputPin::CBaseInputPin(CBaseFilter* filter, std::string id) : CBasePin(filter, PINDIR_INPUT, std::move(id)) { }

HRESULT CBaseInputPin::QueryPinInterface(REFIID iid, void** ppv)
{
    if (iid == IMemInputPin::kIid)
        return GetInterface<IMemInputPin>(this, ppv);
    return CBasePin::QueryPinInterface(iid, ppv);
}

FlowStatus CBaseInputPin::Receive(const CMediaSample& sample)
{
    if (IsFlushing() || Filter()->IsStopped())
        return FlowStatus::Flushing;
    std::lock_guard lock(m_receiveLock);
    if (IsFlushing())
        return FlowStatus::Flushing;
    if (m_ended.load())
        return FlowStatus::EndOfStream;
    return OnReceive(sample);
}

FlowStatus CBaseInputPin::EndOfStream()
{
    if (IsFlushing() || Filter()->IsStopped())
        return FlowStatus::Flushing;
    // The whole end of stream, the filter's OnAllInputsEnded included, runs under the receive
    // lock: Stop waits for it as for a Receive.
    std::lock_guard lock(m_receiveLock);
    if (IsFlushing())
        return FlowStatus::Flushing;
    if (m_ended.exchange(true))
        return FlowStatus::Ok;
    FlowStatus status = OnEndOfStream();
    if (status != FlowStatus::Ok)
        return status;
    Filter()->InputEnded();
    return FlowStatus::Ok;
}

void CBaseInputPin::BeginFlush()
{
    SetFlushing(true);
}

void CBaseInputPin::EndFlush()
{
    // Once the lock is ours no Receive runs: what the filter holds can go.
    std::lock_guard lock(m_receiveLock);
    // A seek's flush from a source still running while this filter stops: OnStop frees what
    // OnFlush would touch, so the flush ends here; the pin stays flushing until the next start.
    if (Filter()->IsStopping())
        return;
    OnFlush();
    m_ended.store(false);
    Filter()->InputFlushed();
    SetFlushing(false);
}

void CBaseInputPin::WaitForIdle()
{
    std::lock_guard lock(m_receiveLock);
}

} // namespace vidlume

/*
 * Implements the filter base. It owns the pins through unique pointers, moves the filter between
 * stopped, paused and running under m_stateLock, and passes events and errors on to the event sink
 * that JoinFilterGraph finds on the graph. Pause and Run both go through Start, which resets the
 * per-run marks and the pins and calls OnStart only when the filter leaves the stopped state. Stop
 * makes every pin flush, waits for each pin to go idle, and then calls OnStop. Input pins report
 * their end of stream through InputEnded, which calls OnAllInputsEnded once per run after every
 * connected input has ended.
 */
#include "CBaseFilter.h"

#include "CBaseInputPin.h"
#include "CBasePin.h"
#include "CEnumerator.h"

#include <algorithm>

namespace vidlume {

// The destructor releases the filter reference the structure holds, so whoever fills pFilter must
// add a reference for it.
PIN_INFO::~PIN_INFO()
{
    if (pFilter)
        pFilter->Release();
}

// QueryFilterInfo adds a reference to pGraph before handing the structure out, and this destructor
// balances it.
FILTER_INFO::~FILTER_INFO()
{
    if (pGraph)
        pGraph->Release();
}

CBaseFilter::CBaseFilter(const CLSID& clsid) : m_clsid(clsid) { }

CBaseFilter::~CBaseFilter() = default;

// The vector owns the pin. The returned pointer stays valid until RemovePin erases the pin or the
// filter is destroyed.
CBasePin* CBaseFilter::AddPin(std::unique_ptr<CBasePin> pin)
{
    m_pins.push_back(std::move(pin));
    return m_pins.back().get();
}

void CBaseFilter::RemovePin(CBasePin* pin)
{
    auto it = std::find_if(m_pins.begin(), m_pins.end(), [&](const auto& p) { return p.get() == pin; });
    // A pointer that is not one of this filter's pins is ignored, so removing a pin twice does
    // nothing.
    if (it == m_pins.end())
        return;
    // The peer is disconnected before the pin is destroyed, so neither side keeps a pointer to the
    // freed pin.
    ComPtr<IPin> peer;
    if (SUCCEEDED(pin->ConnectedTo(peer.ReleaseAndGetAddressOf())))
        peer->Disconnect();
    pin->Disconnect();
    m_pins.erase(it);
}

HRESULT CBaseFilter::GetClassID(CLSID* clsid)
{
    if (!clsid)
        return E_POINTER;
    *clsid = m_clsid;
    return S_OK;
}

HRESULT CBaseFilter::Start(FILTER_STATE target)
{
    std::lock_guard lock(m_stateLock);
    // Only leaving Stopped resets the per-run state and calls OnStart. Going from Paused to
    // Running, or back, only stores the target, so OnStart runs once per run.
    if (m_state.load() == State_Stopped) {
        m_errorReported.store(false);
        m_allInputsEnded.store(false);
        for (auto& pin : m_pins) {
            pin->SetFlushing(false);
            if (pin->Direction() == PINDIR_INPUT)
                static_cast<CBaseInputPin*>(pin.get())->ResetEndOfStream();
        }
        // Set the state first: a streaming thread started by OnStart checks it.
        m_state.store(target);
        HRESULT hr = OnStart();
        if (FAILED(hr)) {
            // Rolling back keeps IsStopped true, so a later Pause or Run retries the whole start.
            m_state.store(State_Stopped);
            return hr;
        }
        return S_OK;
    }
    m_state.store(target);
    return S_OK;
}

HRESULT CBaseFilter::Pause()
{
    return Start(State_Paused);
}

HRESULT CBaseFilter::Run(REFERENCE_TIME)
{
    return Start(State_Running);
}

HRESULT CBaseFilter::Stop()
{
    // Stopping a stopped filter returns at once, so OnStop is never called twice in a row.
    if (m_state.load() == State_Stopped)
        return S_OK;
    // While this is set, an input pin's EndFlush skips OnFlush, because OnStop may be freeing what
    // OnFlush would touch.
    m_stopping.store(true);
    for (auto& pin : m_pins)
        pin->SetFlushing(true);
    // Each pin is set flushing before the filter waits on any of them. Otherwise, a pin waited on
    // first could be blocked by a Receive that is stuck delivering to a sibling pin.
    for (auto& pin : m_pins)
        pin->WaitForIdle();
    OnStop();
    std::lock_guard lock(m_stateLock);
    m_state.store(State_Stopped);
    m_stopping.store(false);
    return S_OK;
}

HRESULT CBaseFilter::GetState(uint32_t, FILTER_STATE* state)
{
    if (!state)
        return E_POINTER;
    *state = m_state.load();
    return S_OK;
}

HRESULT CBaseFilter::SetSyncSource(IReferenceClock* clock)
{
    std::lock_guard lock(m_stateLock);
    if (m_clock == clock) // the graph sets it again at every state change
        return S_OK;
    // A filter that is the graph's clock itself (the sound renderer) keeps no reference to
    // itself, which would keep it alive for ever.
    m_clockReference = clock && !IsSameObject(clock, static_cast<IBaseFilter*>(this)) ? ComPtr<IReferenceClock>(clock) : nullptr;
    m_clock = clock;
    return S_OK;
}

HRESULT CBaseFilter::GetSyncSource(IReferenceClock** clock)
{
    if (!clock)
        return E_POINTER;
    std::lock_guard lock(m_stateLock);
    *clock = m_clock;
    // The caller gets its own reference. With no clock set, the call succeeds and returns null.
    if (m_clock)
        m_clock->AddRef();
    return S_OK;
}

HRESULT CBaseFilter::EnumPins(IEnumPins** pins)
{
    if (!pins)
        return E_POINTER;
    std::vector<ComPtr<IPin>> items;
    // The enumerator gets the pins as they are at this call; a pin added or removed later does not
    // change it.
    for (auto& pin : m_pins)
        items.emplace_back(pin.get());
    auto e = MakeComObject<CEnumerator<IEnumPins, IPin*, ComPtr<IPin>>>(std::move(items));
    *pins = e.Detach();
    // Detach yields null only when no enumerator was made, and that is reported as out of memory.
    return *pins ? S_OK : E_OUTOFMEMORY;
}

HRESULT CBaseFilter::FindPin(const std::string& id, IPin** pin)
{
    if (!pin)
        return E_POINTER;
    *pin = nullptr;
    for (auto& p : m_pins) {
        // Ids are compared exactly, and the first pin with a matching id is returned.
        if (p->Id() == id) {
            *pin = p.get();
            p->AddRef();
            return S_OK;
        }
    }
    return VFW_E_NOT_FOUND;
}

HRESULT CBaseFilter::QueryFilterInfo(FILTER_INFO* info)
{
    if (!info)
        return E_POINTER;
    // The name is copied. The graph gets a reference that FILTER_INFO's destructor releases.
    info->achName = m_name;
    info->pGraph = m_graph;
    if (m_graph)
        m_graph->AddRef();
    return S_OK;
}

HRESULT CBaseFilter::JoinFilterGraph(IFilterGraph* graph, const std::string& name)
{
    std::lock_guard lock(m_stateLock);
    m_graph = graph;
    // Leaving a graph (null) clears the name and the event sink as well.
    m_name = graph ? name : std::string();
    m_events = nullptr;
    if (graph) {
        // The graph outlives our membership in it, so no reference is kept.
        void* pv = nullptr;
        if (SUCCEEDED(graph->QueryInterface(IMediaEventSink::kIid, &pv))) {
            m_events = static_cast<IMediaEventSink*>(pv);
            // Releasing at once drops the reference the query added. m_events is then a plain
            // pointer that is valid while the filter belongs to the graph.
            m_events->Release();
        }
    }
    return S_OK;
}

void CBaseFilter::NotifyEvent(long code, intptr_t param1, intptr_t param2)
{
    // m_events is read once, so the test and the call use the same pointer.
    if (IMediaEventSink* events = m_events)
        events->Notify(code, param1, param2);
}

void CBaseFilter::ReportError(HRESULT hr)
{
    ReportError(hr, std::string());
}

void CBaseFilter::ReportError(HRESULT hr, const std::string& detail)
{
    // The exchange lets exactly one caller through, across threads. Only Start from Stopped clears
    // the flag, so each run reports at most one error.
    if (m_errorReported.exchange(true))
        return;
    if (IMediaEventSink* events = m_events)
        events->NotifyError(hr, static_cast<IBaseFilter*>(this), detail);
}

void CBaseFilter::InputEnded()
{
    // An output, or an unconnected input, never holds this back. With two connected inputs, the
    // first to end returns here, and the second reaches the call below.
    for (auto& pin : m_pins)
        if (pin->Direction() == PINDIR_INPUT && pin->IsConnected() && !static_cast<CBaseInputPin*>(pin.get())->HasEnded())
            return;
    // Two inputs ending at the same moment may both see all ended; only one passes.
    if (!m_allInputsEnded.exchange(true))
        OnAllInputsEnded();
}

void CBaseFilter::OnAllInputsEnded()
{
    // Any output pin, connected or not, means the filter is not treated as a renderer. param2
    // carries the filter's pointer, which the graph uses to count each renderer once.
    for (auto& pin : m_pins)
        if (pin->Direction() == PINDIR_OUTPUT)
            return;
    NotifyEvent(EC_COMPLETE, S_OK, reinterpret_cast<intptr_t>(static_cast<IBaseFilter*>(this)));
}

} // namespace vidlume

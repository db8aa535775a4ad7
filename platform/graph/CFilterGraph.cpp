/*
 * Implements the filter graph. It keeps the filters under unique names, connects pins either
 * directly or through chains of registered parsers, decoders and converters, and moves every
 * filter between states in downstream-first order. Filters report through Notify and NotifyError.
 * Post filters those reports under m_eventLock into a single EC_COMPLETE, sent once every renderer
 * counted at start has ended, and at most one EC_ERRORABORT per run. GetEvent and
 * WaitForCompletion take events from that queue, and NotifyOwner calls the owner's callback. With
 * a reference clock, the stream position comes from m_startPosition, m_streamBase and
 * m_pausedPosition, which ChangeState and MoveStreamTime keep consistent. A pending error abort
 * stops the graph at the next ChangeState or GetState.
 */
#include "CFilterGraph.h"

#include "CEnumerator.h"
#include "GraphPins.h"
#include "platform/com/CClassRegistry.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <functional>
#include <map>

namespace vidlume {

namespace {

    constexpr int kMaxChainLength = 5; // filters intelligent connect may put between two pins
    constexpr long kSettleTimeoutMs = 2000; // how long StopWhenReady waits for the paused state

    // A renderer here is a filter with no output pins and at least one connected input. A sink
    // with nothing connected is not counted, so completion never waits for it.
    bool IsRenderer(IBaseFilter* filter)
    {
        if (!PinsOf(filter, PINDIR_OUTPUT).empty())
            return false;
        for (auto& pin : PinsOf(filter, PINDIR_INPUT)) {
            ComPtr<IPin> peer;
            if (SUCCEEDED(pin->ConnectedTo(peer.ReleaseAndGetAddressOf())))
                return true;
        }
        return false;
    }

} // namespace

CFilterGraph::CFilterGraph() = default;

// The graph stops first so that no streaming thread is running. Then it disconnects all pins and
// detaches each filter, so no filter keeps the graph's pointer.
CFilterGraph::~CFilterGraph()
{
    StopNow();
    for (auto& entry : m_filters) {
        for (auto dir : { PINDIR_INPUT, PINDIR_OUTPUT })
            for (auto& pin : PinsOf(entry.filter.Get(), dir))
                pin->Disconnect();
        entry.filter->JoinFilterGraph(nullptr, {});
    }
}

void CFilterGraph::Register()
{
    // Each creation makes a new graph. The ComPtr releases the creation reference after
    // QueryInterface, so if the query fails the graph is destroyed.
    CClassRegistry::Instance().Register({ CLSID_FilterGraph, "Filter Graph", {}, 0, [](REFIID iid, void** ppv) -> HRESULT {
                                             ComPtr<CFilterGraph> graph(new CFilterGraph());
                                             return graph->QueryInterface(iid, ppv);
                                         } });
}

bool CFilterGraph::Contains(IBaseFilter* filter) const
{
    return std::any_of(m_filters.begin(), m_filters.end(), [&](const Entry& e) { return IsSameObject(e.filter.Get(), filter); });
}

bool CFilterGraph::OwnsPin(IPin* pin) const
{
    ComPtr<IBaseFilter> filter = FilterOf(pin);
    return filter && Contains(filter.Get());
}

HRESULT CFilterGraph::AddFilter(IBaseFilter* filter, const std::string& name)
{
    if (!filter)
        return E_POINTER;
    // Adding the same object a second time fails; it does not get a second name.
    if (Contains(filter))
        return VFW_E_DUPLICATE_NAME;
    std::string unique = name.empty() ? "Filter" : name;
    auto taken = [&](const std::string& n) {
        return std::any_of(m_filters.begin(), m_filters.end(), [&](const Entry& e) { return e.name == n; });
    };
    // Example: if "Decoder" is taken and the counter is at 2, the name becomes "Decoder 3". An
    // empty name gives "Filter 1", "Filter 2" and so on. The counter is shared by all names and
    // only grows.
    if (name.empty() || taken(unique)) {
        std::string base = unique;
        do
            unique = base + " " + std::to_string(++m_nameCounter);
        while (taken(unique));
    }
    // The filter joins before it is listed. If it refuses, the graph is unchanged.
    HRESULT hr = filter->JoinFilterGraph(static_cast<IGraphBuilder*>(this), unique);
    if (FAILED(hr))
        return hr;
    m_filters.push_back({ ComPtr<IBaseFilter>(filter), unique });
    // S_FALSE tells the caller that the name it gave was changed to keep names unique.
    return name.empty() || unique == name ? S_OK : S_FALSE;
}

HRESULT CFilterGraph::RemoveFilter(IBaseFilter* filter)
{
    auto it = std::find_if(m_filters.begin(), m_filters.end(), [&](const Entry& e) { return IsSameObject(e.filter.Get(), filter); });
    if (it == m_filters.end())
        return VFW_E_NOT_FOUND;
    // A filter that is not in the graph is reported as not found before the state is checked.
    if (m_state != State_Stopped)
        return VFW_E_NOT_STOPPED;
    // keep holds the filter past the erase below, until its pins are disconnected on both sides
    // and it has left the graph.
    ComPtr<IBaseFilter> keep = it->filter;
    for (auto dir : { PINDIR_INPUT, PINDIR_OUTPUT }) {
        for (auto& pin : PinsOf(keep.Get(), dir)) {
            ComPtr<IPin> peer;
            if (SUCCEEDED(pin->ConnectedTo(peer.ReleaseAndGetAddressOf())))
                peer->Disconnect();
            pin->Disconnect();
        }
    }
    keep->JoinFilterGraph(nullptr, {});
    m_filters.erase(it);
    return S_OK;
}

HRESULT CFilterGraph::EnumFilters(IEnumFilters** filters)
{
    if (!filters)
        return E_POINTER;
    std::vector<ComPtr<IBaseFilter>> items;
    for (auto& e : m_filters)
        items.push_back(e.filter);
    auto e = MakeComObject<CEnumerator<IEnumFilters, IBaseFilter*, ComPtr<IBaseFilter>>>(std::move(items));
    *filters = e.Detach();
    return *filters ? S_OK : E_OUTOFMEMORY;
}

HRESULT CFilterGraph::FindFilterByName(const std::string& name, IBaseFilter** filter)
{
    if (!filter)
        return E_POINTER;
    *filter = nullptr;
    for (auto& e : m_filters)
        if (e.name == name)
            return e.filter.CopyTo(filter);
    return VFW_E_NOT_FOUND;
}

HRESULT CFilterGraph::ConnectDirect(IPin* out, IPin* in, const CMediaType* type)
{
    if (!out || !in)
        return E_POINTER;
    if (!OwnsPin(out) || !OwnsPin(in))
        return VFW_E_NOT_IN_GRAPH;
    if (m_state != State_Stopped)
        return VFW_E_NOT_STOPPED;
    // The output pin leads the negotiation with the input; type is passed on as given.
    return out->Connect(in, type);
}

HRESULT CFilterGraph::Disconnect(IPin* pin)
{
    if (!pin)
        return E_POINTER;
    if (m_state != State_Stopped)
        return VFW_E_NOT_STOPPED;
    return pin->Disconnect();
}

std::vector<CLSID> CFilterGraph::CandidatesFor(IPin* out) const
{
    // Candidates come in order. First is the preference component's choice for each offered
    // subtype, then registered parsers, decoders and converters, in that category order, whose
    // input types match. A class already in the list keeps its earlier place.
    const std::vector<CMediaType> types = TypesOf(out);
    std::vector<CLSID> candidates;
    auto add = [&](const CLSID& clsid) {
        if (std::find(candidates.begin(), candidates.end(), clsid) == candidates.end())
            candidates.push_back(clsid);
    };
    // The decoder preference component's choices come first.
    ComPtr<IDecoderPreferences> preferences;
    // If the preference component cannot be created, only the registry order counts.
    if (SUCCEEDED(CoCreateInstance(CLSID_DecoderPreferences, &preferences))) {
        for (const CMediaType& mt : types) {
            CLSID preferred;
            // Only an S_OK answer that names a registered class is taken.
            if (preferences->GetPreferredDecoder(mt.subtype, &preferred) == S_OK && CClassRegistry::Instance().Find(preferred))
                add(preferred);
        }
    }
    auto accepts = [&](const CClassRegistry::ClassInfo& info) {
        for (const CMediaType& mt : types)
            for (const auto& [major, sub] : info.inputTypes)
                if ((major == GUID_NULL || major == mt.majortype) && (sub == GUID_NULL || sub == mt.subtype))
                    return true;
        return false;
    };
    for (const Guid& category : { CATEGORY_Parsers, CATEGORY_Decoders, CATEGORY_Converters })
        for (const auto& info : CClassRegistry::Instance().EnumerateCategory(category))
            if (accepts(info))
                add(info.clsid);
    return candidates;
}

HRESULT CFilterGraph::ConnectThrough(IPin* out, IPin* in, int depth, std::set<CLSID>& tried)
{
    // The direct connection is tried first at every level, so a filter is only inserted when one
    // is needed.
    if (SUCCEEDED(out->Connect(in, nullptr)))
        return S_OK;
    // Filters are added at depths 0 through 4, so a chain holds at most five. The call at depth 5
    // only tries the direct connection.
    if (depth >= kMaxChainLength)
        return VFW_E_CANNOT_CONNECT;
    for (const CLSID& clsid : CandidatesFor(out)) {
        // A class already in the chain being built would only loop.
        if (tried.count(clsid))
            continue;
        ComPtr<IBaseFilter> filter;
        if (FAILED(CoCreateInstance(clsid, &filter)))
            continue;
        auto info = CClassRegistry::Instance().Find(clsid);
        // AddFilter may rename the filter and return S_FALSE, which still counts as success.
        if (FAILED(AddFilter(filter.Get(), info ? info->name : std::string())))
            continue;
        bool entered = false;
        // The first input of the new filter that accepts out is used.
        for (auto& filterIn : PinsOf(filter.Get(), PINDIR_INPUT)) {
            if (SUCCEEDED(out->Connect(filterIn.Get(), nullptr))) {
                entered = true;
                break;
            }
        }
        if (entered) {
            // A class stays in tried only while the chain below it is explored, so a sibling
            // branch may use the class again.
            tried.insert(clsid);
            for (auto& filterOut : PinsOf(filter.Get(), PINDIR_OUTPUT)) {
                if (SUCCEEDED(ConnectThrough(filterOut.Get(), in, depth + 1, tried))) {
                    tried.erase(clsid);
                    return S_OK;
                }
            }
            tried.erase(clsid);
        }
        // A candidate that leads nowhere is removed with its connections, including the one from
        // out. out is then free for the next candidate.
        RemoveFilter(filter.Get());
    }
    return VFW_E_CANNOT_CONNECT;
}

HRESULT CFilterGraph::Connect(IPin* out, IPin* in)
{
    if (!out || !in)
        return E_POINTER;
    if (!OwnsPin(out) || !OwnsPin(in))
        return VFW_E_NOT_IN_GRAPH;
    if (m_state != State_Stopped)
        return VFW_E_NOT_STOPPED;
    PIN_DIRECTION dir;
    // Directions are checked before anything is connected or built.
    if (FAILED(out->QueryDirection(&dir)) || dir != PINDIR_OUTPUT || FAILED(in->QueryDirection(&dir)) || dir != PINDIR_INPUT)
        return VFW_E_INVALID_DIRECTION;
    ComPtr<IPin> peer;
    // If either side is already connected, the call fails without trying anything.
    if (SUCCEEDED(out->ConnectedTo(peer.ReleaseAndGetAddressOf())) || SUCCEEDED(in->ConnectedTo(peer.ReleaseAndGetAddressOf())))
        return VFW_E_ALREADY_CONNECTED;
    std::set<CLSID> tried;
    return ConnectThrough(out, in, 0, tried);
}

HRESULT CFilterGraph::AddSourceFilter(const std::string& path, const std::string& name, IBaseFilter** filter)
{
    if (!filter)
        return E_POINTER;
    *filter = nullptr;
    if (path.empty())
        return E_INVALIDARG;
    auto startsWith = [&](const char* prefix) {
        size_t n = std::char_traits<char>::length(prefix);
        if (path.size() < n)
            return false;
        for (size_t i = 0; i < n; ++i)
            if (std::tolower(static_cast<unsigned char>(path[i])) != prefix[i])
                return false;
        return true;
    };
    const CLSID clsid = startsWith("http://") || startsWith("https://") ? CLSID_NetworkSource : CLSID_AsyncReader;
    ComPtr<IBaseFilter> source;
    HRESULT hr = CoCreateInstance(clsid, &source);
    if (FAILED(hr))
        return hr;
    ComPtr<IFileSourceFilter> load;
    // A source class without IFileSourceFilter fails with E_FAIL.
    if (FAILED(source.As(&load)))
        return E_FAIL;
    // The source loads before it is added, so a path that fails to load leaves the graph
    // unchanged.
    hr = load->Load(path, nullptr);
    if (FAILED(hr))
        return hr;
    hr = AddFilter(source.Get(), name.empty() ? path : name);
    if (FAILED(hr))
        return hr;
    *filter = source.Detach();
    return S_OK;
}

std::vector<ComPtr<IBaseFilter>> CFilterGraph::DownstreamFirst() const
{
    // Depth of a filter = length of the longest path from it to a filter without connected
    // outputs; stopping or starting in increasing depth goes from the renderers up to the sources.
    std::map<IBaseFilter*, int> depth;
    // Depths are remembered so each filter is measured once. guard stops the recursion at 64
    // levels, so a cycle of connections cannot recurse without end. Example: source, decoder,
    // renderer measure 2, 1, 0, so the order is renderer, decoder, source.
    std::function<int(IBaseFilter*, int)> measure = [&](IBaseFilter* f, int guard) -> int {
        auto it = depth.find(f);
        if (it != depth.end())
            return it->second;
        int d = 0;
        if (guard < 64) {
            for (auto& pin : PinsOf(f, PINDIR_OUTPUT)) {
                ComPtr<IPin> peer;
                if (FAILED(pin->ConnectedTo(peer.ReleaseAndGetAddressOf())))
                    continue;
                if (ComPtr<IBaseFilter> next = FilterOf(peer.Get()))
                    d = std::max(d, 1 + measure(next.Get(), guard + 1));
            }
        }
        depth[f] = d;
        return d;
    };
    std::vector<std::pair<int, ComPtr<IBaseFilter>>> order;
    for (auto& e : m_filters)
        order.emplace_back(measure(e.filter.Get(), 0), e.filter);
    // The stable sort keeps the order in which filters were added among filters of equal depth.
    std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<ComPtr<IBaseFilter>> result;
    for (auto& [d, f] : order)
        result.push_back(f);
    return result;
}

HRESULT CFilterGraph::ChangeState(FILTER_STATE target)
{
    // A pending abort stops the graph first. A Run after an error therefore starts from Stopped
    // and clears the previous run's events.
    StopIfAborted();
    if (m_state == target)
        return S_OK;
    // Per-run event state is reset only when leaving Stopped. The renderer count is taken now, so
    // completion waits for the renderers connected at this start.
    if (m_state == State_Stopped) {
        std::lock_guard lock(m_eventLock);
        m_events.clear();
        m_completedRenderers.clear();
        m_completeQueued = false;
        m_abortPending = false;
        m_errorText.clear();
        m_stopping = false;
        m_expectedRenderers = 0;
        for (auto& e : m_filters)
            if (IsRenderer(e.filter.Get()))
                ++m_expectedRenderers;
    }
    // With a clock, the stream time is the media position: it starts where the sources were set
    // to start, stands still while paused and goes on from there.
    const bool clocked = bool(m_clock);
    if (clocked) {
        const REFERENCE_TIME now = ClockNow();
        // Example: running with a stream base of 10 s and a clock at 25 s gives a position of 15
        // s, and pausing stores 15 s. Running again with the clock at 40 s sets the base to 25 s,
        // so stream time resumes at 15 s.
        const REFERENCE_TIME position = m_state == State_Stopped ? m_startPosition
            : m_state == State_Running                           ? now - m_streamBase
                                                                 : m_pausedPosition;
        if (target == State_Paused)
            m_pausedPosition = position;
        else
            m_streamBase = now - position;
    }
    for (auto& filter : DownstreamFirst()) {
        // The clock is passed at every change. CBaseFilter returns early when the clock is
        // unchanged.
        filter->SetSyncSource(m_clock.Get());
        HRESULT hr;
        if (target == State_Running) {
            hr = filter->Run(m_streamBase);
        } else if (clocked && !IsRenderer(filter.Get())) {
            // A paused preview holds its renderers still, each on the sample at the position;
            // the filters before them go on delivering until the renderers take no more, so the
            // picture at the position is there at once, also after a seek.
            hr = filter->Run(m_streamBase);
        } else {
            if (ComPtr<IPresenter> presenter; clocked && SUCCEEDED(filter.As(&presenter)))
                presenter->SetPausedPosition(m_pausedPosition);
            hr = filter->Pause();
        }
        if (FAILED(hr)) {
            // One failing filter stops the whole graph, including the filters already changed, and
            // leaves it Stopped.
            StopNow();
            return hr;
        }
    }
    m_state = target;
    bool queued = false;
    {
        std::lock_guard lock(m_eventLock);
        // With no renderers, completion is queued as soon as the state change ends, and only once
        // per run.
        if (m_expectedRenderers == 0 && !m_completeQueued) {
            m_completeQueued = true;
            Queue(EC_COMPLETE, S_OK, 0);
            queued = true;
        }
    }
    // The owner is called after the event lock is released.
    if (queued)
        NotifyOwner();
    return S_OK;
}

HRESULT CFilterGraph::Run()
{
    return ChangeState(State_Running);
}

HRESULT CFilterGraph::Run(REFERENCE_TIME)
{
    return ChangeState(State_Running);
}

HRESULT CFilterGraph::Pause()
{
    return ChangeState(State_Paused);
}

HRESULT CFilterGraph::StopNow()
{
    {
        std::lock_guard lock(m_eventLock);
        // m_stopping is set under the lock, so Post drops whatever filters report during the stop.
        m_stopping = true;
    }
    for (auto& filter : DownstreamFirst())
        filter->Stop();
    m_state = State_Stopped;
    std::lock_guard lock(m_eventLock);
    m_stopping = false;
    // Clearing the pending abort keeps StopIfAborted from stopping the graph again.
    m_abortPending = false;
    return S_OK;
}

void CFilterGraph::StopIfAborted()
{
    bool abort;
    {
        std::lock_guard lock(m_eventLock);
        abort = m_abortPending;
    }
    if (abort)
        StopNow();
}

HRESULT CFilterGraph::Stop()
{
    return StopNow();
}

HRESULT CFilterGraph::StopWhenReady()
{
    // Paused first: a renderer takes its first picture and holds it; what reached the writers
    // stays written. Then everything stops.
    if (m_state != State_Paused) {
        HRESULT hr = ChangeState(State_Paused);
        if (FAILED(hr))
            return hr;
    }
    FILTER_STATE settled;
    // The graph stops after this wait whether or not the filters settled within the time-out.
    GetState(kSettleTimeoutMs, &settled);
    return StopNow();
}

HRESULT CFilterGraph::GetState(long msTimeout, FILTER_STATE* state)
{
    if (!state)
        return E_POINTER;
    HRESULT result = S_OK;
    if (m_state != State_Stopped) {
        // A filter still on its way into the state (a renderer waiting for its first picture)
        // answers VFW_S_STATE_INTERMEDIATE; it gets what is left of the time-out.
        using Clock = std::chrono::steady_clock;
        // A negative time-out counts as zero. The deadline is shared: with 2000 ms, if the first
        // filter takes 1500 ms, the rest get 500 ms between them.
        const auto deadline = Clock::now() + std::chrono::milliseconds(std::max(msTimeout, 0L));
        for (auto& e : m_filters) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            FILTER_STATE filterState;
            if (e.filter->GetState(uint32_t(std::max<long long>(left, 0)), &filterState) == VFW_S_STATE_INTERMEDIATE)
                result = VFW_S_STATE_INTERMEDIATE;
        }
    }
    // The abort check comes after the wait, so a caller polling GetState sees Stopped once an
    // error was posted.
    StopIfAborted();
    *state = m_state;
    // A stopped graph answers S_OK even if a filter reported an intermediate state.
    return m_state == State_Stopped ? S_OK : result;
}

HRESULT CFilterGraph::GetState(uint32_t msTimeout, FILTER_STATE* state)
{
    return GetState(long(msTimeout), state);
}

void CFilterGraph::Queue(long code, intptr_t param1, intptr_t param2)
{
    // Callers hold m_eventLock. Waiters in GetEvent and WaitForCompletion recheck their conditions
    // when woken.
    m_events.push_back({ code, param1, param2 });
    m_eventReady.notify_all();
}

void CFilterGraph::NotifyOwner()
{
    // Outside the event lock: the callback may post to a thread that is asking for events.
    std::lock_guard lock(m_notifyLock);
    if (m_notify)
        m_notify();
}

HRESULT CFilterGraph::SetNotifyCallback(std::function<void()> callback)
{
    std::lock_guard lock(m_notifyLock);
    m_notify = std::move(callback);
    return S_OK;
}

HRESULT CFilterGraph::Notify(long code, intptr_t param1, intptr_t param2)
{
    return Post(code, param1, param2, std::string());
}

HRESULT CFilterGraph::NotifyError(HRESULT hr, IBaseFilter* filter, const std::string& detail)
{
    return Post(EC_ERRORABORT, hr, reinterpret_cast<intptr_t>(filter), detail);
}

HRESULT CFilterGraph::GetErrorText(std::string* text)
{
    if (!text)
        return E_POINTER;
    std::lock_guard lock(m_eventLock);
    *text = m_errorText;
    return text->empty() ? S_FALSE : S_OK;
}

HRESULT CFilterGraph::Post(long code, intptr_t param1, intptr_t param2, const std::string& detail)
{
    size_t queued;
    {
        std::lock_guard lock(m_eventLock);
        if (m_stopping)
            return S_FALSE; // what filters report while being stopped is a consequence of the stop
        queued = m_events.size();
        switch (code) {
        case EC_COMPLETE:
            // A set of renderer pointers, so a renderer that ends twice counts once. With two
            // renderers expected, two reports from the same one queue nothing.
            m_completedRenderers.insert(param2);
            if (!m_completeQueued && m_completedRenderers.size() >= m_expectedRenderers) {
                m_completeQueued = true;
                Queue(EC_COMPLETE, S_OK, 0);
            }
            break;
        case EC_ERRORABORT:
            // Only the first error of a run is queued and its detail kept. The queued event
            // carries 0 in place of the filter pointer.
            if (!m_abortPending) {
                m_abortPending = true;
                m_errorText = detail;
                Queue(EC_ERRORABORT, param1, 0);
            }
            break;
        default:
            Queue(code, param1, param2);
        }
        // queued becomes a flag that is true only if this call added an event, so a repeated
        // completion or a second error does not wake the owner.
        queued = m_events.size() > queued;
    }
    if (queued)
        NotifyOwner();
    return S_OK;
}

HRESULT CFilterGraph::GetEvent(long* code, intptr_t* param1, intptr_t* param2, long msTimeout)
{
    if (!code || !param1 || !param2)
        return E_POINTER;
    std::unique_lock lock(m_eventLock);
    auto ready = [&] { return !m_events.empty(); };
    // A negative time-out waits with no limit. When the time-out passes with no event, E_ABORT is
    // returned.
    if (msTimeout < 0)
        m_eventReady.wait(lock, ready);
    else if (!m_eventReady.wait_for(lock, std::chrono::milliseconds(msTimeout), ready))
        return E_ABORT;
    Event e = m_events.front();
    m_events.pop_front();
    *code = e.code;
    *param1 = e.param1;
    *param2 = e.param2;
    return S_OK;
}

HRESULT CFilterGraph::FreeEventParams(long, intptr_t, intptr_t)
{
    return S_OK; // event parameters are plain values
}

HRESULT CFilterGraph::WaitForCompletion(long msTimeout, long* code)
{
    if (!code)
        return E_POINTER;
    std::unique_lock lock(m_eventLock);
    auto ending = [&] {
        return std::any_of(m_events.begin(), m_events.end(), [](const Event& e) {
            return e.code == EC_COMPLETE || e.code == EC_ERRORABORT || e.code == EC_USERABORT;
        });
    };
    if (msTimeout < 0)
        m_eventReady.wait(lock, ending);
    else if (!m_eventReady.wait_for(lock, std::chrono::milliseconds(msTimeout), ending))
        return E_ABORT;
    // Only the first ending event is taken out. The events around it stay in order for GetEvent.
    for (auto it = m_events.begin(); it != m_events.end(); ++it) {
        if (it->code == EC_COMPLETE || it->code == EC_ERRORABORT || it->code == EC_USERABORT) {
            *code = it->code;
            m_events.erase(it);
            break;
        }
    }
    return S_OK;
}

std::vector<ComPtr<IMediaSeeking>> CFilterGraph::SeekingPins() const
{
    std::vector<ComPtr<IMediaSeeking>> result;
    for (auto& e : m_filters) {
        for (auto& pin : PinsOf(e.filter.Get(), PINDIR_OUTPUT)) {
            ComPtr<IMediaSeeking> seeking;
            if (SUCCEEDED(pin.As(&seeking)))
                result.push_back(seeking);
        }
    }
    return result;
}

HRESULT CFilterGraph::GetCapabilities(uint32_t* capabilities)
{
    if (!capabilities)
        return E_POINTER;
    *capabilities = 0;
    auto pins = SeekingPins();
    if (pins.empty())
        return E_NOINTERFACE;
    // A bit is set only if every seeking pin that answers has it. A pin whose GetCapabilities
    // fails is skipped rather than clearing all bits.
    uint32_t all = ~0u;
    for (auto& s : pins) {
        uint32_t c = 0;
        if (SUCCEEDED(s->GetCapabilities(&c)))
            all &= c;
    }
    *capabilities = all;
    return S_OK;
}

HRESULT CFilterGraph::CheckCapabilities(uint32_t* capabilities)
{
    if (!capabilities)
        return E_POINTER;
    uint32_t have = 0;
    HRESULT hr = GetCapabilities(&have);
    return FAILED(hr) ? hr : CheckSeekingCapabilities(have, capabilities);
}

HRESULT CFilterGraph::GetDuration(REFERENCE_TIME* duration)
{
    if (!duration)
        return E_POINTER;
    HRESULT result = E_NOINTERFACE;
    // The longest duration of any stream is returned. E_NOINTERFACE means no pin answered, and the
    // duration is then 0.
    REFERENCE_TIME longest = 0;
    for (auto& s : SeekingPins()) {
        REFERENCE_TIME d = 0;
        if (SUCCEEDED(s->GetDuration(&d))) {
            longest = std::max(longest, d);
            result = S_OK;
        }
    }
    *duration = longest;
    return result;
}

HRESULT CFilterGraph::GetStopPosition(REFERENCE_TIME* stop)
{
    if (!stop)
        return E_POINTER;
    // The first pin that answers gives the stop position.
    for (auto& s : SeekingPins())
        if (SUCCEEDED(s->GetStopPosition(stop)))
            return S_OK;
    return E_NOINTERFACE;
}

HRESULT CFilterGraph::GetCurrentPosition(REFERENCE_TIME* current)
{
    if (!current)
        return E_POINTER;
    if (m_clock) {
        // Where the presentation stands, which the sources are ahead of by what is queued.
        REFERENCE_TIME position = StreamPosition();
        REFERENCE_TIME duration = 0;
        // The stream position is clamped to between 0 and the duration, so a clock that runs past
        // the end never reports more than the duration.
        if (GetDuration(&duration) == S_OK && duration > 0)
            position = std::min(position, duration);
        *current = std::max<REFERENCE_TIME>(position, 0);
        return S_OK;
    }
    // The slowest stream tells how far the conversion has come.
    HRESULT result = E_NOINTERFACE;
    // Without a clock, the smallest position any pin reports is returned, and 0 if none answers.
    REFERENCE_TIME least = INT64_MAX;
    for (auto& s : SeekingPins()) {
        REFERENCE_TIME c = 0;
        if (SUCCEEDED(s->GetCurrentPosition(&c))) {
            least = std::min(least, c);
            result = S_OK;
        }
    }
    *current = SUCCEEDED(result) ? least : 0;
    return result;
}

REFERENCE_TIME CFilterGraph::ClockNow() const
{
    REFERENCE_TIME now = 0;
    // When the clock's GetTime fails, the time reads as 0.
    if (m_clock && FAILED(m_clock->GetTime(&now)))
        now = 0;
    return now;
}

REFERENCE_TIME CFilterGraph::StreamPosition() const
{
    switch (m_state) {
    case State_Stopped:
        return m_startPosition;
    case State_Paused:
        return m_pausedPosition;
    case State_Running:
        return ClockNow() - m_streamBase;
    }
    return 0;
}

void CFilterGraph::MoveStreamTime(REFERENCE_TIME position)
{
    // While stopped, only the start position changes; ChangeState reads it when the graph leaves
    // Stopped.
    if (m_state == State_Stopped) {
        m_startPosition = position;
        return;
    }
    // Without a clock there is no stream time to move.
    if (!m_clock)
        return;
    {
        // The presentation starts over: the renderers tell their ends again.
        std::lock_guard lock(m_eventLock);
        m_completedRenderers.clear();
        // With no renderers, the completion queued at start stands, and no other completion is
        // queued.
        m_completeQueued = m_expectedRenderers == 0;
    }
    // The renderers first: what is still on its way from before the seek is then late (dropped)
    // or early (held until the flush that follows takes it away).
    if (m_state == State_Paused) {
        m_pausedPosition = position;
    } else {
        m_streamBase = ClockNow() - position;
    }
    for (auto& e : m_filters) {
        if (!IsRenderer(e.filter.Get()))
            continue;
        if (m_state == State_Paused) {
            if (ComPtr<IPresenter> presenter; SUCCEEDED(e.filter.As(&presenter)))
                presenter->SetPausedPosition(position);
        } else {
            // Running renderers are given Run again with the new base, which is how they learn the
            // new stream time.
            e.filter->Run(m_streamBase);
        }
    }
}

HRESULT CFilterGraph::SetPositions(REFERENCE_TIME* current, uint32_t currentFlags, REFERENCE_TIME* stop, uint32_t stopFlags)
{
    const uint32_t startHow = currentFlags & AM_SEEKING_PositioningBitsMask;
    // Only absolute and relative moves change stream time. A relative move adds to the current
    // position, and a negative result becomes 0: at 12 s, a move of -20 s gives 0.
    if (current && (startHow == AM_SEEKING_AbsolutePositioning || startHow == AM_SEEKING_RelativePositioning)) {
        const REFERENCE_TIME base = startHow == AM_SEEKING_RelativePositioning ? StreamPosition() : 0;
        MoveStreamTime(std::max<REFERENCE_TIME>(base + *current, 0));
    }
    HRESULT result = E_NOINTERFACE;
    for (auto& s : SeekingPins()) {
        // Each pin gets its own copies, so one pin changing the values does not change what the
        // next pin receives.
        REFERENCE_TIME c = current ? *current : 0, t = stop ? *stop : 0;
        HRESULT hr = s->SetPositions(current ? &c : nullptr, currentFlags, stop ? &t : nullptr, stopFlags);
        if (SUCCEEDED(hr))
            result = S_OK;
    }
    return result;
}

HRESULT CFilterGraph::GetPositions(REFERENCE_TIME* current, REFERENCE_TIME* stop)
{
    return GetSeekingPositions(*this, current, stop);
}

HRESULT CFilterGraph::GetClassID(CLSID* clsid)
{
    if (!clsid)
        return E_POINTER;
    *clsid = CLSID_FilterGraph;
    return S_OK;
}

HRESULT CFilterGraph::SetSyncSource(IReferenceClock* clock)
{
    // Filters get the new clock at the next ChangeState, which passes m_clock to each of them.
    m_clock = clock;
    return S_OK;
}

HRESULT CFilterGraph::GetSyncSource(IReferenceClock** clock)
{
    if (!clock)
        return E_POINTER;
    return m_clock.CopyTo(clock);
}

} // namespace vidlume

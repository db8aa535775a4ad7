#pragma once
// The graph manager (CLSID_FilterGraph): holds the filters of one conversion, connects them -
// directly or through decoders, parsers and converters from the class registry - runs and stops
// them, and turns what the filters report into events for its owner.
//
// Control (Run, Stop, GetState, GetEvent ...) belongs to the thread that owns the graph. Filters
// report through IMediaEventSink from their streaming threads. When a filter reports an error
// (EC_ERRORABORT) the graph stops itself at the next control call of its owner, so a failed
// conversion never keeps running and its threads are joined.
//
// Without a clock (SetSyncSource(nullptr), what conversions use, and the default) samples flow as
// fast as the filters allow. With one (a preview) the graph keeps the stream time - the media
// position - for its renderers: it starts at the position the sources were set to, runs with the
// clock, stands still while paused, and a seek (SetPositions while paused or running) moves it to
// the new position. Pausing such a graph pauses only its renderers, which hold the sample at the
// position; GetCurrentPosition then answers the stream time. GetState asks the filters first
// and then stops an aborted graph, so an owner that reads the events after the state sees every
// event that led to a stop.

#include "platform/com/CComObject.h"
#include "platform/graph/FilterAuthoring.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <set>
#include <vector>

namespace vidlume {

class CFilterGraph final : public CComObject<IGraphBuilder, IMediaControl, IMediaEvent, IMediaEventSink, IMediaSeeking, IMediaFilter> {
public:
    CFilterGraph();
    ~CFilterGraph() override;

    // Registers CLSID_FilterGraph with the class registry.
    static void Register();

    // IFilterGraph / IGraphBuilder
    HRESULT AddFilter(IBaseFilter* filter, const std::string& name) override;
    HRESULT RemoveFilter(IBaseFilter* filter) override;
    HRESULT EnumFilters(IEnumFilters** filters) override;
    HRESULT FindFilterByName(const std::string& name, IBaseFilter** filter) override;
    HRESULT ConnectDirect(IPin* out, IPin* in, const CMediaType* type) override;
    HRESULT Disconnect(IPin* pin) override;
    HRESULT Connect(IPin* out, IPin* in) override;
    HRESULT AddSourceFilter(const std::string& path, const std::string& name, IBaseFilter** filter) override;

    // IMediaControl (Stop and Pause also serve IMediaFilter)
    HRESULT Run() override;
    HRESULT Pause() override;
    HRESULT Stop() override;
    HRESULT StopWhenReady() override;
    HRESULT GetState(long msTimeout, FILTER_STATE* state) override;

    // IMediaEvent
    HRESULT GetEvent(long* code, intptr_t* param1, intptr_t* param2, long msTimeout) override;
    HRESULT FreeEventParams(long code, intptr_t param1, intptr_t param2) override;
    HRESULT WaitForCompletion(long msTimeout, long* code) override;
    HRESULT SetNotifyCallback(std::function<void()> callback) override;
    HRESULT GetErrorText(std::string* text) override;

    // IMediaEventSink
    HRESULT Notify(long code, intptr_t param1, intptr_t param2) override;
    HRESULT NotifyError(HRESULT hr, IBaseFilter* filter, const std::string& detail) override;

    // IMediaSeeking: answered by the pins of the graph that can seek.
    HRESULT GetCapabilities(uint32_t* capabilities) override;
    HRESULT CheckCapabilities(uint32_t* capabilities) override;
    HRESULT GetDuration(REFERENCE_TIME* duration) override;
    HRESULT GetStopPosition(REFERENCE_TIME* stop) override;
    HRESULT GetCurrentPosition(REFERENCE_TIME* current) override;
    HRESULT SetPositions(REFERENCE_TIME* current, uint32_t currentFlags, REFERENCE_TIME* stop, uint32_t stopFlags) override;
    HRESULT GetPositions(REFERENCE_TIME* current, REFERENCE_TIME* stop) override;

    // IMediaFilter
    HRESULT GetClassID(CLSID* clsid) override;
    HRESULT Run(REFERENCE_TIME start) override;
    HRESULT GetState(uint32_t msTimeout, FILTER_STATE* state) override;
    HRESULT SetSyncSource(IReferenceClock* clock) override;
    HRESULT GetSyncSource(IReferenceClock** clock) override;

private:
    struct Event {
        long code;
        intptr_t param1;
        intptr_t param2;
    };

    HRESULT ChangeState(FILTER_STATE target);
    REFERENCE_TIME ClockNow() const;
    // The stream time: the media position of the presentation with a clock.
    REFERENCE_TIME StreamPosition() const;
    // A seek: the stream time goes on from the position.
    void MoveStreamTime(REFERENCE_TIME position);
    HRESULT StopNow();
    void StopIfAborted();
    bool Contains(IBaseFilter* filter) const;
    bool OwnsPin(IPin* pin) const;
    HRESULT ConnectThrough(IPin* out, IPin* in, int depth, std::set<CLSID>& tried);
    std::vector<CLSID> CandidatesFor(IPin* out) const;
    std::vector<ComPtr<IBaseFilter>> DownstreamFirst() const;
    std::vector<ComPtr<IMediaSeeking>> SeekingPins() const;
    // Under m_eventLock; NotifyOwner afterwards, without it.
    void Queue(long code, intptr_t param1, intptr_t param2);
    void NotifyOwner();
    HRESULT Post(long code, intptr_t param1, intptr_t param2, const std::string& detail);

    struct Entry {
        ComPtr<IBaseFilter> filter;
        std::string name;
    };
    std::vector<Entry> m_filters;
    FILTER_STATE m_state = State_Stopped;
    ComPtr<IReferenceClock> m_clock;
    REFERENCE_TIME m_startPosition = 0;  // where the next run starts (the last start set)
    REFERENCE_TIME m_streamBase = 0;     // clock time at stream time 0 while running
    REFERENCE_TIME m_pausedPosition = 0; // stream time while paused
    int m_nameCounter = 0;

    std::mutex m_eventLock;
    std::condition_variable m_eventReady;
    std::deque<Event> m_events;
    std::set<intptr_t> m_completedRenderers;
    size_t m_expectedRenderers = 0;
    bool m_completeQueued = false;
    bool m_abortPending = false;
    std::string m_errorText; // of the EC_ERRORABORT queued
    bool m_stopping = false;

    std::mutex m_notifyLock; // held while the callback runs, so replacing it waits for that
    std::function<void()> m_notify;
};

} // namespace vidlume

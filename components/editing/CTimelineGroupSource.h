#pragma once
// Base of the render engine's group sources: a filter with one output pin (CTimelineGroupPin)
// that delivers one group of a timeline over the render range, from a start position to the
// range's length, on a streaming thread of its own, and then the end of stream.
//
// The thread starts when the graph leaves the stopped state and is joined in Stop. A start
// position set while stopped applies to the next run; set while paused or running (a preview's
// seek) it flushes downstream - which frees a streaming thread held by a renderer - joins the
// thread, ends the flush and starts the thread again from the position, so the sample playing
// at the position comes next. Positions are clamped to [0, length]; the first sample after a
// start is a discontinuity.
//
// A concrete source implements Stream and calls JoinThread in its destructor (the thread runs
// its Stream).

#include "platform/graph/CBaseFilter.h"
#include "platform/graph/EditingInterfaces.h"

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace vidlume {

class CTimelineGroupPin;

class CTimelineGroupSource : public CBaseFilter {
public:
    REFERENCE_TIME Length() const { return m_length; }
    CTimelineGroupPin* Output() const { return m_output; }
    // Where the streaming thread has come: the stop of the last sample delivered (the start
    // position before the first).
    REFERENCE_TIME CurrentPosition() const { return m_current.load(); }
    // For the pin's seeking; on the thread that controls the graph.
    HRESULT SetStart(REFERENCE_TIME position);

protected:
    // types: what the output pin offers, best first.
    CTimelineGroupSource(const CLSID& clsid, std::string pinId, std::vector<CMediaType> types, REFERENCE_TIME length);

    // On the streaming thread: delivers the group from the position (which lies in
    // [0, length)) to the end through DeliverSample. True when it reached the end; false when it
    // stopped because DeliverSample answered other than Ok or Stopping() became true, or after
    // reporting a failure (ReportError).
    virtual bool Stream(REFERENCE_TIME from) = 0;

    // Delivers downstream and keeps the position; Flushing once the thread is asked to end.
    FlowStatus DeliverSample(CMediaSample& sample);
    bool Stopping() const { return m_stopping.load(); }

    HRESULT OnStart() override;
    void OnStop() override;
    void JoinThread();

private:
    HRESULT StartThread();
    void StreamingThread() noexcept;

    CTimelineGroupPin* m_output;
    const REFERENCE_TIME m_length;
    std::mutex m_controlLock; // start, stop and seeks
    REFERENCE_TIME m_start = 0;
    std::atomic<REFERENCE_TIME> m_current { 0 };
    std::atomic<bool> m_stopping { false };
    bool m_firstSample = true; // of the streaming thread
    std::thread m_thread;
};

} // namespace vidlume

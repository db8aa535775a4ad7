#pragma once
// Base of the renderers: one input pin "In", samples presented at their time on the graph's clock.
//
// With a clock, a sample is presented when the stream time (the clock's time less the run's start)
// reaches its start; one whose time has passed entirely is dropped, an early one waits. While the
// filter is paused it cues: the first sample that plays at the paused position is presented and
// held, and Pause is complete (GetState answers VFW_S_STATE_INTERMEDIATE until then, or until the
// end of the stream). Every wait ends at once on Stop, a flush, or a change of state; none holds
// a lock that Stop or a flush takes. Without a clock samples are presented as they come.
//
// The end of the stream is passed on (EC_COMPLETE) once the stream time reaches the end of the
// last sample, so a preview completes when its last picture and sound have played.

#include "platform/graph/CBaseFilter.h"
#include "platform/graph/CBaseInputPin.h"

#include <condition_variable>
#include <mutex>

namespace vidlume {

class CBaseRenderer : public CBaseFilter, public IPresenter {
public:
    VIDLUME_UNKNOWN_VIA(CBaseFilter)

    HRESULT Stop() override;
    HRESULT Pause() override;
    HRESULT Run(REFERENCE_TIME start) override;
    HRESULT GetState(uint32_t msTimeout, FILTER_STATE* state) override;
    HRESULT SetSyncSource(IReferenceClock* clock) override;
    // IPresenter
    void SetPausedPosition(REFERENCE_TIME streamTime) override;

    CBaseInputPin* InputPin() const { return m_input; }

protected:
    explicit CBaseRenderer(const CLSID& clsid);

    HRESULT QueryOtherInterface(REFIID iid, void** ppv) override;

    virtual HRESULT CheckInputType(const CMediaType& type) = 0;
    // The input connected with the type / went away.
    virtual HRESULT OnConnected(const CMediaType& type) = 0;
    virtual void OnDisconnected() { }
    // On the streaming thread, before the sample waits for its time: whatever can be done ahead
    // (converting a picture). Error after ReportError; Ok with *skip to drop the sample.
    virtual FlowStatus Prepare(const CMediaSample& sample, bool* skip) = 0;
    // The prepared sample's time has come (or it is cued): present it. No lock of ours is held.
    virtual FlowStatus Present(const CMediaSample& sample) = 0;
    // How long a sample lasts when it does not say (its stop time is missing).
    virtual REFERENCE_TIME NominalDuration(const CMediaSample& sample) const = 0;
    // How far ahead of its time a sample may be presented (a sound device's buffer).
    virtual REFERENCE_TIME Lead() const { return 0; }
    // In EndFlush, with no Receive running: drop what was held for the samples before the flush.
    virtual void OnFlushed() { }
    // The clock's time now in stream time; false without a clock.
    bool StreamTime(REFERENCE_TIME* now);

private:
    class CInput;
    FlowStatus Receive(const CMediaSample& sample);
    FlowStatus WaitForEnd();
    void BeginFlush();
    void EndFlush();
    void Wake();
    // Under m_lock, leaving the stopped state.
    void ResetIfStopped();
    // Under m_lock: ends a wait for the sample.
    bool Interrupted() const;
    bool StreamTimeLocked(REFERENCE_TIME* now) const;

    CBaseInputPin* m_input;
    mutable std::mutex m_lock;
    std::condition_variable m_wake;
    IReferenceClock* m_clock = nullptr; // held by m_clockReference unless it is this filter
    ComPtr<IReferenceClock> m_clockReference;
    REFERENCE_TIME m_streamBase = 0;
    REFERENCE_TIME m_pausedPosition = 0;
    REFERENCE_TIME m_lastEnd = kNoTime; // end of the last sample taken since the start or a flush
    bool m_cued = false;                // paused: a sample is presented (or the stream ended)
    bool m_presented = false;           // a sample was presented since the start or a flush
    bool m_stopping = false;
    bool m_flushing = false;
};

} // namespace vidlume

#include "CBaseRenderer.h"

#include <algorithm>
#include <chrono>

namespace vidlume {

namespace {

    // A clock other than the system's (the sound device's, a test's) need not keep pace with
    // the time a wait is given: waits for a time are cut into slices and the clock read again.
    constexpr REFERENCE_TIME kWaitSlice = kUnitsPerSecond / 100;

} // namespace

class CBaseRenderer::CInput final : public CBaseInputPin {
public:
    explicit CInput(CBaseRenderer* filter) : CBaseInputPin(filter, "In"), m_owner(filter) { }

    void BeginFlush() override
    {
        CBaseInputPin::BeginFlush();
        m_owner->BeginFlush();
    }

protected:
    HRESULT CheckMediaType(const CMediaType& type) override { return m_owner->CheckInputType(type); }
    HRESULT CompleteConnect(IPin* peer) override
    {
        HRESULT hr = CBaseInputPin::CompleteConnect(peer);
        return SUCCEEDED(hr) ? m_owner->OnConnected(CurrentMediaType()) : hr;
    }
    void BreakConnect() override
    {
        m_owner->OnDisconnected();
        CBaseInputPin::BreakConnect();
    }
    FlowStatus OnReceive(const CMediaSample& sample) override { return m_owner->Receive(sample); }
    FlowStatus OnEndOfStream() override { return m_owner->WaitForEnd(); }
    void OnFlush() override { m_owner->EndFlush(); }

private:
    CBaseRenderer* m_owner;
};

CBaseRenderer::CBaseRenderer(const CLSID& clsid) : CBaseFilter(clsid)
{
    m_input = static_cast<CBaseInputPin*>(AddPin(std::make_unique<CInput>(this)));
}

HRESULT CBaseRenderer::QueryOtherInterface(REFIID iid, void** ppv)
{
    if (iid == IPresenter::kIid)
        return GetInterface<IPresenter>(this, ppv);
    return CBaseFilter::QueryOtherInterface(iid, ppv);
}

void CBaseRenderer::Wake()
{
    m_wake.notify_all();
}

HRESULT CBaseRenderer::Stop()
{
    {
        std::lock_guard lock(m_lock);
        m_stopping = true;
    }
    Wake();
    HRESULT hr = CBaseFilter::Stop();
    std::lock_guard lock(m_lock);
    m_stopping = false;
    m_flushing = false;
    m_cued = false;
    m_presented = false;
    m_lastEnd = kNoTime;
    return hr;
}

HRESULT CBaseRenderer::Pause()
{
    HRESULT hr;
    {
        std::lock_guard lock(m_lock);
        ResetIfStopped();
        // Paused from running, the picture on show stays the one at the position.
        if (State() == State_Running && m_presented)
            m_cued = true;
        hr = CBaseFilter::Pause();
    }
    Wake();
    return hr;
}

HRESULT CBaseRenderer::Run(REFERENCE_TIME start)
{
    HRESULT hr;
    {
        std::lock_guard lock(m_lock);
        ResetIfStopped();
        m_streamBase = start;
        hr = CBaseFilter::Run(start);
    }
    Wake();
    return hr;
}

void CBaseRenderer::ResetIfStopped()
{
    // A flush that began while the graph stopped may never have ended here (the filters before
    // us end it no more once they stop): a start begins clean, as the pins do.
    if (!IsStopped())
        return;
    m_flushing = false;
    m_cued = false;
    m_presented = false;
    m_lastEnd = kNoTime;
}

HRESULT CBaseRenderer::SetSyncSource(IReferenceClock* clock)
{
    {
        std::lock_guard lock(m_lock);
        if (m_clock != clock) {
            // The sound renderer is the graph's clock itself: no reference to ourselves.
            m_clockReference = clock && !IsSameObject(clock, static_cast<IBaseFilter*>(this)) ? ComPtr<IReferenceClock>(clock) : nullptr;
            m_clock = clock;
        }
    }
    return CBaseFilter::SetSyncSource(clock);
}

void CBaseRenderer::SetPausedPosition(REFERENCE_TIME streamTime)
{
    {
        std::lock_guard lock(m_lock);
        // A new position while paused needs its own picture; the flush of the seek follows.
        if (State() == State_Paused && streamTime != m_pausedPosition)
            m_cued = false;
        m_pausedPosition = streamTime;
    }
    Wake();
}

HRESULT CBaseRenderer::GetState(uint32_t msTimeout, FILTER_STATE* state)
{
    if (!state)
        return E_POINTER;
    std::unique_lock lock(m_lock);
    auto settled = [&] { return State() != State_Paused || !m_clock || m_cued || !m_input->IsConnected(); };
    m_wake.wait_for(lock, std::chrono::milliseconds(msTimeout), settled);
    *state = State();
    return settled() ? S_OK : VFW_S_STATE_INTERMEDIATE;
}

bool CBaseRenderer::StreamTimeLocked(REFERENCE_TIME* now) const
{
    REFERENCE_TIME clockTime = 0;
    if (!m_clock || FAILED(m_clock->GetTime(&clockTime)))
        return false;
    *now = clockTime - m_streamBase;
    return true;
}

bool CBaseRenderer::StreamTime(REFERENCE_TIME* now)
{
    std::lock_guard lock(m_lock);
    if (State() == State_Paused && m_clock) {
        *now = m_pausedPosition;
        return true;
    }
    return State() == State_Running && StreamTimeLocked(now);
}

bool CBaseRenderer::Interrupted() const
{
    return m_stopping || m_flushing || m_input->IsFlushing() || IsStopped();
}

FlowStatus CBaseRenderer::Receive(const CMediaSample& sample)
{
    const REFERENCE_TIME start = sample.start;
    REFERENCE_TIME end = kNoTime;
    if (start != kNoTime)
        end = sample.stop != kNoTime && sample.stop > start ? sample.stop : start + NominalDuration(sample);
    {
        std::lock_guard lock(m_lock);
        if (end != kNoTime)
            m_lastEnd = m_lastEnd == kNoTime ? end : std::max(m_lastEnd, end);
        // Not worth preparing: a sample leading up to the paused position, or one already late
        // (a seek's way from the key frame to the position, mostly).
        REFERENCE_TIME now = 0;
        if (m_clock && start != kNoTime && end > start) {
            if (State() == State_Paused && !m_cued && end <= m_pausedPosition)
                return FlowStatus::Ok;
            if (State() == State_Running && StreamTimeLocked(&now) && end <= now)
                return FlowStatus::Ok;
        }
    }
    bool skip = false;
    FlowStatus status = Prepare(sample, &skip);
    if (status != FlowStatus::Ok || skip)
        return status;

    std::unique_lock lock(m_lock);
    bool presented = false;
    auto present = [&]() -> FlowStatus {
        lock.unlock();
        FlowStatus s = Present(sample);
        lock.lock();
        presented = true;
        m_presented = true;
        return s;
    };
    for (;;) {
        if (Interrupted())
            return FlowStatus::Flushing;
        if (!m_clock) {
            // As fast as the samples come; a paused filter still takes one and holds it.
            if (State() == State_Paused && m_cued) {
                m_wake.wait(lock);
                continue;
            }
            if (!presented && (status = present()) != FlowStatus::Ok)
                return status;
            if (State() == State_Paused) {
                m_cued = true;
                Wake();
                continue;
            }
            return FlowStatus::Ok;
        }
        if (State() == State_Paused) {
            if (m_cued) {
                // Held until the run; a seek or a stop ends the wait.
                m_wake.wait(lock);
                continue;
            }
            // The position moved while this one was held: the stream goes on to the new one,
            // which the source's flush brings.
            if (presented)
                return FlowStatus::Ok;
            // What lies before the position only leads up to it.
            if (end != kNoTime && end <= m_pausedPosition && end > start)
                return FlowStatus::Ok;
            // Shown at the old position and far past the new one: a sample from before the seek.
            if (m_presented && start != kNoTime && start > m_pausedPosition + (end - start))
                return FlowStatus::Ok;
            if ((status = present()) != FlowStatus::Ok)
                return status;
            m_cued = true;
            Wake();
            continue;
        }
        // Running.
        if (presented)
            return FlowStatus::Ok;
        REFERENCE_TIME now = 0;
        if (start == kNoTime || !StreamTimeLocked(&now))
            return present();
        if (end <= now)
            return FlowStatus::Ok; // late: its time has passed
        const REFERENCE_TIME wait = start - Lead() - now;
        if (wait <= 0)
            return present();
        m_wake.wait_for(lock, std::chrono::microseconds(std::min(wait, kWaitSlice) / 10));
    }
}

FlowStatus CBaseRenderer::WaitForEnd()
{
    std::unique_lock lock(m_lock);
    bool held = false;
    for (;;) {
        if (Interrupted())
            return FlowStatus::Flushing;
        if (!m_clock)
            return FlowStatus::Ok;
        if (State() == State_Paused) {
            // A seek moved the position: the stream is to start over from there, so the thread
            // that delivers it must not stay here.
            if (held && !m_cued)
                return FlowStatus::Flushing;
            // Nothing more will come to show: the pause is complete; the end is told when the
            // stream has played to it.
            m_cued = true;
            held = true;
            Wake();
            m_wake.wait(lock);
            continue;
        }
        REFERENCE_TIME now = 0;
        if (m_lastEnd == kNoTime || !StreamTimeLocked(&now) || now >= m_lastEnd)
            return FlowStatus::Ok;
        m_wake.wait_for(lock, std::chrono::microseconds(std::min(m_lastEnd - now, kWaitSlice) / 10));
    }
}

void CBaseRenderer::BeginFlush()
{
    {
        std::lock_guard lock(m_lock);
        m_flushing = true;
    }
    Wake();
}

void CBaseRenderer::EndFlush()
{

    OnFlushed();
    {
        std::lock_guard lock(m_lock);
        m_flushing = false;
        m_cued = false;
        m_presented = false;
        m_lastEnd = kNoTime;
    }
    Wake();
}

} // namespace vidlume

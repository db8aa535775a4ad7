/*
 * Runs the group's Stream on a thread of its own, with starts, stops and seeks under
 * m_controlLock. StartThread resets the stop and discontinuity flags before the thread reads
 * m_start. DeliverSample passes samples on and moves m_current, and JoinThread raises m_stopping
 * so DeliverSample answers Flushing and Stream returns.
 */
#include "CTimelineGroupSource.h"

#include "CTimelineGroupPin.h"

#include <algorithm>
#include <system_error>

namespace vidlume {

CTimelineGroupSource::CTimelineGroupSource(const CLSID& clsid, std::string pinId, std::vector<CMediaType> types, REFERENCE_TIME length)
    : CBaseFilter(clsid), m_length(std::max<REFERENCE_TIME>(length, 0))
{
    m_output = static_cast<CTimelineGroupPin*>(AddPin(std::make_unique<CTimelineGroupPin>(this, std::move(pinId), std::move(types))));
}

HRESULT CTimelineGroupSource::SetStart(REFERENCE_TIME position)
{
    // A position of -5 becomes 0; one past the length becomes the length, and the next run then
    // delivers only the end of stream.
    position = std::clamp<REFERENCE_TIME>(position, 0, m_length);
    std::lock_guard lock(m_controlLock);
    if (IsStopped() || !m_output->IsConnected()) {
        m_start = position;
        m_current.store(position);
        return S_OK;
    }
    // The thread may be held downstream (a renderer waiting for a sample's time, a full queue):
    // the flush lets it go, and nothing it delivered before the seek survives the flush.
    m_output->DeliverBeginFlush();
    JoinThread();
    m_output->DeliverEndFlush();
    m_start = position;
    m_current.store(position);
    return StartThread();
}

HRESULT CTimelineGroupSource::OnStart()
{
    std::lock_guard lock(m_controlLock);
    if (!m_output->IsConnected())
        return S_OK;
    return StartThread();
}

void CTimelineGroupSource::OnStop()
{
    std::lock_guard lock(m_controlLock);
    JoinThread();
}

HRESULT CTimelineGroupSource::StartThread()
{
    m_stopping.store(false);
    m_firstSample = true;
    try {
        m_thread = std::thread(&CTimelineGroupSource::StreamingThread, this);
    } catch (const std::system_error&) {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

void CTimelineGroupSource::JoinThread()
{
    m_stopping.store(true);
    if (m_thread.joinable())
        m_thread.join();
}

FlowStatus CTimelineGroupSource::DeliverSample(CMediaSample& sample)
{
    if (m_stopping.load())
        return FlowStatus::Flushing;
    // True for the first sample after a start, false afterwards.
    sample.discontinuity = std::exchange(m_firstSample, false);
    const FlowStatus status = m_output->Deliver(sample);
    if (status == FlowStatus::Ok && sample.stop != kNoTime)
        m_current.store(sample.stop);
    return status;
}

void CTimelineGroupSource::StreamingThread() noexcept
{
    try {
        const REFERENCE_TIME from = m_start;
        // When Stream returns false no end of stream follows; the thread was stopped or has
        // reported a failure.
        if (from < m_length && !Stream(from))
            return;
        if (!m_stopping.load()) {
            m_current.store(m_length);
            m_output->DeliverEndOfStream();
        }
    } catch (const std::bad_alloc&) {
        ReportError(E_OUTOFMEMORY);
    } catch (...) {
        ReportError(E_UNEXPECTED);
    }
}

} // namespace vidlume

/*
 * Implements the queue element: the input pin hands each sample to Push, which takes its own
 * reference and waits under m_lock for room, and the thread started in OnStart pops items in order
 * and delivers them on the output pin outside the lock. Producers, the streaming thread and
 * flushes share m_items, m_bytes, m_delivering and m_downstream through m_lock, and every change
 * is announced with notify_all on m_changed, which wakes both producers waiting for room and the
 * thread waiting for items. OnStop sets m_quit, joins the thread and drops what is left; the
 * destructor calls it too.
 */
#include "CQueueFilter.h"

#include "platform/com/CClassRegistry.h"
#include "platform/graph/CBaseInputPin.h"
#include "platform/graph/CBaseOutputPin.h"

extern "C" {
#include <libavcodec/packet.h>
#include <libavutil/frame.h>
}

namespace vidlume {

namespace {
    // A sample of our own: the producer may reuse its packet or frame once Receive returns.
    bool TakeReference(const CMediaSample& in, CMediaSample* out, size_t* bytes)
    {
        *bytes = 0;
        // The cost counted against m_maxBytes is the payload size for a packet and the sum of the
        // buffer sizes for a frame; a sample with neither leaves out as it was, costs 0 bytes and
        // still gets the timing and flags.
        if (const AVPacket* packet = in.Packet()) {
            AVPacket* copy = av_packet_alloc();
            if (!copy || av_packet_ref(copy, packet) < 0) {
                av_packet_free(&copy);
                return false;
            }
            *bytes = size_t(std::max(copy->size, 0));
            *out = CMediaSample::FromPacket(copy);
        } else if (const AVFrame* frame = in.Frame()) {
            AVFrame* copy = av_frame_alloc();
            if (!copy || av_frame_ref(copy, frame) < 0) {
                av_frame_free(&copy);
                return false;
            }
            // A frame costs every buffer it references; for example, a 1920x1080 4:2:0 frame with
            // three plane buffers costs about 2 MB plus twice 0.5 MB, about 3 MB.
            for (AVBufferRef* buffer : copy->buf)
                if (buffer)
                    *bytes += buffer->size;
            *out = CMediaSample::FromFrame(copy);
        }
        out->start = in.start;
        out->stop = in.stop;
        out->syncPoint = in.syncPoint;
        out->discontinuity = in.discontinuity;
        return true;
    }
} // namespace

class CQueueFilter::CInput final : public CBaseInputPin {
public:
    explicit CInput(CQueueFilter* filter) : CBaseInputPin(filter, "In"), m_owner(filter) { }

    void BeginFlush() override
    {
        CBaseInputPin::BeginFlush();
        // The pin marks the flush first, so a Push woken by the emptied queue sees IsFlushing and
        // returns Flushing.
        m_owner->BeginFlush();
    }
    void WaitForIdle() override
    {
        // A Receive waiting for room must see that the filter stops.
        m_owner->WakeWaiters();
        CBaseInputPin::WaitForIdle();
    }

protected:
    HRESULT CheckMediaType(const CMediaType&) override { return S_OK; }
    FlowStatus OnReceive(const CMediaSample& sample) override { return m_owner->Push(sample); }
    FlowStatus OnEndOfStream() override { return m_owner->PushEndOfStream(); }
    void OnFlush() override { m_owner->EndFlush(); }

private:
    CQueueFilter* m_owner;
};

class CQueueFilter::COutput final : public CBaseOutputPin {
public:
    COutput(CQueueFilter* filter, CBasePin* input) : CBaseOutputPin(filter, "Out"), m_input(input) { }

protected:
    HRESULT CheckMediaType(const CMediaType& type) override
    {
        // The output accepts only the exact type of the input connection, so the queue never
        // converts anything.
        return m_input->IsConnected() && type == m_input->CurrentMediaType() ? S_OK : S_FALSE;
    }
    HRESULT GetMediaType(int index, CMediaType* type) override
    {
        if (index != 0 || !m_input->IsConnected())
            return S_FALSE;
        *type = m_input->CurrentMediaType();
        return S_OK;
    }

private:
    CBasePin* m_input;
};

CQueueFilter::CQueueFilter(size_t maxSamples, size_t maxBytes)
    : CBaseFilter(CLSID_Queue)
    , m_maxSamples(std::max<size_t>(maxSamples, 1))
    , m_maxBytes(maxBytes)
{
    m_input = static_cast<CInput*>(AddPin(std::make_unique<CInput>(this)));
    m_output = static_cast<CBaseOutputPin*>(AddPin(std::make_unique<COutput>(this, m_input)));
}

CQueueFilter::~CQueueFilter()
{
    OnStop();
}

void CQueueFilter::Register()
{
    CClassRegistry::Instance().Register({ CLSID_Queue, "Queue", {}, 0, CClassRegistry::FactoryOf<CQueueFilter>() });
}

HRESULT CQueueFilter::OnStart()
{
    std::lock_guard lock(m_lock);
    m_items.clear();
    m_bytes = 0;
    // Clears what a previous run left, for example a downstream error that would otherwise refuse
    // the first sample; m_quit must be false before the thread starts or it returns at once.
    m_quit = false;
    m_delivering = false;
    m_downstream = FlowStatus::Ok;
    m_thread = std::thread([this] { Stream(); });
    return S_OK;
}

void CQueueFilter::OnStop()
{
    {
        std::lock_guard lock(m_lock);
        // Set under the lock so a waiter cannot test its predicate and then miss the notify.
        m_quit = true;
    }
    m_changed.notify_all();
    // Not joinable when OnStart never ran or when the destructor calls this after an earlier
    // OnStop.
    if (m_thread.joinable())
        m_thread.join();
    std::lock_guard lock(m_lock);
    m_items.clear();
    m_bytes = 0;
}

void CQueueFilter::WakeWaiters()
{
    // Taking the lock orders this after a waiter's check of the flushing flag.
    { std::lock_guard lock(m_lock); }
    m_changed.notify_all();
}

FlowStatus CQueueFilter::Push(const CMediaSample& sample)
{
    Item item;
    if (!TakeReference(sample, &item.sample, &item.bytes)) {
        ReportError(E_OUTOFMEMORY);
        return FlowStatus::Error;
    }
    std::unique_lock lock(m_lock);
    // A sample larger than the byte bound still passes once the queue is empty.
    m_changed.wait(lock, [&] {
        // For example, with a limit of 8 samples and 12 MB and 3 items holding 10 MB, a 3 MB frame
        // waits until m_bytes falls to 9 MB or less.
        return m_quit || m_input->IsFlushing() || m_downstream != FlowStatus::Ok
            || (m_items.size() < m_maxSamples && (m_items.empty() || m_bytes + item.bytes <= m_maxBytes));
    });
    // Stop and flush are tested before the downstream status, so a stopping filter answers
    // Flushing; the reference taken above is released with item.
    if (m_quit || m_input->IsFlushing())
        return FlowStatus::Flushing;
    if (m_downstream != FlowStatus::Ok)
        return m_downstream;
    m_bytes += item.bytes;
    m_items.push_back(std::move(item));
    lock.unlock();
    m_changed.notify_all();
    return FlowStatus::Ok;
}

FlowStatus CQueueFilter::PushEndOfStream()
{
    {
        std::lock_guard lock(m_lock);
        // The end of stream does not wait for room: it is appended whatever the count and byte
        // bounds.
        if (m_quit)
            return FlowStatus::Flushing;
        if (m_downstream != FlowStatus::Ok)
            return m_downstream;
        Item item;
        item.endOfStream = true;
        m_items.push_back(std::move(item));
    }
    m_changed.notify_all();
    return FlowStatus::Ok;
}

void CQueueFilter::BeginFlush()
{
    {
        std::lock_guard lock(m_lock);
        m_items.clear();
        m_bytes = 0;
    }
    m_changed.notify_all();
    m_output->DeliverBeginFlush();
}

void CQueueFilter::EndFlush()
{
    {
        // Nothing from before the flush may reach downstream after its EndFlush.
        std::unique_lock lock(m_lock);
        // A delivery already popped may still be running; waiting for it keeps pre-flush samples
        // from arriving after DeliverEndFlush, and m_quit ends the wait when the filter stops.
        m_changed.wait(lock, [&] { return !m_delivering || m_quit; });
        m_items.clear();
        m_bytes = 0;
        // Cleared so that upstream may send again after the seek even if downstream had refused
        // before.
        m_downstream = FlowStatus::Ok;
    }
    m_output->DeliverEndFlush();
}

void CQueueFilter::Stream()
{
    std::unique_lock lock(m_lock);
    for (;;) {
        m_changed.wait(lock, [&] { return m_quit || !m_items.empty(); });
        if (m_quit)
            return;
        Item item = std::move(m_items.front());
        m_items.pop_front();
        // The bytes are released before delivery, so producers can refill while this thread
        // delivers outside the lock.
        m_bytes -= item.bytes;
        m_delivering = true;
        lock.unlock();
        m_changed.notify_all();
        const FlowStatus status = item.endOfStream ? m_output->DeliverEndOfStream() : m_output->Deliver(item.sample);
        // Drops the sample's reference before the lock is taken again.
        item = Item();
        lock.lock();
        m_delivering = false;
        // Flushing is not kept, since downstream takes samples again after its EndFlush; any other
        // refusal, such as downstream's end of stream, is stored and returned by the next Push or
        // PushEndOfStream.
        if (status != FlowStatus::Ok && status != FlowStatus::Flushing) {
            // Downstream wants nothing more: upstream hears it at its next Receive.
            m_downstream = status;
            m_items.clear();
            m_bytes = 0;
        }
        m_changed.notify_all();
    }
}

} // namespace vidlume

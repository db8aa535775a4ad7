#pragma once
// The queue element (CLSID_Queue): a thread boundary in a chain. What arrives on "In" is stored
// and delivered on "Out" by the queue's own streaming thread, so the filters before it (a
// parser and a decoder) and the ones after it (scaler, encoder, multiplexer) work at the same
// time instead of taking turns on one thread.
//
// Bounded by count and by bytes: Receive blocks while the queue is full, and returns at once
// (Flushing) when the filter stops or a flush begins. The end of stream travels in band after
// the last sample. A flush drops what is queued and passes downstream; EndFlush returns only
// when the queue's thread no longer delivers anything from before the flush. When downstream
// refuses a sample (an error, or end of stream), the queue drops what it holds and the next
// Receive answers upstream with that status.
//
// Pins: "In" takes any type; "Out" offers exactly the type "In" was connected with.

#include "platform/graph/CBaseFilter.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace vidlume {

class CBaseOutputPin;

class CQueueFilter final : public CBaseFilter {
public:
    static constexpr size_t kDefaultMaxSamples = 8;
    static constexpr size_t kDefaultMaxBytes = 12u << 20;

    explicit CQueueFilter(size_t maxSamples = kDefaultMaxSamples, size_t maxBytes = kDefaultMaxBytes);
    ~CQueueFilter() override;

    // Registers CLSID_Queue with the class registry.
    static void Register();

protected:
    HRESULT OnStart() override;
    void OnStop() override;

private:
    class CInput;
    class COutput;
    struct Item {
        CMediaSample sample;
        size_t bytes = 0;
        bool endOfStream = false;
    };

    FlowStatus Push(const CMediaSample& sample);
    FlowStatus PushEndOfStream();
    void BeginFlush();
    void EndFlush();
    void WakeWaiters();
    void Stream();

    const size_t m_maxSamples;
    const size_t m_maxBytes;
    CInput* m_input;
    CBaseOutputPin* m_output;

    std::mutex m_lock;
    std::condition_variable m_changed; // an item came or went, a delivery ended, or a stop or flush began
    std::deque<Item> m_items;
    size_t m_bytes = 0;
    bool m_quit = false;
    bool m_delivering = false;
    FlowStatus m_downstream = FlowStatus::Ok;
    std::thread m_thread;
};

} // namespace vidlume

#pragma once
// Scripted filters that drive a graph step by step in tests: a source thread that delivers
// numbered samples, a pass-through that can be told to fail, a renderer that records what it got
// and can be held inside a call. Waits are on a condition variable with a bound, never spins.

#include "platform/com/CClassRegistry.h"
#include "platform/graph/CBaseFilter.h"
#include "platform/graph/CBaseInputPin.h"
#include "platform/graph/CBaseOutputPin.h"
#include "platform/graph/CFilterGraph.h"
#include "platform/graph/CTransformFilter.h"

extern "C" {
#include <libavcodec/packet.h>
}

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vidlume::test {

constexpr Guid kTypeA = MakeGuid("0000000A-0000-0000-0000-0000000000AA");
constexpr Guid kTypeB = MakeGuid("0000000B-0000-0000-0000-0000000000BB");
constexpr Guid kTypeC = MakeGuid("0000000C-0000-0000-0000-0000000000CC");
constexpr Guid kTestMajor = MakeGuid("00000001-0000-0000-0000-000000000001");

inline CMediaType TypeOf(const Guid& sub)
{
    CMediaType mt(kTestMajor, sub);
    mt.formattype = FORMAT_None;
    return mt;
}

// Something changed in a scripted filter; tests wait for the state they expect, at most 10 s.
class CSignal {
public:
    void Notify()
    {
        { std::lock_guard lock(m_lock); }
        m_changed.notify_all();
    }
    bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(10))
    {
        std::unique_lock lock(m_lock);
        return m_changed.wait_for(lock, limit, done);
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
};

// Delivers `count` samples (or without end, for count < 0) from its own thread.
class CScriptedSource final : public CBaseFilter {
public:
    CScriptedSource(int count, Guid type, CSignal* signal = nullptr)
        : CBaseFilter(MakeGuid("5C000000-0000-0000-0000-000000000001")), m_count(count), m_signal(signal)
    {
        m_out = static_cast<COut*>(AddPin(std::make_unique<COut>(this, type)));
    }
    ~CScriptedSource() override { OnStop(); }
    IPin* Out() { return m_out; }
    CBaseOutputPin* OutPin() { return m_out; }
    std::atomic<int> delivered { 0 };
    std::atomic<bool> threadEnded { false };
    // Bytes of data each packet carries (set before the graph runs); none by default.
    int payload = 0;

protected:
    HRESULT OnStart() override
    {
        threadEnded = false;
        m_thread = std::thread([this] { Stream(); });
        return S_OK;
    }
    void OnStop() override
    {
        if (m_thread.joinable())
            m_thread.join();
    }

private:
    class COut final : public CBaseOutputPin {
    public:
        COut(CBaseFilter* f, Guid type) : CBaseOutputPin(f, "Out"), m_type(type) { }
        HRESULT CheckMediaType(const CMediaType& mt) override { return mt.subtype == m_type ? S_OK : S_FALSE; }
        HRESULT GetMediaType(int i, CMediaType* mt) override
        {
            if (i > 0)
                return S_FALSE;
            *mt = TypeOf(m_type);
            return S_OK;
        }
        Guid m_type;
    };

    void Changed()
    {
        if (m_signal)
            m_signal->Notify();
    }
    void Stream()
    {
        for (int i = 0; m_count < 0 || i < m_count; ++i) {
            AVPacket* p = av_packet_alloc();
            if (payload > 0)
                av_new_packet(p, payload);
            p->pts = i;
            p->size = payload > 0 ? payload : 0;
            CMediaSample s = CMediaSample::FromPacket(p);
            s.start = i;
            if (m_out->Deliver(s) != FlowStatus::Ok) {
                threadEnded = true;
                Changed();
                return;
            }
            ++delivered;
            Changed();
        }
        m_out->DeliverEndOfStream();
        threadEnded = true;
        Changed();
    }

    int m_count;
    CSignal* m_signal;
    COut* m_out;
    std::thread m_thread;
};

// Records the start times it receives; a renderer. It can be held inside OnReceive or inside
// OnAllInputsEnded until Unhold, and it can cue: while paused, GetState answers
// VFW_S_STATE_INTERMEDIATE until a sample came.
class CRecordingSink final : public CBaseFilter {
public:
    enum class Hold { Nowhere, InReceive, InAllInputsEnded };

    explicit CRecordingSink(Guid accepted, CSignal* signal = nullptr)
        : CBaseFilter(MakeGuid("5C000000-0000-0000-0000-000000000002")), m_signal(signal)
    {
        m_in = static_cast<CIn*>(AddPin(std::make_unique<CIn>(this, accepted)));
    }
    IPin* In() { return m_in; }
    CBaseInputPin* InPin() { return m_in; }

    std::vector<REFERENCE_TIME> Received()
    {
        std::lock_guard lock(m_lock);
        return m_received;
    }
    size_t ReceivedCount()
    {
        std::lock_guard lock(m_lock);
        return m_received.size();
    }
    void ClearReceived()
    {
        std::lock_guard lock(m_lock);
        m_received.clear();
    }
    void SetHold(Hold hold) { m_hold = hold; }
    void SetCueing(bool cueing) { m_cueing = cueing; }
    void Unhold()
    {
        {
            std::lock_guard lock(m_lock);
            m_released = true;
        }
        m_changed.notify_all();
    }

    std::atomic<bool> held { false };      // a call is being held now
    std::atomic<bool> stopped { false };   // OnStop ran
    std::atomic<int> endedCount { 0 };     // OnAllInputsEnded calls
    std::atomic<int> flushes { 0 };        // EndFlush calls that reached the sink

    HRESULT GetState(uint32_t msTimeout, FILTER_STATE* state) override
    {
        *state = State();
        if (!m_cueing || State() != State_Paused)
            return S_OK;
        std::unique_lock lock(m_lock);
        return m_changed.wait_for(lock, std::chrono::milliseconds(msTimeout), [&] { return !m_received.empty(); })
            ? S_OK
            : VFW_S_STATE_INTERMEDIATE;
    }
    void OnAllInputsEnded() override
    {
        ++endedCount;
        if (m_hold == Hold::InAllInputsEnded)
            Wait();
        CBaseFilter::OnAllInputsEnded();
    }

protected:
    void OnStop() override { stopped = true; }

private:
    class CIn final : public CBaseInputPin {
    public:
        CIn(CRecordingSink* f, Guid accepted) : CBaseInputPin(f, "In"), m_sink(f), m_accepted(accepted) { }
        HRESULT CheckMediaType(const CMediaType& mt) override { return mt.subtype == m_accepted ? S_OK : S_FALSE; }
        FlowStatus OnReceive(const CMediaSample& s) override
        {
            {
                std::lock_guard lock(m_sink->m_lock);
                m_sink->m_received.push_back(s.start);
            }
            m_sink->m_changed.notify_all();
            if (m_sink->m_signal)
                m_sink->m_signal->Notify();
            if (m_sink->m_hold == Hold::InReceive)
                m_sink->Wait();
            return FlowStatus::Ok;
        }
        void OnFlush() override { ++m_sink->flushes; }
        CRecordingSink* m_sink;
        Guid m_accepted;
    };

    void Wait()
    {
        held = true;
        if (m_signal)
            m_signal->Notify();
        std::unique_lock lock(m_lock);
        m_changed.wait(lock, [&] { return m_released; });
        held = false;
    }

    CIn* m_in;
    CSignal* m_signal;
    std::atomic<Hold> m_hold { Hold::Nowhere };
    std::atomic<bool> m_cueing { false };
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<REFERENCE_TIME> m_received;
    bool m_released = false;
};

// Passes samples on, turning type `from` into `to`; fails at sample `failAt` when set, or when
// its state is asked (failOnStateQuery: an error that arrives between two looks of its owner),
// with failText as the words of its error.
class CPassThrough final : public CTransformFilter {
public:
    CPassThrough(Guid from, Guid to, int failAt = -1)
        : CTransformFilter(MakeGuid("5C000000-0000-0000-0000-000000000003")), m_from(from), m_to(to), m_failAt(failAt)
    {
    }
    std::atomic<int> flushes { 0 };
    std::atomic<bool> failOnStateQuery { false };
    std::string failText; // set before the graph runs

    HRESULT GetState(uint32_t msTimeout, FILTER_STATE* state) override
    {
        if (failOnStateQuery.exchange(false))
            ReportError(E_UNEXPECTED, failText);
        return CTransformFilter::GetState(msTimeout, state);
    }

protected:
    HRESULT CheckInputType(const CMediaType& mt) override { return mt.subtype == m_from ? S_OK : S_FALSE; }
    HRESULT GetOutputType(int i, CMediaType* mt) override
    {
        if (i > 0)
            return S_FALSE;
        *mt = TypeOf(m_to);
        return S_OK;
    }
    FlowStatus Transform(const CMediaSample& s) override
    {
        if (m_seen++ == m_failAt) {
            ReportError(E_UNEXPECTED, failText);
            return FlowStatus::Error;
        }
        return Deliver(s);
    }
    void OnFlush() override { ++flushes; }

private:
    Guid m_from, m_to;
    int m_failAt;
    int m_seen = 0;
};

inline ComPtr<IGraphBuilder> NewGraph()
{
    CFilterGraph::Register();
    ComPtr<IGraphBuilder> graph;
    CoCreateInstance(CLSID_FilterGraph, &graph);
    return graph;
}

template <class I>
ComPtr<I> As(const ComPtr<IGraphBuilder>& graph)
{
    ComPtr<I> out;
    graph.As(&out);
    return out;
}

inline IPin* PinOf(IBaseFilter* f, const char* id)
{
    IPin* pin = nullptr;
    f->FindPin(id, &pin);
    if (pin)
        pin->Release(); // the filter keeps it alive
    return pin;
}

} // namespace vidlume::test

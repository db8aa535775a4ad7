// The queue element between scripted filters: order and completion across its thread, a flush
// that frees a producer waiting for room, and a downstream failure reaching the producer.

#include "platform/graph/CQueueFilter.h"
#include "tests/platform/graph/ScriptedFilters.h"

#include <gtest/gtest.h>

using namespace vidlume;
using namespace vidlume::test;

namespace {

struct Chain {
    ComPtr<IGraphBuilder> graph = NewGraph();
    ComPtr<CScriptedSource> source;
    ComPtr<CQueueFilter> queue;
    std::vector<ComPtr<IBaseFilter>> after; // filters behind the queue, the last one a sink

    Chain(int count, size_t maxSamples, CSignal* signal, std::vector<ComPtr<IBaseFilter>> rest, size_t maxBytes = CQueueFilter::kDefaultMaxBytes)
        : source(MakeComObject<CScriptedSource>(count, kTypeA, signal))
        , queue(MakeComObject<CQueueFilter>(maxSamples, maxBytes))
        , after(std::move(rest))
    {
        graph->AddFilter(source.Get(), "Source");
        graph->AddFilter(queue.Get(), "Queue");
        EXPECT_EQ(graph->ConnectDirect(source->Out(), PinOf(queue.Get(), "In"), nullptr), S_OK);
        IPin* out = PinOf(queue.Get(), "Out");
        for (auto& f : after) {
            graph->AddFilter(f.Get(), "");
            EXPECT_EQ(graph->ConnectDirect(out, PinOf(f.Get(), "In"), nullptr), S_OK);
            out = PinOf(f.Get(), "Out");
        }
    }
    ~Chain() { As<IMediaControl>(graph)->Stop(); }
};

} // namespace

TEST(QueueTest, DeliversEverythingInOrderAndCompletes)
{
    const struct {
        const char* what;
        int count;
        size_t maxSamples;
        size_t maxBytes;
        int payload;
    } cases[] = {
        { "bounded by count", 500, 4, CQueueFilter::kDefaultMaxBytes, 0 },
        { "bounded by bytes, two samples fit", 200, 8, 10'000, 4096 },
        // A picture larger than the whole bound (a 4096 x 2304 frame, say) still passes once
        // the queue is empty; otherwise the chain would wait for room for ever.
        { "each sample beyond the byte bound", 50, 8, 1000, 4096 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto sink = MakeComObject<CRecordingSink>(kTypeA);
        Chain chain(c.count, c.maxSamples, nullptr, { ComPtr<IBaseFilter>(sink.Get()) }, c.maxBytes);
        chain.source->payload = c.payload;
        ASSERT_EQ(As<IMediaControl>(chain.graph)->Run(), S_OK);
        long code = 0;
        ASSERT_EQ(As<IMediaEvent>(chain.graph)->WaitForCompletion(10000, &code), S_OK);
        EXPECT_EQ(code, EC_COMPLETE) << "the end of stream passes the queue after the last sample";
        const auto received = sink->Received();
        ASSERT_EQ(received.size(), size_t(c.count));
        for (size_t i = 0; i < received.size(); ++i)
            ASSERT_EQ(received[i], REFERENCE_TIME(i));
    }

    // Stopped in the middle of an endless stream, the queue's and the source's threads end.
    auto endlessSink = MakeComObject<CRecordingSink>(kTypeA);
    CSignal signal;
    Chain endless(-1, 2, &signal, { ComPtr<IBaseFilter>(endlessSink.Get()) });
    ASSERT_EQ(As<IMediaControl>(endless.graph)->Run(), S_OK);
    ASSERT_TRUE(signal.WaitFor([&] { return endless.source->delivered.load() >= 100; }));
    ASSERT_EQ(As<IMediaControl>(endless.graph)->Stop(), S_OK);
    EXPECT_TRUE(endless.source->threadEnded.load());
}

TEST(QueueTest, AFlushFreesAProducerWaitingForRoom)
{
    CSignal signal;
    auto sink = MakeComObject<CRecordingSink>(kTypeA, &signal);
    sink->SetHold(CRecordingSink::Hold::InReceive);
    Chain chain(-1, 2, &signal, { ComPtr<IBaseFilter>(sink.Get()) });
    ASSERT_EQ(As<IMediaControl>(chain.graph)->Run(), S_OK);
    // One sample held in the sink, two queued: the source waits for room.
    ASSERT_TRUE(signal.WaitFor([&] { return sink->held.load() && chain.source->delivered.load() >= 3; }));
    chain.source->OutPin()->DeliverBeginFlush();
    EXPECT_TRUE(signal.WaitFor([&] { return chain.source->threadEnded.load(); })) << "the waiting Receive answers Flushing";
    EXPECT_TRUE(sink->InPin()->IsFlushing()) << "the flush went downstream";
    sink->Unhold();
    chain.source->OutPin()->DeliverEndFlush();
    EXPECT_EQ(sink->ReceivedCount(), 1u) << "what was queued before the flush is dropped";
    EXPECT_EQ(sink->flushes.load(), 1);
}

TEST(QueueTest, ADownstreamFailureStopsTheProducer)
{
    CSignal signal;
    auto failing = MakeComObject<CPassThrough>(kTypeA, kTypeA, 5);
    auto sink = MakeComObject<CRecordingSink>(kTypeA);
    Chain chain(-1, 4, &signal, { ComPtr<IBaseFilter>(failing.Get()), ComPtr<IBaseFilter>(sink.Get()) });
    ASSERT_EQ(As<IMediaControl>(chain.graph)->Run(), S_OK);
    // Nobody stops the graph here: only the queue telling the source can end its thread.
    EXPECT_TRUE(signal.WaitFor([&] { return chain.source->threadEnded.load(); }));
    long code = 0;
    intptr_t p1, p2;
    ASSERT_EQ(As<IMediaEvent>(chain.graph)->GetEvent(&code, &p1, &p2, 0), S_OK);
    EXPECT_EQ(code, EC_ERRORABORT);
    EXPECT_EQ(sink->ReceivedCount(), 5u);
}

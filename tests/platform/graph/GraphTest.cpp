// The graph manager driven with scripted filters: a source thread that delivers numbered
// samples, a pass-through that can be told to fail, a renderer that records what it got.

#include "platform/com/CClassRegistry.h"
#include "platform/graph/CFilterGraph.h"
#include "tests/platform/graph/ScriptedFilters.h"

#include <gtest/gtest.h>

using namespace vidlume;
using namespace vidlume::test;


TEST(GraphTest, RunsToCompletionAndDeliversInOrder)
{
    auto graph = NewGraph();
    // Fifty samples; after completion each value the sink recorded is compared with its index, 0
    // to 49, to prove order and that none were lost.
    auto source = MakeComObject<CScriptedSource>(50, kTypeA);
    // Takes type A in and offers type B out, so the sink, built for type B, can only connect
    // behind it.
    auto middle = MakeComObject<CPassThrough>(kTypeA, kTypeB);
    auto sink = MakeComObject<CRecordingSink>(kTypeB);
    ASSERT_EQ(graph->AddFilter(source.Get(), "Source"), S_OK);
    ASSERT_EQ(graph->AddFilter(middle.Get(), ""), S_OK);
    ASSERT_EQ(graph->AddFilter(sink.Get(), "Sink"), S_OK);
    ASSERT_EQ(graph->ConnectDirect(source->Out(), PinOf(middle.Get(), "In"), nullptr), S_OK);
    // Joining two output pins is refused, and the failed attempt must leave the middle's output
    // free, or the connection on the next line would fail.
    EXPECT_EQ(graph->ConnectDirect(PinOf(middle.Get(), "Out"), PinOf(source.Get(), "Out"), nullptr), VFW_E_INVALID_DIRECTION);
    ASSERT_EQ(graph->ConnectDirect(PinOf(middle.Get(), "Out"), sink->In(), nullptr), S_OK);

    // The media type on the sink's side of the connection is the converted one, so the
    // pass-through offered its output type, not its input type.
    CMediaType mt;
    ASSERT_EQ(sink->In()->ConnectionMediaType(&mt), S_OK);
    EXPECT_EQ(mt.subtype, kTypeB);

    auto control = As<IMediaControl>(graph);
    auto events = As<IMediaEvent>(graph);
    ASSERT_EQ(control->Run(), S_OK);
    long code = 0;
    // A timeout of -1 waits without limit; completion comes once the 50 samples and the end of
    // stream have reached the sink.
    ASSERT_EQ(events->WaitForCompletion(-1, &code), S_OK);
    EXPECT_EQ(code, EC_COMPLETE);
    ASSERT_EQ(control->Stop(), S_OK);
    const auto received = sink->Received();
    ASSERT_EQ(received.size(), 50u);
    for (size_t i = 0; i < received.size(); ++i)
        EXPECT_EQ(received[i], REFERENCE_TIME(i));
    FILTER_STATE state;
    // Even with a wait of only 10 ms, GetState must already report the stopped state once Stop has
    // returned.
    EXPECT_EQ(control->GetState(10, &state), S_OK);
    EXPECT_EQ(state, State_Stopped);

    // A second run starts over.
    sink->ClearReceived();
    // The received list was cleared, so reaching 50 again shows that a second Run restarts the
    // source thread from its first sample.
    ASSERT_EQ(control->Run(), S_OK);
    ASSERT_EQ(events->WaitForCompletion(-1, &code), S_OK);
    EXPECT_EQ(code, EC_COMPLETE);
    control->Stop();
    EXPECT_EQ(sink->ReceivedCount(), 50u);
}

TEST(GraphTest, StopInTheMiddleJoinsTheStreamingThread)
{
    auto graph = NewGraph();
    CSignal signal;
    // A count of -1 makes the source endless, so only Stop can end its thread; the signal lets the
    // test wait for its progress.
    auto source = MakeComObject<CScriptedSource>(-1, kTypeA, &signal);
    auto sink = MakeComObject<CRecordingSink>(kTypeA);
    graph->AddFilter(source.Get(), "Source");
    graph->AddFilter(sink.Get(), "Sink");
    ASSERT_EQ(graph->ConnectDirect(source->Out(), sink->In(), nullptr), S_OK);
    auto control = As<IMediaControl>(graph);
    ASSERT_EQ(control->Run(), S_OK);
    // Waiting for 100 deliveries makes sure that Stop lands while samples are still flowing.
    ASSERT_TRUE(signal.WaitFor([&] { return source->delivered.load() >= 100; }));
    ASSERT_EQ(control->Stop(), S_OK);
    // This is read right after Stop returns: had Stop not joined the streaming thread first, the
    // flag could still be false here.
    EXPECT_TRUE(source->threadEnded.load()) << "Stop returned before the streaming thread ended";
    EXPECT_GE(sink->ReceivedCount(), 100u);
    FILTER_STATE state;
    control->GetState(0, &state);
    EXPECT_EQ(state, State_Stopped);
}

TEST(GraphTest, AFailingFilterStopsTheGraphWithAnErrorEvent)
{
    auto graph = NewGraph();
    auto source = MakeComObject<CScriptedSource>(-1, kTypeA);
    // The third argument makes the pass-through fail, and the test expects exactly 10 samples to
    // have reached the sink before that.
    auto middle = MakeComObject<CPassThrough>(kTypeA, kTypeA, 10);
    auto sink = MakeComObject<CRecordingSink>(kTypeA);
    graph->AddFilter(source.Get(), "Source");
    graph->AddFilter(middle.Get(), "Middle");
    graph->AddFilter(sink.Get(), "Sink");
    ASSERT_EQ(graph->ConnectDirect(source->Out(), PinOf(middle.Get(), "In"), nullptr), S_OK);
    ASSERT_EQ(graph->ConnectDirect(PinOf(middle.Get(), "Out"), sink->In(), nullptr), S_OK);
    auto control = As<IMediaControl>(graph);
    auto events = As<IMediaEvent>(graph);
    ASSERT_EQ(control->Run(), S_OK);
    long code = 0;
    intptr_t p1 = 0, p2 = 0;
    // Blocks until the first event; the failing HRESULT travels in the first parameter.
    ASSERT_EQ(events->GetEvent(&code, &p1, &p2, -1), S_OK);
    EXPECT_EQ(code, EC_ERRORABORT);
    EXPECT_EQ(HRESULT(p1), E_UNEXPECTED);
    FILTER_STATE state = State_Running;
    // The test never calls Stop in this test, so the stopped state can only come from the graph
    // reacting to the error.
    ASSERT_EQ(control->GetState(10, &state), S_OK);
    EXPECT_EQ(state, State_Stopped) << "the graph stops itself after an error";
    EXPECT_TRUE(source->threadEnded.load());
    EXPECT_EQ(sink->ReceivedCount(), 10u);
    // With a zero timeout, E_ABORT means the event queue is empty, so no EC_COMPLETE was queued
    // after the abort.
    EXPECT_EQ(events->GetEvent(&code, &p1, &p2, 0), E_ABORT) << "no completion follows an error";
    // Seeded with text so the check below proves that GetErrorText clears its output even when it
    // has no words to give.
    std::string text = "stale";
    EXPECT_EQ(events->GetErrorText(&text), S_FALSE) << "an error reported without words has none";
    EXPECT_EQ(text, "");
}

// The words the failing filter gave its error reach the graph's owner: those of the error that
// stopped the graph, not of one that followed; a new run starts without any.
TEST(GraphTest, TheWordsOfTheFirstErrorReachTheOwner)
{
    auto graph = NewGraph();
    // A finite source, so that the second run, with no failure expected, can end in EC_COMPLETE.
    auto source = MakeComObject<CScriptedSource>(30, kTypeA);
    auto first = MakeComObject<CPassThrough>(kTypeA, kTypeA, 10);
    auto later = MakeComObject<CPassThrough>(kTypeA, kTypeA);
    auto sink = MakeComObject<CRecordingSink>(kTypeA);
    first->failText = "No space left on device";
    later->failText = "Invalid argument";
    graph->AddFilter(source.Get(), "Source");
    graph->AddFilter(first.Get(), "First");
    graph->AddFilter(later.Get(), "Later");
    graph->AddFilter(sink.Get(), "Sink");
    ASSERT_EQ(graph->ConnectDirect(source->Out(), PinOf(first.Get(), "In"), nullptr), S_OK);
    ASSERT_EQ(graph->ConnectDirect(PinOf(first.Get(), "Out"), PinOf(later.Get(), "In"), nullptr), S_OK);
    ASSERT_EQ(graph->ConnectDirect(PinOf(later.Get(), "Out"), sink->In(), nullptr), S_OK);
    auto control = As<IMediaControl>(graph);
    auto events = As<IMediaEvent>(graph);

    ASSERT_EQ(control->Run(), S_OK);
    long code = 0;
    // WaitForCompletion also returns on an error abort, giving the abort code instead of
    // EC_COMPLETE.
    ASSERT_EQ(events->WaitForCompletion(10000, &code), S_OK);
    EXPECT_EQ(code, EC_ERRORABORT);
    // Set only after the first error has been reported, so the state query below raises a failure
    // that is later in time.
    later->failOnStateQuery = true; // a second error, after the first
    FILTER_STATE state = State_Running;
    ASSERT_EQ(control->GetState(10, &state), S_OK);
    ASSERT_EQ(state, State_Stopped);
    // The flag being cleared shows the second failure did fire, yet the stored text is still that
    // of the first error.
    EXPECT_FALSE(later->failOnStateQuery.load()) << "the second error was reported";
    std::string text;
    EXPECT_EQ(events->GetErrorText(&text), S_OK);
    EXPECT_EQ(text, "No space left on device");

    ASSERT_EQ(control->Run(), S_OK);
    ASSERT_EQ(events->WaitForCompletion(10000, &code), S_OK);
    EXPECT_EQ(code, EC_COMPLETE);
    control->Stop();
    EXPECT_EQ(events->GetErrorText(&text), S_FALSE);
    EXPECT_EQ(text, "");
    // A null output pointer is refused with E_POINTER.
    EXPECT_EQ(events->GetErrorText(nullptr), E_POINTER);
}

TEST(GraphTest, CompletionWaitsForEveryRenderer)
{
    auto graph = NewGraph();
    CSignal signal;
    auto shortSource = MakeComObject<CScriptedSource>(3, kTypeA, &signal);
    auto endless = MakeComObject<CScriptedSource>(-1, kTypeB);
    auto sinkA = MakeComObject<CRecordingSink>(kTypeA);
    auto sinkB = MakeComObject<CRecordingSink>(kTypeB);
    auto idle = MakeComObject<CRecordingSink>(kTypeC); // not connected: not waited for
    for (IBaseFilter* f : std::initializer_list<IBaseFilter*> { shortSource.Get(), endless.Get(), sinkA.Get(), sinkB.Get(), idle.Get() })
        graph->AddFilter(f, "");
    ASSERT_EQ(graph->ConnectDirect(shortSource->Out(), sinkA->In(), nullptr), S_OK);
    ASSERT_EQ(graph->ConnectDirect(endless->Out(), sinkB->In(), nullptr), S_OK);
    auto control = As<IMediaControl>(graph);
    auto events = As<IMediaEvent>(graph);
    ASSERT_EQ(control->Run(), S_OK);
    // Once the short source's thread has ended, its three samples and end of stream have been
    // delivered to sinkA.
    ASSERT_TRUE(signal.WaitFor([&] { return shortSource->threadEnded.load(); }));
    long code = 0;
    intptr_t p1, p2;
    // Zero timeout: E_ABORT shows that sinkA ending alone does not complete the graph while sinkB
    // keeps running.
    EXPECT_EQ(events->GetEvent(&code, &p1, &p2, 0), E_ABORT) << "one renderer is still running";
    control->Stop();
}

TEST(GraphTest, IntelligentConnectFindsAConverterAndRemovesFailedAttempts)
{
    // The registry is a process-wide singleton, so both classes are unregistered before the test
    // ends; otherwise other tests' Connect calls could pick them up.
    auto& registry = CClassRegistry::Instance();
    constexpr CLSID kGoodConverter = MakeGuid("5C000000-0000-0000-0000-0000000000A1");
    constexpr CLSID kDeadEnd = MakeGuid("5C000000-0000-0000-0000-0000000000A2");
    // Merit 0x100, accepting type A input; the factory builds an A-to-B pass-through and returns
    // the requested interface from it.
    registry.Register({ kGoodConverter, "A to B", { CATEGORY_Converters }, 0x100,
        [](REFIID iid, void** ppv) { return ComPtr<CPassThrough>(new CPassThrough(kTypeA, kTypeB))->QueryInterface(iid, ppv); },
        { { kTestMajor, kTypeA } } });
    // Tried first (higher merit), accepts the input but leads nowhere.
    registry.Register({ kDeadEnd, "A to C", { CATEGORY_Converters }, 0x800,
        [](REFIID iid, void** ppv) { return ComPtr<CPassThrough>(new CPassThrough(kTypeA, kTypeC))->QueryInterface(iid, ppv); },
        { { kTestMajor, kTypeA } } });

    auto graph = NewGraph();
    auto source = MakeComObject<CScriptedSource>(5, kTypeA);
    auto sink = MakeComObject<CRecordingSink>(kTypeB);
    graph->AddFilter(source.Get(), "Source");
    graph->AddFilter(sink.Get(), "Sink");
    // Unlike ConnectDirect, Connect may insert registered converters; the dead end is tried first,
    // must fail to reach the sink, and must then be removed.
    ASSERT_EQ(graph->Connect(source->Out(), sink->In()), S_OK);

    // Only three names are expected: the dead end was taken out again, and the converter was added
    // under its registered name.
    std::vector<std::string> names;
    ComPtr<IEnumFilters> e;
    graph->EnumFilters(e.ReleaseAndGetAddressOf());
    IBaseFilter* f = nullptr;
    // Each filter handed out by Next is released once its name has been read.
    while (e->Next(1, &f, nullptr) == S_OK) {
        FILTER_INFO info;
        f->QueryFilterInfo(&info);
        names.push_back(info.achName);
        f->Release();
    }
    EXPECT_EQ(names, (std::vector<std::string> { "Source", "Sink", "A to B" }));

    auto control = As<IMediaControl>(graph);
    auto events = As<IMediaEvent>(graph);
    ASSERT_EQ(control->Run(), S_OK);
    long code = 0;
    ASSERT_EQ(events->WaitForCompletion(-1, &code), S_OK);
    EXPECT_EQ(code, EC_COMPLETE);
    control->Stop();
    EXPECT_EQ(sink->ReceivedCount(), 5u);

    // Nothing converts A into C: the graph is left as it was.
    auto other = MakeComObject<CScriptedSource>(1, kTypeA);
    auto unreachable = MakeComObject<CRecordingSink>(kTypeC);
    // With the dead end gone, only the A-to-B converter is registered, so nothing in the registry
    // can produce type C.
    registry.Unregister(kDeadEnd);
    graph->AddFilter(other.Get(), "Other");
    graph->AddFilter(unreachable.Get(), "Unreachable");
    EXPECT_EQ(graph->Connect(other->Out(), unreachable->In()), VFW_E_CANNOT_CONNECT);
    IBaseFilter* leftover = nullptr;
    // A second converter would have been numbered, like "Sink 1" in the next test, so its absence
    // shows that the failed attempt was undone.
    EXPECT_EQ(graph->FindFilterByName("A to B 1", &leftover), VFW_E_NOT_FOUND);
    registry.Unregister(kGoodConverter);
}

TEST(GraphTest, FiltersComeAndGoCleanly)
{
    auto graph = NewGraph();
    auto source = MakeComObject<CScriptedSource>(1, kTypeA);
    auto sink = MakeComObject<CRecordingSink>(kTypeA);
    auto sink2 = MakeComObject<CRecordingSink>(kTypeA);
    EXPECT_EQ(graph->AddFilter(sink.Get(), "Sink"), S_OK);
    EXPECT_EQ(graph->AddFilter(sink2.Get(), "Sink"), S_FALSE) << "a taken name gets a number";
    // The same object is refused a second time, even under a new name.
    EXPECT_EQ(graph->AddFilter(sink.Get(), "Again"), VFW_E_DUPLICATE_NAME);
    graph->AddFilter(source.Get(), "Source");
    ComPtr<IBaseFilter> found;
    // The number is appended after a space, giving "Sink 1".
    ASSERT_EQ(graph->FindFilterByName("Sink 1", found.ReleaseAndGetAddressOf()), S_OK);
    EXPECT_TRUE(IsSameObject(found.Get(), sink2.Get()));

    ASSERT_EQ(graph->ConnectDirect(source->Out(), sink->In(), nullptr), S_OK);
    // An output pin holds one connection, so it cannot connect to a second input.
    EXPECT_EQ(graph->ConnectDirect(source->Out(), sink2->In(), nullptr), VFW_E_ALREADY_CONNECTED);
    ASSERT_EQ(graph->RemoveFilter(sink.Get()), S_OK);
    IPin* peer = nullptr;
    EXPECT_EQ(source->Out()->ConnectedTo(&peer), VFW_E_NOT_CONNECTED) << "removing a filter disconnects its peers";
    // A second removal finds nothing to remove.
    EXPECT_EQ(graph->RemoveFilter(sink.Get()), VFW_E_NOT_FOUND);

    auto outside = MakeComObject<CRecordingSink>(kTypeA);
    // Both ends must belong to the graph, and outside was never added.
    EXPECT_EQ(graph->ConnectDirect(source->Out(), outside->In(), nullptr), VFW_E_NOT_IN_GRAPH);
}

// Stop is a barrier: while a streaming thread is inside a filter's input - a Receive, or the end
// of stream with the filter's OnAllInputsEnded - Stop neither returns nor lets OnStop run.
TEST(GraphTest, StopWaitsForAStreamingThreadInsideTheFilter)
{
    for (auto hold : { CRecordingSink::Hold::InReceive, CRecordingSink::Hold::InAllInputsEnded }) {
        SCOPED_TRACE(hold == CRecordingSink::Hold::InReceive ? "held in Receive" : "held in OnAllInputsEnded");
        CSignal signal;
        auto graph = NewGraph();
        // Holding in Receive needs an endless stream so that a sample is always arriving; holding
        // at the end needs a finite source of two, so that the end of stream comes.
        auto source = MakeComObject<CScriptedSource>(hold == CRecordingSink::Hold::InReceive ? -1 : 2, kTypeA, &signal);
        auto sink = MakeComObject<CRecordingSink>(kTypeA, &signal);
        sink->SetHold(hold);
        graph->AddFilter(source.Get(), "Source");
        graph->AddFilter(sink.Get(), "Sink");
        ASSERT_EQ(graph->ConnectDirect(source->Out(), sink->In(), nullptr), S_OK);
        auto control = As<IMediaControl>(graph);
        ASSERT_EQ(control->Run(), S_OK);
        ASSERT_TRUE(signal.WaitFor([&] { return sink->held.load(); }));

        std::atomic<bool> stopReturned { false };
        // Stop runs on its own thread because it is expected to block until the sink is unheld.
        std::thread stopper([&] {
            control->Stop();
            stopReturned = true;
            signal.Notify();
        });
        // For 300 ms neither Stop returning nor OnStop running may be seen, so this wait must time
        // out and return false.
        EXPECT_FALSE(signal.WaitFor([&] { return stopReturned.load() || sink->stopped.load(); }, std::chrono::milliseconds(300)))
            << "Stop went past a streaming thread still inside the filter";
        // Releasing the held call lets the streaming thread leave the filter; only after that may
        // Stop finish and OnStop run.
        sink->Unhold();
        stopper.join();
        EXPECT_TRUE(stopReturned.load());
        EXPECT_TRUE(sink->stopped.load());
        EXPECT_TRUE(source->threadEnded.load());
    }
}

TEST(GraphTest, TwoInputsEndingTogetherEndTheFilterOnce)
{
    // A renderer with two inputs, both ended by their own threads many times over.
    class CTwoInputSink final : public CBaseFilter {
    public:
        CTwoInputSink() : CBaseFilter(MakeGuid("5C000000-0000-0000-0000-000000000004"))
        {
            // AddPin takes ownership of each pin; the raw pointers kept here are used only while
            // the filter lives.
            for (const char* id : { "A", "B" })
                m_inputs.push_back(static_cast<CBaseInputPin*>(AddPin(std::make_unique<CIn>(this, id))));
        }
        // Counts the calls, so that a race between the two inputs shows up as zero calls or two in
        // a round.
        void OnAllInputsEnded() override { ++ended; }
        std::vector<CBaseInputPin*> m_inputs;
        std::atomic<int> ended { 0 };

    private:
        class CIn final : public CBaseInputPin {
        public:
            CIn(CBaseFilter* f, const char* id) : CBaseInputPin(f, id) { }
            HRESULT CheckMediaType(const CMediaType&) override { return S_OK; }
            FlowStatus OnReceive(const CMediaSample&) override { return FlowStatus::Ok; }
        };
    };
    auto sink = MakeComObject<CTwoInputSink>();
    auto a = MakeComObject<CScriptedSource>(0, kTypeA);
    auto b = MakeComObject<CScriptedSource>(0, kTypeB);
    // The pins are connected to each other without a graph, so the test drives Run, EndOfStream
    // and Stop itself.
    ASSERT_EQ(a->Out()->Connect(sink->m_inputs[0], nullptr), S_OK);
    ASSERT_EQ(b->Out()->Connect(sink->m_inputs[1], nullptr), S_OK);
    // Running 200 rounds gives the two threads many chances to end their inputs at the same
    // moment.
    for (int round = 0; round < 200; ++round) {
        ASSERT_EQ(sink->Run(0), S_OK);
        std::thread first([&] { sink->m_inputs[0]->EndOfStream(); });
        std::thread second([&] { sink->m_inputs[1]->EndOfStream(); });
        first.join();
        second.join();
        sink->Stop();
        // Exactly one more call per round: of the two inputs, the one that ends last triggers it,
        // whichever thread that is.
        ASSERT_EQ(sink->ended.load(), round + 1);
    }
    // Connected outside a graph: each side holds the other until disconnected.
    for (auto* pin : { a->Out(), b->Out(), static_cast<IPin*>(sink->m_inputs[0]), static_cast<IPin*>(sink->m_inputs[1]) })
        pin->Disconnect();
}

TEST(GraphTest, AFlushPassesThroughATransformAfterItsOwnBuffersGo)
{
    auto graph = NewGraph();
    auto source = MakeComObject<CScriptedSource>(0, kTypeA);
    auto middle = MakeComObject<CPassThrough>(kTypeA, kTypeB);
    auto sink = MakeComObject<CRecordingSink>(kTypeB);
    graph->AddFilter(source.Get(), "Source");
    graph->AddFilter(middle.Get(), "Middle");
    graph->AddFilter(sink.Get(), "Sink");
    ASSERT_EQ(graph->ConnectDirect(source->Out(), PinOf(middle.Get(), "In"), nullptr), S_OK);
    ASSERT_EQ(graph->ConnectDirect(PinOf(middle.Get(), "Out"), sink->In(), nullptr), S_OK);

    // BeginFlush must reach the sink at once so that a blocked Receive can return, while the
    // transform waits with dropping its own data.
    source->OutPin()->DeliverBeginFlush();
    EXPECT_TRUE(sink->InPin()->IsFlushing()) << "a Receive blocked downstream must return";
    EXPECT_EQ(middle->flushes.load(), 0);
    // At EndFlush the transform drops what it holds and then passes the end of the flush on, one
    // flush counted at each filter.
    source->OutPin()->DeliverEndFlush();
    EXPECT_EQ(middle->flushes.load(), 1) << "the codec drops what it holds";
    EXPECT_EQ(sink->flushes.load(), 1);
    EXPECT_FALSE(sink->InPin()->IsFlushing());
    EXPECT_FALSE(static_cast<CBasePin*>(PinOf(middle.Get(), "In"))->IsFlushing());
}

TEST(GraphTest, StopWhenReadyCuesTheFirstSampleBeforeStopping)
{
    auto graph = NewGraph();
    auto source = MakeComObject<CScriptedSource>(-1, kTypeA);
    auto sink = MakeComObject<CRecordingSink>(kTypeA);
    // With cueing on, the renderer takes the first sample while paused, which StopWhenReady waits
    // for before it stops.
    sink->SetCueing(true);
    graph->AddFilter(source.Get(), "Source");
    graph->AddFilter(sink.Get(), "Sink");
    ASSERT_EQ(graph->ConnectDirect(source->Out(), sink->In(), nullptr), S_OK);
    auto control = As<IMediaControl>(graph);
    // By the time this returns, the graph is stopped and the renderer has already received its
    // first sample.
    ASSERT_EQ(control->StopWhenReady(), S_OK);
    FILTER_STATE state = State_Running;
    control->GetState(0, &state);
    EXPECT_EQ(state, State_Stopped);
    EXPECT_TRUE(sink->stopped.load());
    ASSERT_GE(sink->ReceivedCount(), 1u) << "the renderer shows the first picture";
    // The first recorded value is the source's first sample, so nothing was skipped before cueing.
    EXPECT_EQ(sink->Received().front(), 0);
}

TEST(GraphTest, TheOwnerIsToldWhenAnEventIsQueued)
{
    CSignal signal;
    std::atomic<int> calls { 0 };
    auto graph = NewGraph();
    auto events = As<IMediaEvent>(graph);
    // The callback only counts and wakes the test; the event itself is read on the test's own
    // thread.
    ASSERT_EQ(events->SetNotifyCallback([&] {
        ++calls;
        signal.Notify();
    }),
        S_OK);
    auto source = MakeComObject<CScriptedSource>(3, kTypeA);
    auto sink = MakeComObject<CRecordingSink>(kTypeA);
    graph->AddFilter(source.Get(), "Source");
    graph->AddFilter(sink.Get(), "Sink");
    ASSERT_EQ(graph->ConnectDirect(source->Out(), sink->In(), nullptr), S_OK);
    auto control = As<IMediaControl>(graph);
    ASSERT_EQ(control->Run(), S_OK);
    ASSERT_TRUE(signal.WaitFor([&] { return calls.load() > 0; }));
    long code = 0;
    intptr_t p1, p2;
    // With a zero timeout, S_OK means the event was already queued before the owner was told.
    ASSERT_EQ(events->GetEvent(&code, &p1, &p2, 0), S_OK) << "the event is there when the owner is told";
    EXPECT_EQ(code, EC_COMPLETE);
    // Cleared before Stop, so events queued while stopping no longer reach the test's callback.
    events->SetNotifyCallback(nullptr);
    control->Stop();
}

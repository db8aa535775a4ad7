// The graph with a reference clock: the stream time its renderers present by, how pausing and
// seeking move it, and that a graph without a clock pauses as it always did.

#include "platform/graph/CSystemClock.h"
#include "tests/platform/graph/CManualClock.h"
#include "tests/platform/graph/ScriptedFilters.h"

#include <gtest/gtest.h>

using namespace vidlume;
using namespace vidlume::test;

namespace {

constexpr REFERENCE_TIME kMs = kUnitsPerSecond / 1000;

// A renderer that records what the graph tells a presenting filter.
class CPresentingSink final : public CBaseFilter, public IPresenter {
public:
    CPresentingSink() : CBaseFilter(MakeGuid("5C000000-0000-0000-0000-0000000000F1"))
    {
        AddPin(std::make_unique<CIn>(this));
    }
    VIDLUME_UNKNOWN_VIA(CBaseFilter)
    IPin* In() { return GetPin(0); }

    HRESULT Run(REFERENCE_TIME start) override
    {
        runStart = start;
        return CBaseFilter::Run(start);
    }
    void SetPausedPosition(REFERENCE_TIME streamTime) override { pausedPosition = streamTime; }

    std::atomic<REFERENCE_TIME> runStart { kNoTime };
    std::atomic<REFERENCE_TIME> pausedPosition { kNoTime };

protected:
    HRESULT QueryOtherInterface(REFIID iid, void** ppv) override
    {
        if (iid == IPresenter::kIid)
            return GetInterface<IPresenter>(this, ppv);
        return CBaseFilter::QueryOtherInterface(iid, ppv);
    }

private:
    class CIn final : public CBaseInputPin {
    public:
        explicit CIn(CBaseFilter* f) : CBaseInputPin(f, "In") { }
        HRESULT CheckMediaType(const CMediaType& mt) override { return mt.subtype == kTypeA ? S_OK : S_FALSE; }
        FlowStatus OnReceive(const CMediaSample&) override { return FlowStatus::Ok; }
    };
};

REFERENCE_TIME Position(IMediaSeeking* seeking)
{
    REFERENCE_TIME position = -1;
    EXPECT_EQ(seeking->GetCurrentPosition(&position), S_OK);
    return position;
}

} // namespace

TEST(ClockTest, TheStreamTimeRunsWithTheClockStandsWhilePausedAndMovesWithASeek)
{
    auto graph = NewGraph();
    auto clock = MakeComObject<CManualClock>();
    auto source = MakeComObject<CScriptedSource>(0, kTypeA);
    auto sink = MakeComObject<CPresentingSink>();
    graph->AddFilter(source.Get(), "Source");
    graph->AddFilter(sink.Get(), "Sink");
    ASSERT_EQ(graph->ConnectDirect(source->Out(), sink->In(), nullptr), S_OK);
    ASSERT_EQ(As<IMediaFilter>(graph)->SetSyncSource(clock.Get()), S_OK);
    auto control = As<IMediaControl>(graph);
    auto seeking = As<IMediaSeeking>(graph);

    // Set while stopped, the position is where the stream time starts.
    REFERENCE_TIME start = 300 * kMs;
    seeking->SetPositions(&start, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning);
    ASSERT_EQ(control->Pause(), S_OK);
    EXPECT_EQ(sink->pausedPosition.load(), 300 * kMs);
    clock->Advance(1000 * kMs);
    EXPECT_EQ(Position(seeking.Get()), 300 * kMs);

    ASSERT_EQ(control->Run(), S_OK);
    EXPECT_EQ(clock->Now() - sink->runStart.load(), 300 * kMs) << "the renderer's stream time starts at the position";
    clock->Advance(500 * kMs);
    EXPECT_EQ(Position(seeking.Get()), 800 * kMs);

    ASSERT_EQ(control->Pause(), S_OK);
    EXPECT_EQ(sink->pausedPosition.load(), 800 * kMs);
    clock->Advance(700 * kMs);
    EXPECT_EQ(Position(seeking.Get()), 800 * kMs);
    ASSERT_EQ(control->Run(), S_OK);
    clock->Advance(200 * kMs);
    EXPECT_EQ(Position(seeking.Get()), 1000 * kMs);
    EXPECT_EQ(clock->Now() - sink->runStart.load(), 1000 * kMs);

    // A seek while running: the renderer's stream time goes on from the new position.
    REFERENCE_TIME to = 5000 * kMs;
    seeking->SetPositions(&to, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning);
    EXPECT_EQ(clock->Now() - sink->runStart.load(), 5000 * kMs);
    clock->Advance(100 * kMs);
    EXPECT_EQ(Position(seeking.Get()), 5100 * kMs);

    // And while paused, it is where the renderer cues.
    ASSERT_EQ(control->Pause(), S_OK);
    REFERENCE_TIME back = -2000 * kMs;
    seeking->SetPositions(&back, AM_SEEKING_RelativePositioning, nullptr, AM_SEEKING_NoPositioning);
    EXPECT_EQ(sink->pausedPosition.load(), 3100 * kMs);
    EXPECT_EQ(Position(seeking.Get()), 3100 * kMs);
    control->Stop();
}

// With a clock a paused graph holds only its renderers; the filters before them keep delivering,
// so the renderer gets the picture to cue. Without a clock (a conversion) every filter pauses.
TEST(ClockTest, PausingWithAClockHoldsTheRenderersOnlyAndWithoutOneEveryFilter)
{
    struct Case {
        const char* name;
        bool clocked;
        FILTER_STATE source;
    };
    for (const Case& c : { Case { "with a clock", true, State_Running }, Case { "without a clock", false, State_Paused } }) {
        SCOPED_TRACE(c.name);
        auto graph = NewGraph();
        CSignal signal;
        auto source = MakeComObject<CScriptedSource>(-1, kTypeA);
        auto sink = MakeComObject<CRecordingSink>(kTypeA, &signal);
        sink->SetHold(CRecordingSink::Hold::InReceive);
        graph->AddFilter(source.Get(), "Source");
        graph->AddFilter(sink.Get(), "Sink");
        ASSERT_EQ(graph->ConnectDirect(source->Out(), sink->In(), nullptr), S_OK);
        auto clock = MakeComObject<CSystemClock>();
        As<IMediaFilter>(graph)->SetSyncSource(c.clocked ? clock.Get() : nullptr);
        auto control = As<IMediaControl>(graph);
        ASSERT_EQ(control->Pause(), S_OK);
        FILTER_STATE state;
        source->GetState(0, &state);
        EXPECT_EQ(state, c.source);
        sink->GetState(0, &state);
        EXPECT_EQ(state, State_Paused);
        if (c.clocked) {
            EXPECT_TRUE(signal.WaitFor([&] { return sink->held.load(); })) << "the renderer gets its sample while paused";
        }
        sink->Unhold();
        control->Stop();
        EXPECT_TRUE(sink->stopped.load());
    }
}

// The video renderer on the graph's clock: pictures in order at their time, cueing while paused,
// the picture at a new position after a seek, and as fast as they come without a clock.

#include "components/ComponentGroups.h"
#include "components/renderers/CVideoRenderer.h"
#include "platform/graph/GraphPins.h"
#include "tests/components/Fixtures.h"
#include "tests/components/common/CTestSource.h"
#include "tests/components/common/GraphRun.h"
#include "tests/components/renderers/RendererTestGraph.h"
#include "tests/platform/graph/CManualClock.h"

#include <gtest/gtest.h>

#include <thread>

using namespace vidlume;
using namespace vidlume::test;

namespace {

constexpr REFERENCE_TIME kMs = kUnitsPerSecond / 1000;
constexpr REFERENCE_TIME kFrame = 40 * kMs; // the synthetic pictures': 25 a second

struct VideoGraph {
    ComPtr<IGraphBuilder> graph;
    ComPtr<CTestSource> source;
    ComPtr<CVideoRenderer> renderer;
    CPresentedLog log;
};

ComPtr<IGraphBuilder> NewGraph()
{
    RegisterComponents();
    ComPtr<IGraphBuilder> graph;
    EXPECT_EQ(CoCreateInstance(CLSID_FilterGraph, &graph), S_OK);
    return graph;
}

// Two seconds of synthetic pictures straight into the renderer, on the clock (null: none).
void BuildSynthetic(VideoGraph* g, IReferenceClock* clock)
{
    g->graph = NewGraph();
    SyntheticMedia media;
    media.audio.reset();
    g->source = CTestSource::Synthetic(media);
    g->renderer = MakeComObject<CVideoRenderer>();
    ASSERT_EQ(g->graph->AddFilter(g->source.Get(), "Source"), S_OK);
    ASSERT_EQ(g->graph->AddFilter(g->renderer.Get(), "Video Renderer"), S_OK);
    ComPtr<IPin> in;
    ASSERT_EQ(g->renderer->FindPin("In", in.ReleaseAndGetAddressOf()), S_OK);
    ASSERT_EQ(g->graph->ConnectDirect(g->source->Pin("Video"), in.Get(), nullptr), S_OK);
    ComPtr<IMediaFilter> filter;
    ASSERT_EQ(g->graph.As(&filter), S_OK);
    ASSERT_EQ(filter->SetSyncSource(clock), S_OK);
}

template <class I>
ComPtr<I> Query(const ComPtr<IGraphBuilder>& graph)
{
    ComPtr<I> out;
    EXPECT_EQ(graph.As(&out), S_OK);
    return out;
}

// Waits (boundedly) until the renderer has settled in the paused state.
void ExpectCued(IMediaControl* control)
{
    FILTER_STATE state;
    EXPECT_EQ(control->GetState(10'000, &state), S_OK) << "the paused renderer shows a picture";
    EXPECT_EQ(state, State_Paused);
}

} // namespace

TEST(VideoRendererTest, PresentsEachPictureAtItsTimeInOrder)
{
    auto clock = MakeComObject<CManualClock>();
    VideoGraph g;
    BuildSynthetic(&g, clock.Get());
    REFERENCE_TIME runStart = 0;
    g.log.Attach(g.renderer.Get(), [&] { return clock->Now() - runStart; });
    auto control = Query<IMediaControl>(g.graph);
    auto events = Query<IMediaEvent>(g.graph);

    runStart = clock->Now();
    ASSERT_EQ(control->Run(), S_OK);
    // The clock moves on only once the renderer has taken what is due, so no picture is late.
    long code = 0;
    bool halfway = false;
    for (int step = 0; step < 200 && code != EC_COMPLETE; ++step) {
        const REFERENCE_TIME stream = clock->Now() - runStart;
        const size_t due = size_t(std::min<REFERENCE_TIME>(stream / kFrame + 1, 50));
        ASSERT_TRUE(g.log.WaitFor([&](const auto& p) { return p.size() >= due; })) << "stream time " << stream;
        if (!halfway && stream >= kUnitsPerSecond) {
            halfway = true;
            EXPECT_EQ(g.log.Count(), 26u) << "the pictures of the second half wait for their time";
        }
        clock->Advance(20 * kMs);
        intptr_t p1, p2;
        if (events->GetEvent(&code, &p1, &p2, 0) == S_OK && code == EC_COMPLETE) {
            EXPECT_GE(clock->Now() - runStart, 2 * kUnitsPerSecond) << "complete once the last picture has played";
        }
    }
    if (code != EC_COMPLETE) {
        code = WaitForEnd(events.Get());
        EXPECT_EQ(code, EC_COMPLETE);
    }
    control->Stop();

    const auto presented = g.log.All();
    ASSERT_EQ(presented.size(), 50u);
    for (size_t i = 0; i < presented.size(); ++i) {
        EXPECT_EQ(presented[i].time, REFERENCE_TIME(i) * kFrame);
        EXPECT_LE(presented[i].time, presented[i].streamTime) << "picture " << i << " presented before its time";
        EXPECT_EQ(presented[i].frame.format(), QImage::Format_RGB32);
        EXPECT_EQ(presented[i].frame.size(), QSize(320, 240));
    }
    QImage current;
    REFERENCE_TIME time = 0;
    ASSERT_EQ(g.renderer->GetCurrentImage(&current, &time), S_OK);
    EXPECT_EQ(time, 49 * kFrame);
    EXPECT_EQ(current, presented.back().frame);
}

TEST(VideoRendererTest, LatePicturesAreDropped)
{
    auto clock = MakeComObject<CManualClock>();
    VideoGraph g;
    BuildSynthetic(&g, clock.Get());
    g.log.Attach(g.renderer.Get(), nullptr);
    auto control = Query<IMediaControl>(g.graph);
    ASSERT_EQ(control->Run(), S_OK);
    ASSERT_TRUE(g.log.WaitFor([](const auto& p) { return !p.empty(); }));
    // A second passes at once: the pictures of that second are late.
    clock->Advance(kUnitsPerSecond + 10 * kMs);
    ASSERT_TRUE(g.log.WaitFor([](const auto& p) { return p.back().time >= kUnitsPerSecond; }));
    control->Stop();
    const auto presented = g.log.All();
    EXPECT_LT(presented.size(), 10u);
    for (size_t i = 1; i < presented.size(); ++i)
        EXPECT_GT(presented[i].time, presented[i - 1].time);
}

TEST(VideoRendererTest, PausedItShowsOnePictureAndHoldsIt)
{
    auto clock = MakeComObject<CManualClock>();
    VideoGraph g;
    BuildSynthetic(&g, clock.Get());
    g.log.Attach(g.renderer.Get(), nullptr);
    auto control = Query<IMediaControl>(g.graph);
    ASSERT_EQ(control->Pause(), S_OK);
    ExpectCued(control.Get());
    ASSERT_EQ(g.log.Count(), 1u);
    EXPECT_EQ(g.log.All()[0].time, 0);
    // The clock moving on changes nothing while paused.
    clock->Advance(kUnitsPerSecond);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(g.log.Count(), 1u);

    ASSERT_EQ(control->Run(), S_OK);
    clock->Advance(50 * kMs);
    ASSERT_TRUE(g.log.WaitFor([](const auto& p) { return p.size() >= 2; }));
    control->Stop();
    EXPECT_EQ(g.log.All()[1].time, kFrame) << "running on from the picture shown";
}

TEST(VideoRendererTest, WithoutAClockEveryPictureGoesThroughAsFastAsItComes)
{
    VideoGraph g;
    BuildSynthetic(&g, nullptr);
    g.log.Attach(g.renderer.Get(), nullptr);
    const RunResult r = RunToEnd(g.graph.Get());
    EXPECT_EQ(r.run, S_OK);
    EXPECT_EQ(r.event, EC_COMPLETE);
    const auto presented = g.log.All();
    ASSERT_EQ(presented.size(), 50u);
    for (size_t i = 0; i < presented.size(); ++i)
        EXPECT_EQ(presented[i].time, REFERENCE_TIME(i) * kFrame);
}

// Through the demultiplexer and a decoder, as a preview plays a file: pausing shows the first
// picture, a seek while paused the one at the new position.
TEST(VideoRendererTest, ASeekWhilePausedShowsThePictureAtThePosition)
{
    auto clock = MakeComObject<CManualClock>();
    auto graph = NewGraph();
    ComPtr<IBaseFilter> source, demux;
    ASSERT_EQ(graph->AddSourceFilter(FixturePath("h264_aac.mp4"), "Source", source.ReleaseAndGetAddressOf()), S_OK);
    ASSERT_EQ(CoCreateInstance(CLSID_Demultiplexer, &demux), S_OK);
    ASSERT_EQ(graph->AddFilter(demux.Get(), "Demultiplexer"), S_OK);
    ComPtr<IPin> stream, demuxIn, video;
    ASSERT_EQ(FindPin(source.Get(), PINDIR_OUTPUT, GUID_NULL, GUID_NULL, 0, &stream), S_OK);
    ASSERT_EQ(demux->FindPin("Input", demuxIn.ReleaseAndGetAddressOf()), S_OK);
    ASSERT_EQ(graph->ConnectDirect(stream.Get(), demuxIn.Get(), nullptr), S_OK);
    ASSERT_EQ(demux->FindPin("Video", video.ReleaseAndGetAddressOf()), S_OK);
    auto renderer = MakeComObject<CVideoRenderer>();
    ASSERT_EQ(graph->AddFilter(renderer.Get(), "Video Renderer"), S_OK);
    ComPtr<IPin> in;
    ASSERT_EQ(renderer->FindPin("In", in.ReleaseAndGetAddressOf()), S_OK);
    ASSERT_EQ(graph->Connect(video.Get(), in.Get()), S_OK) << "through a decoder";
    Query<IMediaFilter>(graph)->SetSyncSource(clock.Get());
    CPresentedLog log;
    log.Attach(renderer.Get(), nullptr);

    auto control = Query<IMediaControl>(graph);
    auto seeking = Query<IMediaSeeking>(graph);
    ASSERT_EQ(control->Pause(), S_OK);
    ExpectCued(control.Get());
    ASSERT_EQ(log.Count(), 1u);
    EXPECT_EQ(log.All()[0].time, 0);

    // The fixture has 25 pictures a second and a key frame far before most of these. At its
    // end there is no picture left to show: the pause completes with the end of the stream, and
    // a seek back from there starts the stream over.
    for (REFERENCE_TIME to : { 1200 * kMs, 520 * kMs, 2000 * kMs, 1640 * kMs, 2000 * kMs, 0 * kMs }) {
        SCOPED_TRACE(to / kMs);
        const size_t before = log.Count();
        ASSERT_EQ(seeking->SetPositions(&to, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning), S_OK);
        if (to == 2000 * kMs) {
            ExpectCued(control.Get());
            EXPECT_EQ(log.Count(), before);
            continue;
        }
        ASSERT_TRUE(log.WaitFor([&](const auto& p) { return p.size() > before; }));
        ExpectCued(control.Get());
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        const auto presented = log.All();
        EXPECT_EQ(presented.size(), before + 1) << "one picture, the one at the position";
        EXPECT_GE(presented.back().time, to);
        EXPECT_LT(presented.back().time, to + kFrame);
        REFERENCE_TIME position = -1;
        EXPECT_EQ(seeking->GetCurrentPosition(&position), S_OK);
        EXPECT_EQ(position, to);
    }
    control->Stop();
}

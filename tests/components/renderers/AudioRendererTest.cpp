// The sound renderer as the clock of a preview: without a sound device (as in the tests) it takes
// the sound at real speed and completes the stream once it has played.

#include "components/renderers/CAudioRenderer.h"
#include "platform/graph/CSystemClock.h"
#include "tests/components/common/CTestSource.h"
#include "tests/components/common/GraphRun.h"
#include "tests/platform/graph/CManualClock.h"
#include "tests/platform/graph/ScriptedFilters.h"

extern "C" {
#include <libavutil/samplefmt.h>
}

#include <gtest/gtest.h>

using namespace vidlume;
using namespace vidlume::test;

namespace {

// Checks the sound renderer both as a reference clock and as a renderer driven by another clock.
// Each test builds a graph with a test sound source wired straight to the renderer, sets the
// graph's sync source, then runs or pauses and watches when the stream completes. The first test
// times the renderer's own clock against a second of sound. The others use a manual clock that
// moves only when the test advances it, so the moment of completion is under the test's control.
constexpr REFERENCE_TIME kMs = kUnitsPerSecond / 1000;

struct SoundGraph {
    ComPtr<IGraphBuilder> graph;
    ComPtr<CTestSource> source;
    ComPtr<CAudioRenderer> renderer;
};

// The source's "Audio" pin is connected directly to the renderer's "In" pin, so no converter is
// placed between them and the renderer receives the given format as it is.
void Build(SoundGraph* g, const AudioFormat& format, double seconds)
{
    g->graph = NewGraph();
    g->source = CTestSource::FromAudio(format, seconds);
    ASSERT_TRUE(g->source);
    g->renderer = MakeComObject<CAudioRenderer>();
    g->graph->AddFilter(g->source.Get(), "Source");
    g->graph->AddFilter(g->renderer.Get(), "Audio Renderer");
    ComPtr<IPin> in;
    ASSERT_EQ(g->renderer->FindPin("In", in.ReleaseAndGetAddressOf()), S_OK);
    ASSERT_EQ(g->graph->ConnectDirect(g->source->Pin("Audio"), in.Get(), nullptr), S_OK);
}

} // namespace

TEST(AudioRendererTest, ItsOwnClockPlaysTheSoundAtRealSpeedToTheEnd)
{
    // These are 16-bit stereo at 44100 Hz and float mono at 48000 Hz, so the clock's pace is
    // checked for two sample sizes, rates and channel counts.
    const AudioFormat formats[] = { { AV_SAMPLE_FMT_S16, 44100, 2 }, { AV_SAMPLE_FMT_FLT, 48000, 1 } };
    for (const AudioFormat& format : formats) {
        SCOPED_TRACE(av_get_sample_fmt_name(format.sampleFormat));
        SoundGraph g;
        Build(&g, format, 1.0);
        ComPtr<IReferenceClock> clock;
        ASSERT_EQ(g.renderer.As(&clock), S_OK);
        As<IMediaFilter>(g.graph)->SetSyncSource(clock.Get());
        auto control = As<IMediaControl>(g.graph);
        auto events = As<IMediaEvent>(g.graph);
        REFERENCE_TIME begun = 0, ended = 0;
        // The start time is read before Run, so the span measured later includes the graph's
        // start-up.
        ASSERT_EQ(clock->GetTime(&begun), S_OK);
        ASSERT_EQ(control->Run(), S_OK);
        EXPECT_EQ(WaitForEnd(events.Get()), EC_COMPLETE);
        ASSERT_EQ(clock->GetTime(&ended), S_OK);
        control->Stop();
        // The end is told only once the clock has run through the second of sound.
        EXPECT_GE(ended - begun, kUnitsPerSecond - 25 * kMs);
        // And the clock never goes back.
        REFERENCE_TIME later = 0;
        ASSERT_EQ(clock->GetTime(&later), S_OK);
        EXPECT_GE(later, ended);
    }
}

TEST(AudioRendererTest, SoundIsNotCompleteBeforeItsTimeOnTheGraphsClock)
{
    auto clock = MakeComObject<CManualClock>();
    SoundGraph g;
    Build(&g, { AV_SAMPLE_FMT_S16, 44100, 2 }, 0.5);
    As<IMediaFilter>(g.graph)->SetSyncSource(clock.Get());
    auto control = As<IMediaControl>(g.graph);
    auto events = As<IMediaEvent>(g.graph);
    ASSERT_EQ(control->Run(), S_OK);
    long code = 0;
    // With a 100 ms timeout, E_ABORT means the stream has not completed yet.
    EXPECT_EQ(events->WaitForCompletion(100, &code), E_ABORT) << "the clock has not moved";
    // The clip is 500 ms long. At 400 ms it must still be playing, and after another 200 ms (600
    // ms in all) it is past its end, so it must complete.
    clock->Advance(400 * kMs);
    EXPECT_EQ(events->WaitForCompletion(100, &code), E_ABORT);
    clock->Advance(200 * kMs);
    EXPECT_EQ(WaitForEnd(events.Get()), EC_COMPLETE);
    control->Stop();
}

TEST(AudioRendererTest, PausedItHoldsItsFirstSoundAndSettles)
{
    auto clock = MakeComObject<CManualClock>();
    SoundGraph g;
    Build(&g, { AV_SAMPLE_FMT_S16, 44100, 2 }, 0.5);
    As<IMediaFilter>(g.graph)->SetSyncSource(clock.Get());
    auto control = As<IMediaControl>(g.graph);
    ASSERT_EQ(control->Pause(), S_OK);
    FILTER_STATE state;
    // This waits up to ten seconds for the renderer to take its first sample and settle in the
    // paused state, even though the manual clock never moves.
    EXPECT_EQ(control->GetState(10'000, &state), S_OK);
    EXPECT_EQ(state, State_Paused);
    ASSERT_EQ(control->Stop(), S_OK) << "a stop ends the held sample's wait";
    EXPECT_TRUE(g.renderer->IsStopped());
}

// The audio CD track source over images the drive table offers as drives: the exact samples of
// each track, its duration, the end of stream, and what it refuses or fails on.

#include "components/cdda/CCdioAudioSource.h"
#include "platform/com/CClassRegistry.h"
#include "platform/graph/CFilterGraph.h"
#include "tests/components/CdImages.h"
#include "tests/components/Fixtures.h"
#include "tests/components/common/CTestSink.h"
#include "tests/components/common/GraphRun.h"

#include <QFile>

#include <gtest/gtest.h>

#include <cstring>

using namespace vidlume;
using namespace vidlume::test;

namespace {

// Three tracks whose lengths are not whole seconds, and a data track before a sound track.
struct Discs {
    CdImage music, mixed;
};

const Discs& TestDiscs()
{
    static Discs discs = [] {
        Discs d;
        const std::string folder = ScratchFolder();
        std::string error;
        EXPECT_TRUE(MakeCdImage(folder, "music", { { 13523 }, { 4037 }, { 76 } }, &d.music, &error)) << error;
        EXPECT_TRUE(MakeCdImage(folder, "mixed", { { 300, true }, { 200 } }, &d.mixed, &error)) << error;
        qputenv("VIDLUME_DRIVES", QString("E=optical:%1,G=optical:%2,H=removable:%3")
                                      .arg(QString::fromStdString(d.music.path), QString::fromStdString(d.mixed.path), QString::fromStdString(folder))
                                      .toUtf8());
        return d;
    }();
    return discs;
}

struct Graph {
    ComPtr<IGraphBuilder> graph;
    ComPtr<CCdioAudioSource> source;
    ComPtr<CTestSink> sink;
};

// The source in a graph with drive and track chosen; connected to a sink when both were taken.
HRESULT Build(const std::string& drive, uint16_t track, Graph* g)
{
    CFilterGraph::Register();
    HRESULT hr = CoCreateInstance(CLSID_FilterGraph, &g->graph);
    if (FAILED(hr))
        return hr;
    g->source = MakeComObject<CCdioAudioSource>();
    g->sink = MakeComObject<CTestSink>(CTestSink::AudioOf(AV_SAMPLE_FMT_S16, 2));
    g->graph->AddFilter(g->source.Get(), "CDDA Source");
    g->graph->AddFilter(g->sink.Get(), "Sink");
    if (FAILED(hr = g->source->SetDrive(drive)) || FAILED(hr = g->source->SetTrack(track)))
        return hr;
    ComPtr<IPin> out;
    if (FAILED(hr = g->source->FindPin("Audio", out.ReleaseAndGetAddressOf())))
        return hr;
    return g->graph->ConnectDirect(out.Get(), g->sink->Input(), nullptr);
}

} // namespace

TEST(CdAudioSourceTest, DeliversEachTrackWholeAndEndsAtItsLastSector)
{
    const Discs& discs = TestDiscs();
    for (uint16_t track = 0; track < 3; ++track) {
        SCOPED_TRACE(track);
        Graph g;
        ASSERT_EQ(Build("E:", track, &g), S_OK);
        const int frames = int(discs.music.tracks[track].size() / 2352);

        ComPtr<IPin> out;
        g.source->FindPin("Audio", out.ReleaseAndGetAddressOf());
        ComPtr<IMediaSeeking> seeking;
        ASSERT_TRUE(SUCCEEDED(out.As(&seeking)));
        REFERENCE_TIME duration = 0;
        ASSERT_EQ(seeking->GetDuration(&duration), S_OK);
        EXPECT_EQ(duration, int64_t(frames) * 10'000'000 / 75);

        const RunResult result = RunToEnd(g.graph.Get());
        EXPECT_EQ(result.event, EC_COMPLETE);
        EXPECT_TRUE(g.sink->Ended());
        EXPECT_EQ(g.sink->TotalSamples(), int64_t(frames) * 588);
        // The samples follow one another without gap or overlap, from 0 to the duration.
        REFERENCE_TIME next = 0;
        for (const CTestSink::Sample& s : g.sink->Samples()) {
            EXPECT_EQ(s.start, next);
            next = s.stop;
        }
        EXPECT_EQ(next, duration);
        REFERENCE_TIME position = 0;
        seeking->GetCurrentPosition(&position);
        EXPECT_EQ(position, duration);
        // The first frame holds the track's first bytes, as the image has them.
        const AVFrame* first = g.sink->FirstFrame();
        ASSERT_NE(first, nullptr);
        const size_t bytes = size_t(first->nb_samples) * 4;
        ASSERT_LE(bytes, discs.music.tracks[track].size());
        EXPECT_EQ(std::memcmp(first->data[0], discs.music.tracks[track].data(), bytes), 0);
    }
}

TEST(CdAudioSourceTest, RefusesWhatHoldsNoSound)
{
    TestDiscs();
    struct Case {
        const char* drive;
        uint16_t track;
        HRESULT expected;
    };
    const Case cases[] = {
        { "G:", 0, VFW_E_INVALID_FILE_FORMAT }, // a data track: read as sound it would be noise
        { "E:", 3, E_INVALIDARG },              // no fourth track
        { "H:", 0, VFW_E_NOT_FOUND },           // a stick, no optical drive
        { "Q:", 0, VFW_E_NOT_FOUND },           // no such drive
        { "E", 0, E_INVALIDARG },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.drive);
        Graph g;
        EXPECT_EQ(Build(c.drive, c.track, &g), c.expected);
    }
    // The sound track after the data track still plays.
    Graph g;
    ASSERT_EQ(Build("G:", 1, &g), S_OK);
    EXPECT_EQ(RunToEnd(g.graph.Get()).event, EC_COMPLETE);
    EXPECT_EQ(g.sink->TotalSamples(), 200 * 588);
}

TEST(CdAudioSourceTest, ASectorThatCannotBeReadAbortsInsteadOfEndingEarly)
{
    const std::string folder = ScratchFolder();
    CdImage image;
    std::string error;
    ASSERT_TRUE(MakeCdImage(folder, "short", { { 150 }, { 150 } }, &image, &error, "Album")) << error;
    qputenv("VIDLUME_DRIVES", QString("K=optical:%1").arg(QString::fromStdString(image.path)).toUtf8());
    Graph g;
    ASSERT_EQ(Build("K:", 1, &g), S_OK);
    // The disc's table of contents was read; then its data loses the second track's last sectors.
    ASSERT_TRUE(QFile::resize(QString::fromStdString(folder + "/short.bin"), 2352 * 260));
    const RunResult result = RunToEnd(g.graph.Get());
    EXPECT_EQ(result.event, EC_ERRORABORT);
    EXPECT_EQ(result.error, kErrorDevice);
    EXPECT_FALSE(g.sink->Ended());
    qunsetenv("VIDLUME_DRIVES");
}

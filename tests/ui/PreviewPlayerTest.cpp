// The preview player over a file's graph, as the title dialog uses it with a disc's: the picture
// shows when opened, changes with a seek, plays to the end (silently without a sound device).

#include "ui/CPreviewPlayer.h"
#include "ui/CVideoPreview.h"

#include "components/ComponentGroups.h"
#include "platform/com/CClassRegistry.h"
#include "platform/graph/GraphPins.h"
#include "tests/components/Fixtures.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace vidlume;

namespace {

constexpr int kWaitMs = 10'000;
constexpr REFERENCE_TIME kMs = kUnitsPerSecond / 1000;

// A file's source and demultiplexer; the compressed video and sound pins for the player.
struct FileGraph {
    ComPtr<IGraphBuilder> graph;
    ComPtr<IPin> video;
    ComPtr<IPin> audio;
};

void Load(const std::string& path, FileGraph* g)
{
    RegisterComponents();
    ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, &g->graph), S_OK);
    ComPtr<IBaseFilter> source, demux;
    ASSERT_EQ(g->graph->AddSourceFilter(path, "Source", source.ReleaseAndGetAddressOf()), S_OK);
    ASSERT_EQ(CoCreateInstance(CLSID_Demultiplexer, &demux), S_OK);
    ASSERT_EQ(g->graph->AddFilter(demux.Get(), "Demultiplexer"), S_OK);
    ComPtr<IPin> stream, in;
    ASSERT_EQ(FindPin(source.Get(), PINDIR_OUTPUT, GUID_NULL, GUID_NULL, 0, &stream), S_OK);
    ASSERT_EQ(demux->FindPin("Input", in.ReleaseAndGetAddressOf()), S_OK);
    ASSERT_EQ(g->graph->ConnectDirect(stream.Get(), in.Get(), nullptr), S_OK);
    ASSERT_EQ(demux->FindPin("Video", g->video.ReleaseAndGetAddressOf()), S_OK);
    demux->FindPin("Audio", g->audio.ReleaseAndGetAddressOf());
}

} // namespace

TEST(PreviewPlayerTest, ShowsThePictureSeeksAndPlaysToTheEnd)
{
    FileGraph g;
    Load(vidlume::test::FixturePath("h264_aac.mp4"), &g);
    ASSERT_TRUE(g.audio);
    CVideoPreview view;
    view.resize(400, 400);
    view.show();
    CPreviewPlayer player(&view);
    QSignalSpy ended(&player, &CPreviewPlayer::Ended);
    ASSERT_EQ(player.Open(g.graph.Get(), g.video.Get(), g.audio.Get()), S_OK);
    EXPECT_EQ(player.GetDuration() / kMs, 2000);

    ASSERT_TRUE(QTest::qWaitFor([&] { return !view.Frame().isNull(); }, kWaitMs)) << "the first picture shows when opened";
    const QImage first = view.Frame();
    EXPECT_EQ(player.CurrentFrame(), first);
    // Kept in shape: 320x240 in a square is a band across the middle.
    EXPECT_EQ(view.FrameRect(), QRect(0, 50, 400, 300));
    EXPECT_EQ(player.GetPosition(), 0);

    ASSERT_EQ(player.Seek(1500 * kMs), S_OK);
    EXPECT_EQ(player.GetPosition(), 1500 * kMs);
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.Frame() != first; }, kWaitMs)) << "the picture at the new position shows";
    EXPECT_EQ(player.CurrentFrame(), view.Frame());

    // From there to the end, at the clock's pace; the player then holds the last picture.
    ASSERT_EQ(player.Play(), S_OK);
    EXPECT_TRUE(player.IsPlaying());
    ASSERT_TRUE(QTest::qWaitFor([&] { return ended.count() == 1; }, kWaitMs));
    EXPECT_FALSE(player.IsPlaying());
    EXPECT_EQ(player.GetPosition(), player.GetDuration());

    // Play after the end starts over (a picture of the first second shows, however late the
    // test gets to look); Stop goes back to the beginning.
    QSignalSpy replayed(&player, &CPreviewPlayer::FrameShown);
    ASSERT_EQ(player.Play(), S_OK);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            for (const QList<QVariant>& frame : replayed)
                if (frame.at(1).toLongLong() > 0 && frame.at(1).toLongLong() < 1000 * kMs)
                    return true;
            return false;
        },
        kWaitMs));
    QSignalSpy shown(&player, &CPreviewPlayer::FrameShown);
    ASSERT_EQ(player.Stop(), S_OK);
    EXPECT_EQ(player.GetPosition(), 0);
    EXPECT_FALSE(player.IsPlaying());
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.Frame() == first; }, kWaitMs)) << "back on the first picture";
    ASSERT_FALSE(shown.isEmpty());
    EXPECT_EQ(shown.back().at(1).toLongLong(), 0);
    player.Close();
    EXPECT_FALSE(player.IsOpen());
}

TEST(PreviewPlayerTest, AVideoPinTheRendererCannotTakeFailsTheOpen)
{
    FileGraph g;
    Load(vidlume::test::FixturePath("h264_aac.mp4"), &g);
    CPreviewPlayer player(nullptr);
    // The sound pin offered as the picture: no decoder makes pictures of it.
    EXPECT_FALSE(SUCCEEDED(player.Open(g.graph.Get(), g.audio.Get(), nullptr)));
    EXPECT_FALSE(player.IsOpen());
    EXPECT_EQ(player.Open(g.graph.Get(), nullptr, nullptr), E_POINTER);
}

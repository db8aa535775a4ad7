// The media-library component on a player made in a folder that the drive table offers as a
// removable drive: what it answers without a player or with a damaged one, and that a file it
// could not add, or was told to stop copying, leaves nothing behind on the player.

#include "components/ComponentGroups.h"
#include "platform/com/CClassRegistry.h"
#include "platform/graph/MediaLibraryInterfaces.h"
#include "tests/app/PlayerDatabase.h"
#include "tests/components/Fixtures.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <future>
#include <thread>

using namespace vidlume;
using namespace vidlume::test;

namespace {

class MediaLibraryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        RegisterServiceComponents();
        player = QString::fromStdString(ScratchFolder()) + "/player";
        ASSERT_TRUE(QDir().mkpath(player));
        ASSERT_TRUE(MakePlayer(player));
        qputenv("VIDLUME_DRIVES", ("G=removable:" + player).toUtf8());
    }
    void TearDown() override { qunsetenv("VIDLUME_DRIVES"); }

    static ComPtr<IMediaLibrary> NewLibrary()
    {
        ComPtr<IMediaLibrary> library;
        EXPECT_EQ(CoCreateInstance(CLSID_MediaLibrary, &library), S_OK);
        return library;
    }
    int FilesOnPlayer() const
    {
        int count = 0;
        for (QDirIterator it(player + "/iPod_Control/Music", QDir::Files, QDirIterator::Subdirectories); it.hasNext(); it.next())
            ++count;
        return count;
    }

    QString player;
};

TEST_F(MediaLibraryTest, WithoutAReadablePlayerNothingIsOffered)
{
    const struct {
        const char* what;
        std::function<void(const QString&)> prepare;
        HRESULT expected;
    } cases[] = {
        { "no removable drive", [](const QString&) { qputenv("VIDLUME_DRIVES", ""); }, VFW_E_NOT_FOUND },
        { "a stick, no player", [](const QString& p) { QDir(p + "/iPod_Control").removeRecursively(); }, VFW_E_NOT_FOUND },
        { "a damaged database",
            [](const QString& p) {
                QFile db(p + "/iPod_Control/iTunes/iTunesDB");
                ASSERT_TRUE(db.open(QIODevice::WriteOnly | QIODevice::Truncate));
                db.write(QByteArray("mhbd") + QByteArray(400, '\xff'));
            },
            VFW_E_INVALID_FILE_FORMAT },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        c.prepare(player);
        // Creating the library works whatever is connected; it is the playlist that fails.
        ComPtr<IMediaLibrary> library = NewLibrary();
        ASSERT_TRUE(library);
        ComPtr<ILibraryPlaylist> playlist;
        EXPECT_EQ(library->GetLibraryPlaylist(playlist.ReleaseAndGetAddressOf()), c.expected);
        EXPECT_FALSE(playlist);
        EXPECT_EQ(library->UpdateIPod(), E_FAIL);
    }
}

TEST_F(MediaLibraryTest, AFileNotAddedLeavesNothingOnThePlayer)
{
    const std::string video = FixturePath("h264_aac.mp4");
    const struct {
        const char* what;
        std::string path;
        std::function<bool(double)> progress;
        HRESULT expected; // E_FAIL: any failure
    } cases[] = {
        { "stopped while copying", video, [](double) { return false; }, E_ABORT },
        { "not media", FixturePath("text.mp4"), {}, E_FAIL },
        { "no such file", ScratchFolder() + "/missing.mp4", {}, HResultFromWin32(ERROR_FILE_NOT_FOUND) },
    };
    ComPtr<IMediaLibrary> library = NewLibrary();
    ComPtr<ILibraryPlaylist> playlist;
    ASSERT_EQ(library->GetLibraryPlaylist(playlist.ReleaseAndGetAddressOf()), S_OK);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const HRESULT hr = playlist->AddFile(c.path, c.progress);
        EXPECT_TRUE(FAILED(hr));
        if (c.expected != E_FAIL) {
            EXPECT_EQ(hr, c.expected);
        }
        EXPECT_EQ(FilesOnPlayer(), 0);
    }
    // What was added afterwards is all the player's database holds.
    double last = 0;
    ASSERT_EQ(playlist->AddFile(video, [&](double fraction) {
        last = fraction;
        return true;
    }),
        S_OK);
    EXPECT_EQ(last, 1.0);
    ASSERT_EQ(library->UpdateIPod(), S_OK);
    const std::vector<PlayerTrack> tracks = ReadPlayer(player);
    ASSERT_EQ(tracks.size(), 1u);
    EXPECT_EQ(tracks[0].title, "h264_aac");
    EXPECT_TRUE(tracks[0].inMaster);
    EXPECT_EQ(FilesOnPlayer(), 1);
}

TEST_F(MediaLibraryTest, ADatabaseThatCannotBeWrittenLeavesNoCopyBehind)
{
    const std::string video = FixturePath("h264_aac.mp4");
    const struct {
        const char* what;
        bool update; // UpdateIPod is called (and fails); otherwise the library is let go unwritten
    } cases[] = { { "the write fails", true }, { "never written", false } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        ComPtr<IMediaLibrary> library = NewLibrary();
        ComPtr<ILibraryPlaylist> playlist;
        ASSERT_EQ(library->GetLibraryPlaylist(playlist.ReleaseAndGetAddressOf()), S_OK);
        ASSERT_EQ(playlist->AddFile(video, {}), S_OK);
        ASSERT_EQ(FilesOnPlayer(), 1);
        if (c.update) {
            // A file where the database's folder was.
            const QString folder = player + "/iPod_Control/iTunes";
            ASSERT_TRUE(QDir().rename(folder, folder + ".gone"));
            QFile blocker(folder);
            ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
            blocker.close();
            EXPECT_TRUE(FAILED(library->UpdateIPod()));
            EXPECT_FALSE(library->GetErrorText().empty());
            // At once, not only when the library goes.
            EXPECT_EQ(FilesOnPlayer(), 0);
        }
        playlist.Reset();
        library.Reset();
        EXPECT_EQ(FilesOnPlayer(), 0);
    }
}

// Two writers of one player (two programs, here two library objects): the second waits for the
// first to write its database, reads it again, and both tracks end up on the player.
TEST_F(MediaLibraryTest, ASecondWriterWaitsForTheFirst)
{
    const std::string video = FixturePath("h264_aac.mp4");
    const std::string song = FixturePath("tone.mp3");
    ComPtr<IMediaLibrary> first = NewLibrary(), second = NewLibrary();
    ComPtr<ILibraryPlaylist> firstList, secondList;
    ASSERT_EQ(first->GetLibraryPlaylist(firstList.ReleaseAndGetAddressOf()), S_OK);
    ASSERT_EQ(second->GetLibraryPlaylist(secondList.ReleaseAndGetAddressOf()), S_OK);
    ASSERT_EQ(firstList->AddFile(video, {}), S_OK);

    std::promise<void> asked;
    std::atomic<bool> askedOnce { false };
    HRESULT secondAdded = E_FAIL;
    std::thread writer([&] {
        secondAdded = secondList->AddFile(song, [&](double) {
            if (!askedOnce.exchange(true))
                asked.set_value();
            return true;
        });
    });
    // The second is under way (waiting, or - were the player not kept - already copying).
    asked.get_future().wait();
    EXPECT_EQ(first->UpdateIPod(), S_OK);
    writer.join();
    ASSERT_EQ(secondAdded, S_OK);
    ASSERT_EQ(second->UpdateIPod(), S_OK);
    std::vector<std::string> titles;
    for (const PlayerTrack& track : ReadPlayer(player))
        titles.push_back(track.title);
    std::sort(titles.begin(), titles.end());
    EXPECT_EQ(titles, (std::vector<std::string> { "h264_aac", "tone" }));
    EXPECT_EQ(FilesOnPlayer(), 2);
}

// A stop while waiting for another writer ends the wait; nothing is copied.
TEST_F(MediaLibraryTest, AStopEndsTheWaitForAnotherWriter)
{
    ComPtr<IMediaLibrary> first = NewLibrary(), second = NewLibrary();
    ComPtr<ILibraryPlaylist> firstList, secondList;
    ASSERT_EQ(first->GetLibraryPlaylist(firstList.ReleaseAndGetAddressOf()), S_OK);
    ASSERT_EQ(second->GetLibraryPlaylist(secondList.ReleaseAndGetAddressOf()), S_OK);
    ASSERT_EQ(firstList->AddFile(FixturePath("h264_aac.mp4"), {}), S_OK);
    EXPECT_EQ(secondList->AddFile(FixturePath("tone.mp3"), [](double) { return false; }), E_ABORT);
    EXPECT_EQ(FilesOnPlayer(), 1);
    EXPECT_EQ(first->UpdateIPod(), S_OK);
}

} // namespace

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
    EXPECT_EQ(FilesOnPlayer(), 1);
}

} // namespace

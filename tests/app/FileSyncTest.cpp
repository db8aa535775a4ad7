// What a transfer writes onto a stick or a player is on the medium before the task says "done",
// so that pulling it out then loses nothing. This program records every fsync its own code makes
// (the definition below takes the place of the C library's, which it then calls), by the file's
// identity, so a file synced under its temporary name and renamed afterwards still counts.

#include "app/CQuillmoorDoc.h"
#include "components/ComponentGroups.h"
#include "devices/CComputerSrcDev.h"
#include "devices/CIPodTgtDev.h"
#include "devices/CNetbookTgtDev.h"
#include "platform/errors/ErrorReporting.h"
#include "platform/shell/CShell.h"
#include "tests/app/PlayerDatabase.h"
#include "tests/app/RecordingErrorSink.h"
#include "tests/app/RunQueue.h"
#include "tests/components/Fixtures.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <mutex>
#include <set>
#include <utility>

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Wraps the C library's fsync so that each call whose descriptor fstat accepts adds the file's
// device and inode to a shared set. After a transfer has run through the queue, the tests look
// paths up by that same identity. SetUp clears the set before each test. The mutex keeps the set
// consistent if fsync is called from several threads. Synced answers for files and folders alike,
// so a test can also require that the folders holding new entries were synced. The device whose
// drive letter VIDLUME_DRIVES maps to a scratch folder receives the transfer.
std::mutex g_syncedLock;
std::set<std::pair<dev_t, ino_t>> g_synced;

} // namespace

// Looks up the next definition of fsync once, on the first call, and always forwards to it. A
// descriptor that fstat rejects is still passed on, but is not recorded.
extern "C" int fsync(int fd)
{
    using Function = int (*)(int);
    static const auto real = reinterpret_cast<Function>(dlsym(RTLD_NEXT, "fsync"));
    struct stat info {};
    if (::fstat(fd, &info) == 0) {
        std::lock_guard guard(g_syncedLock);
        // Keying by device and inode rather than by path means a file synced under a temporary
        // name and renamed later still matches.
        g_synced.insert({ info.st_dev, info.st_ino });
    }
    return real(fd);
}

using namespace vidlume;
using namespace vidlume::test;

namespace {

class FileSyncTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { RegisterComponents(); }
    void SetUp() override
    {
        SetErrorSink(&sink);
        scratch = QString::fromStdString(ScratchFolder());
        video = scratch + "/clip.mp4";
        ASSERT_TRUE(QFile::copy(QString::fromStdString(FixturePath("h264_aac.mp4")), video));
        std::lock_guard guard(g_syncedLock);
        g_synced.clear();
    }
    void TearDown() override
    {
        SetErrorSink(nullptr);
        qunsetenv("VIDLUME_DRIVES");
    }
    static bool Synced(const QString& path)
    {
        struct stat info {};
        // A path that does not exist, or cannot be stat'ed, counts as not synced.
        if (::stat(QFile::encodeName(path).constData(), &info) != 0)
            return false;
        std::lock_guard guard(g_syncedLock);
        return g_synced.count({ info.st_dev, info.st_ino }) > 0;
    }
    void Transfer(CQuillmoorDoc& doc, const Guid& target)
    {
        const QStringList paths { video };
        doc.QueueTransfer(static_cast<CSourceDevice*>(doc.FindDeviceById(DEVICE_ComputerSource)), &paths,
            static_cast<CTargetDevice*>(doc.FindDeviceById(target)));
        RunToIdle(doc);
    }

    CRecordingErrorSink sink;
    QString scratch, video;
};

TEST_F(FileSyncTest, TheStickHoldsTheVideoAndTheCompanionsWhenTheTaskEnds)
{
    const QString stick = scratch + "/stick", program = scratch + "/program";
    ASSERT_TRUE(QDir().mkpath(stick));
    ASSERT_TRUE(QDir().mkpath(program));
    // Creates the companion files, each holding its own name, in the folder that is given to the
    // device as its program folder.
    for (const QString& name : CNetbookTgtDev::GetCompanionFiles()) {
        QFile file(program + "/" + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(name.toUtf8());
    }
    // The stick folder appears as drive G, of the removable kind.
    qputenv("VIDLUME_DRIVES", ("G=removable:" + stick).toUtf8());
    CQuillmoorDoc doc;
    static_cast<CNetbookTgtDev*>(doc.FindDeviceById(DEVICE_NetbookTarget))->SetProgramFolder(program);
    Transfer(doc, DEVICE_NetbookTarget);
    ASSERT_EQ(doc.GetSucceededCount(), 1) << sink.errors.join('\n').toStdString();
    // The stick and its Codecs folder are checked as well as the files, because new entries in a
    // folder are durable only once the folder itself is synced.
    QStringList written { stick + "/clip.mp4", stick, stick + "/Codecs" };
    written << stick + "/Glintar.exe";
    // Every companion after the first is expected under Codecs.
    for (const QString& name : CNetbookTgtDev::GetCompanionFiles().mid(1))
        written << stick + "/Codecs/" + name;
    for (const QString& path : written)
        EXPECT_TRUE(Synced(path)) << path.toStdString();
}

TEST_F(FileSyncTest, ThePlayerHoldsTheCopyAndItsDatabaseWhenTheTaskEnds)
{
    const QString player = scratch + "/player";
    ASSERT_TRUE(QDir().mkpath(player));
    ASSERT_TRUE(MakePlayer(player));
    qputenv("VIDLUME_DRIVES", ("G=removable:" + player).toUtf8());
    // The folder is removed so that this test's conversion writes its copy anew.
    QDir(CShell::GetVideosFolder() + "/iTunes").removeRecursively();
    CQuillmoorDoc doc;
    Transfer(doc, DEVICE_IPodTarget);
    ASSERT_EQ(doc.GetHandOverFailedCount(), 0) << sink.errors.join('\n').toStdString();
    const std::vector<PlayerTrack> tracks = ReadPlayer(player);
    ASSERT_EQ(tracks.size(), 1u);
    // The track's file, its folder, the database and the database's folder must all have been
    // synced.
    for (const QString& path : { tracks[0].file, QFileInfo(tracks[0].file).absolutePath(), player + "/iPod_Control/iTunes/iTunesDB",
             player + "/iPod_Control/iTunes" })
        EXPECT_TRUE(Synced(path)) << path.toStdString();
    // The converted file in the players' folder as well.
    EXPECT_TRUE(Synced(CShell::GetVideosFolder() + "/iTunes/clip.mp4"));
}

} // namespace

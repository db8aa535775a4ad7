// The portable players as targets, through the queue: a player made in a folder that the drive
// table offers as a removable drive; video and sound converted for each player, then its database
// read back; and what the user is told when no player is there.

#include "app/CQuillmoorDoc.h"
#include "components/ComponentGroups.h"
#include "conversion/CTranscodeTask.h"
#include "devices/CComputerSrcDev.h"
#include "devices/CComputerTgtDev.h"
#include "devices/CIPadTgtDev.h"
#include "devices/CIPhoneTgtDev.h"
#include "devices/CIPodTgtDev.h"
#include "platform/errors/ErrorReporting.h"
#include "platform/shell/CShell.h"
#include "res/CStringTable.h"
#include "tests/app/PlayerDatabase.h"
#include "tests/app/RecordingErrorSink.h"
#include "tests/app/RunQueue.h"
#include "tests/components/Fixtures.h"
#include "tests/components/Probe.h"
#include "ui/CExStatic.h"
#include "ui/CITunesTgtPage.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QWidget>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using namespace vidlume;
using namespace vidlume::test;

namespace {

class ITunesTargetTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { RegisterComponents(); }
    void SetUp() override
    {
        SetErrorSink(&sink);
        scratch = QString::fromStdString(ScratchFolder());
        player = scratch + "/player";
        ASSERT_TRUE(QDir().mkpath(player));
        ASSERT_TRUE(MakePlayer(player));
        // A stick beside the player: the player is found by its folders, not by its letter.
        ASSERT_TRUE(QDir().mkpath(scratch + "/stick"));
        qputenv("VIDLUME_DRIVES", ("F=removable:" + scratch + "/stick,G=removable:" + player).toUtf8());
        QDir(Folder()).removeRecursively();
        video = scratch + "/clip.mp4";
        audio = scratch + "/song.mp3";
        ASSERT_TRUE(QFile::copy(QString::fromStdString(FixturePath("h264_aac.mp4")), video));
        ASSERT_TRUE(QFile::copy(QString::fromStdString(FixturePath("tone.mp3")), audio));
    }
    void TearDown() override
    {
        SetErrorSink(nullptr);
        qunsetenv("VIDLUME_DRIVES");
    }

    static QString Folder() { return CShell::GetVideosFolder() + "/iTunes"; }
    static QSet<QString> FolderFiles()
    {
        const QStringList names = QDir(Folder()).entryList(QDir::Files);
        return QSet<QString>(names.begin(), names.end());
    }
    void Transfer(CQuillmoorDoc& doc, const Guid& device, const QStringList& paths)
    {
        doc.QueueTransfer(static_cast<CSourceDevice*>(doc.FindDeviceById(DEVICE_ComputerSource)), &paths,
            static_cast<CTargetDevice*>(doc.FindDeviceById(device)));
        RunToIdle(doc);
    }

    CRecordingErrorSink sink;
    QString scratch, player, video, audio;
};

TEST_F(ITunesTargetTest, EachPlayerGetsVideoAndSoundInItsProfileOnTheConnectedPlayer)
{
    const struct {
        Guid device;
        const char* name;
        int width, height;
    } cases[] = {
        { DEVICE_IPadTarget, "Apple iPad", 1024, 768 },
        { DEVICE_IPodTarget, "Apple iPod", 320, 240 },
        { DEVICE_IPhoneTarget, "Apple iPhone", 480, 360 },
    };
    CQuillmoorDoc doc;
    // The players follow the computer target, in this order.
    const auto& devices = doc.GetDevices();
    int computer = -1;
    for (int i = 0; i < int(devices.size()); ++i)
        if (devices[size_t(i)]->GetId() == DEVICE_ComputerTarget)
            computer = i;
    ASSERT_GE(computer, 0);
    ASSERT_GT(int(devices.size()), computer + 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(devices[size_t(computer + 1 + i)]->GetId(), cases[i].device);

    size_t tracksBefore = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(doc.FindDeviceByName(c.name, kTargetDevice), doc.FindDeviceById(c.device));
        const QSet<QString> before = FolderFiles();
        Transfer(doc, c.device, { video, audio });
        EXPECT_EQ(doc.GetFailedCount(), 0);
        EXPECT_EQ(doc.GetHandOverFailedCount(), 0);
        EXPECT_TRUE(sink.errors.isEmpty()) << sink.errors.join('\n').toStdString();

        // One new video and one new sound file in the shared folder; the names already taken
        // by an earlier player get the " (2)" form.
        const QSet<QString> added = FolderFiles() - before;
        ASSERT_EQ(added.size(), 2);
        QString movie, sound;
        for (const QString& name : added)
            (name.endsWith(".mp4") ? movie : sound) = Folder() + "/" + name;
        ASSERT_FALSE(movie.isEmpty());
        ASSERT_TRUE(sound.endsWith(".m4a")) << sound.toStdString();
        const ProbedFile probed = Probe(movie.toStdString());
        ASSERT_NE(probed.Video(), nullptr);
        EXPECT_EQ(probed.Video()->width, c.width);
        EXPECT_EQ(probed.Video()->height, c.height);
        const ProbedFile heard = Probe(sound.toStdString());
        EXPECT_EQ(heard.Video(), nullptr);
        ASSERT_NE(heard.Audio(), nullptr);
        EXPECT_EQ(heard.Audio()->codec, "aac");

        // Only this device handed its files on, each once.
        const std::vector<PlayerTrack> tracks = ReadPlayer(player);
        ASSERT_EQ(tracks.size(), tracksBefore + 2);
        for (const QString& file : { movie, sound }) {
            const std::string title = QFileInfo(file).completeBaseName().toStdString();
            auto track = std::find_if(tracks.begin() + long(tracksBefore), tracks.end(), [&](const PlayerTrack& t) { return t.title == title; });
            ASSERT_NE(track, tracks.end()) << title;
            const bool isMovie = file == movie;
            EXPECT_EQ(track->mediaType, unsigned(isMovie ? ITDB_MEDIATYPE_MOVIE : ITDB_MEDIATYPE_AUDIO)) << title;
            EXPECT_EQ(track->fileType, isMovie ? "MPEG-4 video file" : "AAC audio file");
            EXPECT_NEAR(track->milliseconds, 2000, 150) << title;
            // The copy on the player is the converted file, whole; the converted file stays.
            ASSERT_FALSE(track->file.isEmpty());
            EXPECT_TRUE(track->file.startsWith(player + "/iPod_Control/Music/")) << track->file.toStdString();
            QFile copy(track->file), original(file);
            ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
            ASSERT_TRUE(original.open(QIODevice::ReadOnly));
            EXPECT_EQ(track->size, original.size());
            EXPECT_TRUE(copy.readAll() == original.readAll()) << title;
        }
        tracksBefore = tracks.size();
    }
}

TEST_F(ITunesTargetTest, WhenTheFileCannotGetOntoThePlayerTheUserIsToldWhereItIsAndWhy)
{
    const struct {
        const char* what;
        std::function<void(const QString& scratch, const QString& player)> prepare;
        unsigned message; // names the folder
        QString reason;   // starts the line under it
    } cases[] = {
        { "no player", [](const QString& scratch, const QString&) { qputenv("VIDLUME_DRIVES", ("F=removable:" + scratch + "/stick").toUtf8()); }, 303,
            CStringTable::Text(311) },
        { "a damaged database",
            [](const QString&, const QString& player) {
                QFile db(player + "/iPod_Control/iTunes/iTunesDB");
                ASSERT_TRUE(db.open(QIODevice::WriteOnly | QIODevice::Truncate));
                db.write(QByteArray("mhbd") + QByteArray(400, '\xff'));
            },
            303, "They are not on the player: its database could not be read (" },
        { "no room for music on the player",
            [](const QString&, const QString& player) {
                ASSERT_TRUE(QDir(player + "/iPod_Control/Music").removeRecursively());
                QFile blocker(player + "/iPod_Control/Music");
                ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
            },
            310, "They are not on the player: the copy onto it failed (" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        c.prepare(scratch, player);
        CQuillmoorDoc doc;
        Transfer(doc, DEVICE_IPodTarget, { video });
        // The conversion succeeded; handing it on did not, and says so.
        EXPECT_EQ(doc.GetSucceededCount(), 1);
        EXPECT_EQ(doc.GetFailedCount(), 0);
        EXPECT_EQ(doc.GetHandOverFailedCount(), 1);
        ASSERT_EQ(sink.errors.size(), 1) << sink.errors.join('\n').toStdString();
        const QStringList lines = sink.errors.front().split('\n');
        ASSERT_EQ(lines.size(), 2) << sink.errors.front().toStdString();
        EXPECT_EQ(lines[0], CStringTable::ReplaceAppName(CStringTable::Format(c.message, Folder())));
        EXPECT_TRUE(lines[1].startsWith(c.reason)) << lines[1].toStdString();
        EXPECT_EQ(FolderFiles(), QSet<QString> { "clip.mp4" });
        EXPECT_TRUE(ReadPlayer(player).empty());
        sink.errors.clear();
        TearDown();
    }
}

TEST_F(ITunesTargetTest, AFailedConversionHandsNothingOn)
{
    const QString broken = scratch + "/broken.mp4";
    ASSERT_TRUE(QFile::copy(QString::fromStdString(FixturePath("truncated.mp4")), broken));
    CQuillmoorDoc doc;
    Transfer(doc, DEVICE_IPhoneTarget, { broken });
    EXPECT_EQ(doc.GetFailedCount(), 1);
    // The transfer's own error only: no word about the player, nothing on it.
    ASSERT_EQ(sink.errors.size(), 1) << sink.errors.join('\n').toStdString();
    EXPECT_TRUE(sink.errors.front().startsWith(CStringTable::Text(219))) << sink.errors.front().toStdString();
    EXPECT_TRUE(ReadPlayer(player).empty());
    EXPECT_TRUE(FolderFiles().isEmpty());

    // A task of this device that ended without its file (its graph failed) is announced as
    // finished like any other: nothing is queued for the player.
    auto* iphone = static_cast<CITunesTgtDev*>(doc.FindDeviceById(DEVICE_IPhoneTarget));
    CTranscodeTask failed(static_cast<CComputerSrcDev*>(doc.FindDeviceById(DEVICE_ComputerSource)), iphone, "clip", video, false);
    ASSERT_EQ(failed.ReserveOutput(Folder(), "mp4"), S_OK);
    doc.BroadcastEvent(kTaskFinished, &failed);
    EXPECT_FALSE(doc.IsBusy());
    EXPECT_EQ(sink.errors.size(), 1);
}

TEST_F(ITunesTargetTest, AFolderThatCannotBeMadeFailsTheTaskAtItsStart)
{
    CQuillmoorDoc doc;
    // A file where the folder belongs.
    QDir(Folder()).removeRecursively();
    QFile blocker(Folder());
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    Transfer(doc, DEVICE_IPadTarget, { video });
    QFile::remove(Folder());
    EXPECT_EQ(doc.GetFailedCount(), 1);
    ASSERT_EQ(sink.errors.size(), 1) << sink.errors.join('\n').toStdString();
    EXPECT_TRUE(sink.errors.front().startsWith(CStringTable::Text(219) + "\n\n")) << sink.errors.front().toStdString();
    EXPECT_TRUE(ReadPlayer(player).empty());
}

// The page says whether a player is there; a file converted without one is offered for copying
// once a player is connected, and the copy is reported.
TEST_F(ITunesTargetTest, ThePageShowsThePlayerAndOffersWhatDidNotGetOntoIt)
{
    qputenv("VIDLUME_DRIVES", ("F=removable:" + scratch + "/stick").toUtf8());
    QWidget window; // outlives the document, which deletes the page
    CQuillmoorDoc doc;
    auto* ipod = static_cast<CITunesTgtDev*>(doc.FindDeviceById(DEVICE_IPodTarget));
    auto* page = dynamic_cast<CITunesTgtPage*>(CDevicePage::FromDevice(ipod));
    ASSERT_NE(page, nullptr);
    QStringList asked;
    page->SetAsker([&](const QString& question) {
        asked << question;
        return true;
    });
    page->Create(&window);
    window.show();
    page->show();
    EXPECT_EQ(page->GetPlayerLine()->text(), CStringTable::Format(319, Folder()));

    Transfer(doc, DEVICE_IPodTarget, { video });
    ASSERT_EQ(doc.GetHandOverFailedCount(), 1);
    sink.errors.clear();
    EXPECT_TRUE(asked.isEmpty());

    // The player comes: the file is offered, copied, and the copy shown.
    qputenv("VIDLUME_DRIVES", ("F=removable:" + scratch + "/stick,G=removable:" + player).toUtf8());
    doc.BroadcastEvent(kDeviceArrived, nullptr);
    ASSERT_EQ(asked, QStringList { CStringTable::Format(320, 1, Folder(), QStringLiteral("player")) });
    RunToIdle(doc);
    EXPECT_EQ(doc.GetHandOverFailedCount(), 1);
    EXPECT_TRUE(sink.errors.isEmpty()) << sink.errors.join('\n').toStdString();
    const std::vector<PlayerTrack> tracks = ReadPlayer(player);
    ASSERT_EQ(tracks.size(), 1u);
    EXPECT_EQ(tracks[0].title, "clip");
    const QString line = page->GetPlayerLine()->text();
    EXPECT_TRUE(line.startsWith("Player: player, ")) << line.toStdString();
    EXPECT_TRUE(line.endsWith("\nclip.mp4 was copied onto the player player.")) << line.toStdString();

    // It is on the player now: nothing is offered again.
    doc.BroadcastEvent(kDeviceArrived, nullptr);
    EXPECT_EQ(asked.size(), 1);
    EXPECT_TRUE(CITunesTgtDev::GetFilesNotOnPlayer().isEmpty());
}

} // namespace

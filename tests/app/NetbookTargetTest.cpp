// The netbook target, through the queue, onto folders the drive table offers as removable drives:
// which stick it writes to, the companion files it puts there without ever replacing them, and
// whether it is available at all.

#include "app/CQuillmoorDoc.h"
#include "components/ComponentGroups.h"
#include "conversion/CTargetHandler.h"
#include "devices/CComputerSrcDev.h"
#include "devices/CComputerTgtDev.h"
#include "devices/CNetbookTgtDev.h"
#include "platform/errors/ErrorReporting.h"
#include "tests/app/RecordingErrorSink.h"
#include "tests/app/RunQueue.h"
#include "tests/components/Fixtures.h"
#include "tests/components/Probe.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace vidlume;
using namespace vidlume::test;

namespace {

QByteArray Contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
}

void Write(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

class NetbookTargetTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { RegisterComponents(); }
    void SetUp() override
    {
        SetErrorSink(&sink);
        scratch = QString::fromStdString(ScratchFolder());
        for (const char* folder : { "/stick", "/card", "/program", "/bare" })
            ASSERT_TRUE(QDir().mkpath(scratch + folder));
        for (const QString& name : CNetbookTgtDev::GetCompanionFiles())
            Write(scratch + "/program/" + name, name.toUtf8() + " 1.0");
        video = scratch + "/clip.mp4";
        ASSERT_TRUE(QFile::copy(QString::fromStdString(FixturePath("h264_aac.mp4")), video));
    }
    void TearDown() override
    {
        SetErrorSink(nullptr);
        qunsetenv("VIDLUME_DRIVES");
    }
    static void SetDrives(const QString& drives) { qputenv("VIDLUME_DRIVES", drives.toUtf8()); }

    CNetbookTgtDev* Netbook(CQuillmoorDoc& doc, const QString& programFolder)
    {
        auto* netbook = static_cast<CNetbookTgtDev*>(doc.FindDeviceById(DEVICE_NetbookTarget));
        netbook->SetProgramFolder(programFolder);
        return netbook;
    }
    void Transfer(CQuillmoorDoc& doc, CNetbookTgtDev* netbook)
    {
        const QStringList paths { video };
        doc.QueueTransfer(static_cast<CSourceDevice*>(doc.FindDeviceById(DEVICE_ComputerSource)), &paths, netbook);
        RunToIdle(doc);
    }

    CRecordingErrorSink sink;
    QString scratch, video;
};

TEST_F(NetbookTargetTest, TheFirstStickGetsTheVideoAndTheCompanionsWhichStayAsTheyAre)
{
    // The card reader has the later letter, though it is listed first.
    SetDrives("H=removable:" + scratch + "/card,E=optical:" + scratch + "/bare,G=removable:" + scratch + "/stick");
    CQuillmoorDoc doc;
    CNetbookTgtDev* netbook = Netbook(doc, scratch + "/program");
    ASSERT_EQ(doc.GetDevices().back()->GetId(), DEVICE_NetbookTarget);
    EXPECT_EQ(netbook->GetCurrentFormat(), netbook->GetFormat(0));
    EXPECT_EQ(netbook->GetTargetFolder(), scratch + "/stick");

    Transfer(doc, netbook);
    ASSERT_EQ(doc.GetSucceededCount(), 1) << sink.errors.join('\n').toStdString();
    const ProbedFile probed = Probe((scratch + "/stick/clip.mp4").toStdString());
    ASSERT_NE(probed.Video(), nullptr);
    EXPECT_EQ(probed.Video()->codec, "h264");
    EXPECT_EQ(Contents(scratch + "/stick/Glintar.exe"), "Glintar.exe 1.0");
    const QStringList decoders = CNetbookTgtDev::GetCompanionFiles().mid(1);
    ASSERT_EQ(decoders.size(), 5);
    for (const QString& name : decoders)
        EXPECT_EQ(Contents(scratch + "/stick/Codecs/" + name), name.toUtf8() + " 1.0") << name.toStdString();
    EXPECT_TRUE(QDir(scratch + "/card").isEmpty());

    // Newer companions in the program folder, and one the user changed on the stick: a second
    // transfer replaces neither.
    for (const QString& name : CNetbookTgtDev::GetCompanionFiles())
        Write(scratch + "/program/" + name, name.toUtf8() + " 2.0");
    Write(scratch + "/stick/Codecs/mc_dec_avc.dll", "the user's own");
    Transfer(doc, netbook);
    EXPECT_EQ(doc.GetSucceededCount(), 2);
    EXPECT_TRUE(QFileInfo::exists(scratch + "/stick/clip (2).mp4"));
    EXPECT_EQ(Contents(scratch + "/stick/Glintar.exe"), "Glintar.exe 1.0");
    EXPECT_EQ(Contents(scratch + "/stick/Codecs/mc_dec_avc.dll"), "the user's own");
    EXPECT_EQ(Contents(scratch + "/stick/Codecs/mc_dec_aac.dll"), "mc_dec_aac.dll 1.0");
    EXPECT_TRUE(sink.errors.isEmpty()) << sink.errors.join('\n').toStdString();
}

TEST_F(NetbookTargetTest, WithoutCompanionsOnlyTheVideoIsWritten)
{
    SetDrives("G=removable:" + scratch + "/stick");
    CQuillmoorDoc doc;
    Transfer(doc, Netbook(doc, scratch + "/bare"));
    ASSERT_EQ(doc.GetSucceededCount(), 1) << sink.errors.join('\n').toStdString();
    EXPECT_EQ(QDir(scratch + "/stick").entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList { "clip.mp4" });
}

TEST_F(NetbookTargetTest, AvailableOnlyWhileARemovableDriveIsThere)
{
    CQuillmoorDoc doc;
    CNetbookTgtDev* netbook = Netbook(doc, scratch + "/program");
    const struct {
        QString drives;
        bool available;
    } cases[] = {
        { "", false },
        { "E=optical:" + scratch + "/bare,F=fixed:" + scratch + "/card", false },
        // A floppy's letter is never a stick's; a stick that was pulled out is no drive.
        { "A=removable:" + scratch + "/card,G=removable:" + scratch + "/gone", false },
        { "G=removable:" + scratch + "/stick", true },
    };
    for (const auto& c : cases) {
        SetDrives(c.drives);
        EXPECT_EQ(netbook->IsAvailable(), c.available) << c.drives.toStdString();
        EXPECT_EQ(netbook->GetTargetFolder().isEmpty(), !c.available) << c.drives.toStdString();
    }
    // Its turn comes after the stick went: the task fails at its start, nothing is written.
    SetDrives("E=optical:" + scratch + "/bare");
    Transfer(doc, netbook);
    EXPECT_EQ(doc.GetFailedCount(), 1);
    EXPECT_EQ(sink.errors.size(), 1);
    EXPECT_TRUE(QDir(scratch + "/bare").isEmpty());
}

TEST_F(NetbookTargetTest, TheCommandLinesDriveSwitchPicksTheStick)
{
    SetDrives("G=removable:" + scratch + "/stick,H=removable:" + scratch + "/card");
    CQuillmoorDoc doc;
    CNetbookTgtDev* netbook = Netbook(doc, scratch + "/bare");
    QString error;
    EXPECT_FALSE(netbook->SelectDrive("E:", &error));
    EXPECT_TRUE(error.contains(scratch + "/card")) << error.toStdString();
    ASSERT_TRUE(netbook->SelectDrive("h:", &error));
    Transfer(doc, netbook);
    EXPECT_TRUE(QFileInfo::exists(scratch + "/card/clip.mp4"));
    EXPECT_TRUE(QDir(scratch + "/stick").isEmpty());
}

TEST_F(NetbookTargetTest, QueuedTasksKeepTheStickAndProfileTheyWereQueuedWith)
{
    SetDrives("G=removable:" + scratch + "/stick,H=removable:" + scratch + "/card");
    CQuillmoorDoc doc;
    CNetbookTgtDev* netbook = Netbook(doc, scratch + "/bare");
    auto* computer = static_cast<CSourceDevice*>(doc.FindDeviceById(DEVICE_ComputerSource));
    CTargetHandler* mpeg4 = netbook->GetCurrentFormat();
    ASSERT_GT(mpeg4->GetProfileCount(), 1);
    QString error;
    ASSERT_TRUE(netbook->SelectDrive("H", &error));
    mpeg4->SelectProfile(1);
    const QStringList two { video, video };
    doc.QueueTransfer(computer, &two, netbook);
    // The user picks the other stick and profile before their turn comes (a stick that arrived
    // and took the box's first place does the same).
    ASSERT_TRUE(netbook->SelectDrive("G", &error));
    mpeg4->SelectProfile(0);
    RunToIdle(doc);
    ASSERT_EQ(doc.GetSucceededCount(), 2) << sink.errors.join('\n').toStdString();
    EXPECT_TRUE(QDir(scratch + "/stick").isEmpty());
    const int width = mpeg4->GetProfile(1).m_video.width;
    ASSERT_NE(width, mpeg4->GetProfile(0).m_video.width);
    for (const char* name : { "/card/clip.mp4", "/card/clip (2).mp4" }) {
        const ProbedFile probed = Probe((scratch + name).toStdString());
        ASSERT_NE(probed.Video(), nullptr) << name;
        EXPECT_EQ(probed.Video()->width, width) << name;
    }
    // What the user chose last is still chosen.
    EXPECT_EQ(mpeg4->GetCurrentProfileIndex(), 0);
    EXPECT_EQ(mpeg4->m_video.width, mpeg4->GetProfile(0).m_video.width);

    // Queued for G, which is pulled out before its turn (its empty mount point stays): the task
    // fails and writes onto no other stick.
    const QStringList one { video };
    doc.QueueTransfer(computer, &one, netbook);
    SetDrives("H=removable:" + scratch + "/card");
    RunToIdle(doc);
    EXPECT_EQ(doc.GetFailedCount(), 1);
    EXPECT_TRUE(QDir(scratch + "/stick").isEmpty());
    EXPECT_EQ(QDir(scratch + "/card").entryList(QDir::Files), (QStringList { "clip (2).mp4", "clip.mp4" }));
}

TEST_F(NetbookTargetTest, OnlyTheFormatThePageShowsIsOffered)
{
    SetDrives("G=removable:" + scratch + "/stick");
    CQuillmoorDoc doc;
    CNetbookTgtDev* netbook = Netbook(doc, scratch + "/bare");
    ASSERT_EQ(netbook->GetFormatCount(), 1);
    EXPECT_EQ(netbook->GetFormat(0)->GetExtension(), "mp4");
    // A handler of another device is not taken.
    auto* computer = static_cast<CTargetDevice*>(doc.FindDeviceById(DEVICE_ComputerTarget));
    ASSERT_GT(computer->GetFormatCount(), 2);
    netbook->SetCurrentFormat(computer->GetFormat(2));
    EXPECT_EQ(netbook->GetCurrentFormat(), netbook->GetFormat(0));
}

} // namespace

// The video DVD device on discs given as drives: folders holding VIDEO_TS with information files
// built byte by byte.

#include "tests/devices/DvdInfoFileTest.h"
#include "tests/components/Fixtures.h"

#include "conversion/CTranscodeTask.h"
#include "devices/CComputerTgtDev.h"
#include "devices/CVideoDVDSrcDev.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vidlume;
using namespace vidlume::test;

namespace {

class VideoDvdDeviceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        const std::vector<uint8_t> english { 0x00, 0x05, 'e', 'n', 0, 0, 0, 0 };
        TestTitleSet withSound;
        withSound.audio = { english };
        withSound.chains = { { 0, 999, 0, 0x01, 0x05 }, { 1000, 1100, 0, 0, 0x10 } };
        withSound.titles = { { 1 }, { 1, 2, 1 } };
        TestTitleSet silent = withSound;
        silent.audio.clear();
        TestTitleSet third = withSound;
        third.titles = { { 2 } };
        Write("MOVIE", 1, MakeInfoFile(withSound));
        Write("MOVIE", 2, MakeInfoFile(silent));
        Write("MOVIE", 3, MakeInfoFile(third));
        Write("MOVIE", 4, QByteArray(100, 'x')); // damaged: too short to be read
        QDir(folder.path()).mkpath("stick");
        qputenv("VIDLUME_DRIVES", QStringLiteral("G=removable:%1/stick,E=optical:%1/MOVIE,F=optical:%1/missing").arg(folder.path()).toUtf8());
    }
    void TearDown() override { qunsetenv("VIDLUME_DRIVES"); }

    void Write(const QString& disc, int titleSet, const QByteArray& bytes)
    {
        const QString videoTs = folder.path() + "/" + disc + "/VIDEO_TS";
        QDir().mkpath(videoTs);
        QFile file(videoTs + QStringLiteral("/VTS_%1_0.IFO").arg(titleSet, 2, 10, QLatin1Char('0')));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    QTemporaryDir folder;
};

} // namespace

TEST_F(VideoDvdDeviceTest, ListsTheOpticalDrivesAndTheTitlesOfTheDisc)
{
    CVideoDVDSrcDev device(nullptr);
    EXPECT_EQ(device.GetDriveList(), QStringList({ "E: (MOVIE)", "F: (no disc)" }));
    EXPECT_EQ(device.GetSelectedDrive(), "E:");
    ASSERT_TRUE(device.ReadDisc());
    // Set 1 gives two titles, set 2 none (no sound), set 3 one, set 4 is damaged.
    ASSERT_EQ(device.GetTitleCount(), 3);
    EXPECT_EQ(device.GetTitle(1)->m_sectorRanges.size(), 3u);
    EXPECT_EQ(device.GetTitle(1)->m_duration, 65 + 10 + 65);
    EXPECT_EQ(device.GetTitle(2)->GetVobPattern(), folder.path() + "/MOVIE/VIDEO_TS/VTS_03_?.VOB");
    EXPECT_EQ(device.GetReadProblems().size(), 1);
    EXPECT_EQ(CVideoDVDSrcDev::DescribeTitle(*device.GetTitle(1), 1),
        "Title 2\nDuration:\t2:20\nAudio:\tEnglish (Dolby Digital, 5.1 Surround)\nSubtitles:\tNo subtitles");

    // Tasks are named after the disc and the title's place in the list.
    CComputerTgtDev target(nullptr);
    QList<CTranscodeTask*> tasks;
    const QStringList locators { device.GetTitle(2)->GetLocator() };
    ASSERT_TRUE(device.CreateTasks(&tasks, &target, &locators));
    ASSERT_EQ(tasks.size(), 1);
    EXPECT_EQ(tasks[0]->GetTitle(), "MOVIE - Title 3");
    EXPECT_EQ(tasks[0]->GetSourcePath(), locators[0]);
    qDeleteAll(tasks);

    // The empty drive: no titles, and a reading that keeps nothing of the disc before.
    device.SetSelectedDriveIndex(1);
    EXPECT_TRUE(device.ReadDisc());
    EXPECT_EQ(device.GetTitleCount(), 0);
    device.SetSelectedDriveIndex(2);
    EXPECT_FALSE(device.ReadDisc()) << "no such drive";
}

TEST_F(VideoDvdDeviceTest, TheCommandLineNamesADriveAndGetsItsTitles)
{
    CVideoDVDSrcDev device(nullptr);
    struct Case {
        QString drive;
        QStringList arguments;
        int items;        // -1: refused
        QString saying;   // in the reason, when refused
    };
    const Case cases[] = {
        { "", {}, 3, "" },
        { "e:", {}, 3, "" },
        { "F:", {}, -1, "holds no video titles" },
        { "G:", {}, -1, "F: (no disc)" },
        { "E:", { "/some/file.vob" }, -1, "-drive" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.drive.toStdString());
        QList<CSourceItem> items;
        QString error;
        const bool ok = device.GetCommandLineItems(c.drive, c.arguments, true, &items, &error);
        EXPECT_EQ(ok, c.items >= 0) << error.toStdString();
        if (ok) {
            ASSERT_EQ(items.size(), c.items);
            EXPECT_TRUE(items[0].text.startsWith("Title 1\nDuration: 1:05")) << items[0].text.toStdString();
            EXPECT_EQ(items[0].path, device.GetTitle(0)->GetLocator());
        } else {
            EXPECT_TRUE(error.contains(c.saying)) << error.toStdString();
        }
    }
}

// The drive chosen stays chosen by its letter when drives before it come and go.
TEST_F(VideoDvdDeviceTest, TheSelectedDriveIsKeptByItsLetter)
{
    CVideoDVDSrcDev device(nullptr);
    device.SetSelectedDriveIndex(1);
    EXPECT_EQ(device.GetSelectedDrive(), "F:");
    qputenv("VIDLUME_DRIVES", QStringLiteral("F=optical:%1/missing,H=optical:%1/MOVIE").arg(folder.path()).toUtf8());
    device.RefreshDrives();
    EXPECT_EQ(device.GetSelectedDriveIndex(), 0);
    EXPECT_EQ(device.GetSelectedDrive(), "F:");
    qputenv("VIDLUME_DRIVES", QStringLiteral("D=optical:%1/MOVIE,E=optical:%1/MOVIE,F=optical:%1/missing").arg(folder.path()).toUtf8());
    device.RefreshDrives();
    EXPECT_EQ(device.GetSelectedDriveIndex(), 2);
    EXPECT_EQ(device.GetSelectedDrive(), "F:");
    // Gone: the first drive is chosen.
    qputenv("VIDLUME_DRIVES", QStringLiteral("H=optical:%1/MOVIE").arg(folder.path()).toUtf8());
    device.RefreshDrives();
    EXPECT_EQ(device.GetSelectedDrive(), "H:");
}

// Reading the same disc again keeps its titles and what the user chose for them; another disc
// starts afresh.
TEST_F(VideoDvdDeviceTest, TheSameDiscKeepsTheUsersChoices)
{
    CVideoDVDSrcDev device(nullptr);
    ASSERT_TRUE(device.ReadDisc());
    ASSERT_EQ(device.GetTitleCount(), 3);
    CTitleInfo* title = device.GetTitle(1);
    title->m_audioStream = 0;
    title->m_subtitleStream = -1;
    title->m_startPosition = 50'000'000;
    title->m_stopPosition = 90'000'000;
    EXPECT_TRUE(device.SetDiscContents(CVideoDVDSrcDev::ReadDiscContents(folder.path() + "/MOVIE/VIDEO_TS")));
    ASSERT_EQ(device.GetTitle(1), title);
    EXPECT_EQ(title->m_subtitleStream, -1);
    EXPECT_EQ(title->m_startPosition, 50'000'000);
    EXPECT_EQ(title->m_stopPosition, 90'000'000);

    // The same place with another title table is another disc.
    TestTitleSet other;
    other.audio = { { 0x00, 0x01, 'f', 'r', 0, 0, 0, 0 } };
    other.chains = { { 0, 5000, 0, 0x02, 0 } };
    other.titles = { { 1 } };
    Write("MOVIE", 1, MakeInfoFile(other));
    EXPECT_FALSE(device.SetDiscContents(CVideoDVDSrcDev::ReadDiscContents(folder.path() + "/MOVIE/VIDEO_TS")));
    ASSERT_EQ(device.GetTitleCount(), 2);
    EXPECT_EQ(device.GetTitle(1)->m_startPosition, -1);
    EXPECT_EQ(device.GetTitle(1)->m_subtitleStream, 0);
}

// A disc nobody mounted is read through the drive's device node (here an image stands in for
// it); an empty drive has no label in the system's table and reads as no disc.
TEST_F(VideoDvdDeviceTest, AnUnmountedDiscIsReadThroughItsDevice)
{
    const QString image = QString::fromStdString(FixturePath("dvd.iso"));
    const struct {
        Drive drive;
        QString root;
    } cases[] = {
        { { 'E', DriveType::Optical, "", "VIDLUME_DVD", image }, image },
        { { 'E', DriveType::Optical, "", "", image }, "" },
        { { 'E', DriveType::Optical, "", "LABEL", "/dev/no-such-drive" }, "" },
        { { 'E', DriveType::Optical, folder.path() + "/MOVIE", "MOVIE", "/dev/sr9" }, folder.path() + "/MOVIE" },
        { { 'E', DriveType::Optical, folder.path() + "/unmounted-now", "MOVIE", image }, "" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.drive.device.toStdString() + " " + c.drive.root.toStdString());
        EXPECT_EQ(CVideoDVDSrcDev::DiscRoot(c.drive), c.root);
    }
    const CDvdDiscContents disc = CVideoDVDSrcDev::ReadDiscContents(image + "/VIDEO_TS");
    EXPECT_EQ(disc.volumeId, "VIDLUME_DVD");
    EXPECT_EQ(disc.titles.size(), 3u);
}

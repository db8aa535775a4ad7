// The audio CD source over CD images the drive table offers as drives: the drive list, the table
// of contents with its two-second offset, the track texts and durations, CD-Text names, and the
// tasks made from marked tracks and from command-line locators.

#include "conversion/CTranscodeTask.h"
#include "devices/CAudioCDDrive.h"
#include "devices/CAudioCDSrcDev.h"
#include "devices/IDevicePage.h"
#include "tests/components/CdImages.h"
#include "tests/components/Fixtures.h"

#include <QFile>

#include <gtest/gtest.h>

#include <memory>

using namespace vidlume;
using namespace vidlume::test;

namespace {

struct Discs {
    std::string folder;
    CdImage music, mixed, text;
};

// E: three tracks, G: a data track then a sound track, J: the same three tracks with CD-Text.
const Discs& TestDiscs()
{
    static Discs discs = [] {
        Discs d;
        d.folder = ScratchFolder();
        std::string error;
        EXPECT_TRUE(MakeCdImage(d.folder, "music", { { 13523 }, { 4037 }, { 76 } }, &d.music, &error)) << error;
        EXPECT_TRUE(MakeCdImage(d.folder, "mixed", { { 300, true }, { 200 } }, &d.mixed, &error)) << error;
        EXPECT_TRUE(MakeCdImage(d.folder, "songs",
            { { 13523, false, "First/One", "Band: A" }, { 4037, false, "Second?", "" }, { 76, false, "", "" } }, &d.text, &error,
            "Greatest"))
            << error;
        return d;
    }();
    return discs;
}

class AudioCDTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const Discs& d = TestDiscs();
        // Listed out of order, with a stick and a fixed volume among them: only optical drives count.
        qputenv("VIDLUME_DRIVES", QString("J=optical:%1,E=optical:%2,F=removable:%4,G=optical:%3,H=fixed:%4")
                                      .arg(QString::fromStdString(d.text.path), QString::fromStdString(d.music.path),
                                          QString::fromStdString(d.mixed.path), QString::fromStdString(d.folder))
                                      .toUtf8());
    }
    void TearDown() override
    {
        qunsetenv("VIDLUME_DRIVES");
        RegisterDevicePage(DEVICE_AudioCDSource, {});
    }
};

class CMarkedRowsPage final : public IDevicePage {
public:
    explicit CMarkedRowsPage(QList<int> rows) : m_rows(std::move(rows)) { }
    void OnDocumentEvent(int, CTranscodeTask*) override { }
    void GetTransferFiles(QStringList*) override { }
    void GetCheckedItems(QList<int>* rows, bool ask) override
    {
        asked = ask;
        *rows = m_rows;
    }
    void UncheckAll() override { }
    QString GetFolderPath() const override { return {}; }
    bool asked = false;

private:
    QList<int> m_rows;
};

} // namespace

TEST_F(AudioCDTest, ReadsTheTableOfContentsInFramesFromTheFirstTrack)
{
    CAudioCDDrive drive;
    EXPECT_EQ(drive.GetTrackCount(), -1);
    ASSERT_TRUE(drive.OpenDrive('E'));
    ASSERT_EQ(drive.GetTrackCount(), 3);
    const int starts[] = { 0, 13523, 17560 }, lengths[] = { 13523, 4037, 76 };
    for (int p = 0; p < 3; ++p) {
        EXPECT_EQ(drive.GetTrackStart(p), starts[p]) << p;
        EXPECT_EQ(drive.GetTrackLength(p), lengths[p]) << p;
    }
    EXPECT_TRUE(drive.GetTrackTitle(0).isEmpty());
    // Opening another drive closes the first; closing empties the table.
    ASSERT_TRUE(drive.OpenDrive('G'));
    EXPECT_EQ(drive.GetTrackCount(), 2); // the data track is listed like a sound track
    drive.CloseDrive();
    EXPECT_EQ(drive.GetTrackCount(), -1);
    EXPECT_FALSE(drive.IsOpen());
    // A stick, a missing drive: nothing opens.
    EXPECT_FALSE(drive.OpenDrive('F'));
    EXPECT_FALSE(drive.OpenDrive('Q'));
    EXPECT_EQ(drive.GetTrackCount(), -1);
}

TEST_F(AudioCDTest, ListsOpticalDrivesInLetterOrderAndTheTracksOfTheSelectedOne)
{
    CAudioCDSrcDev device(nullptr);
    EXPECT_EQ(device.GetName(), "Audio CD");
    EXPECT_EQ(device.GetDriveList(), QStringList({ "E: (music)", "G: (mixed)", "J: (songs)" }));
    EXPECT_EQ(device.GetSelectedDrive(), "E:");
    ASSERT_TRUE(device.ReadDisc());
    // 13523 frames are 180 whole seconds: 03:00.
    EXPECT_EQ(device.GetTrackTexts(),
        QStringList({ "Track 1\nDuration:\t03:00", "Track 2\nDuration:\t00:53", "Track 3\nDuration:\t00:01" }));
    EXPECT_EQ(device.GetSelectedDuration(), 180 + 53 + 1);

    device.SetSelectedDrive(1);
    ASSERT_TRUE(device.ReadDisc());
    EXPECT_EQ(device.GetTrackTexts().size(), 2);

    // A selection outside the list reads nothing and leaves no texts behind.
    device.SetSelectedDrive(7);
    EXPECT_EQ(device.GetSelectedDrive(), "");
    EXPECT_FALSE(device.ReadDisc());
    EXPECT_TRUE(device.GetTrackTexts().isEmpty());
    EXPECT_EQ(device.GetSelectedDuration(), 0);
}

TEST_F(AudioCDTest, AMissingOrBrokenImageReadsAsNoDisc)
{
    // libcdio gives up on a broken sheet with an error message, which by its own handler would end the program.
    const Discs& d = TestDiscs();
    const QString broken = QString::fromStdString(d.folder) + "/broken.cue";
    QFile sheet(broken);
    ASSERT_TRUE(sheet.open(QIODevice::WriteOnly));
    sheet.write("FILE \"broken.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n  TRACK 02 MODE1/2352\n `  INDEX 00 00:00:10\n");
    sheet.close();
    ASSERT_TRUE(QFile::copy(QString::fromStdString(d.music.path).replace(".cue", ".bin"), QString::fromStdString(d.folder) + "/broken.bin"));
    // A cdrdao sheet whose track lost its mode to a byte 0: libcdio's parser would divide by zero.
    const QString cut = QString::fromStdString(d.folder) + "/cut.toc";
    QFile toc(cut);
    ASSERT_TRUE(toc.open(QIODevice::WriteOnly));
    toc.write(QByteArray("CD_DA\nTRACK\0\0 AUDIO\nFILE \"broken.bin\" 01:0:Ba\n", 44));
    toc.close();
    qputenv("VIDLUME_DRIVES", QString("E=optical:%1/gone.cue,G=optical:%2,H=optical:%3").arg(QString::fromStdString(d.folder), broken, cut).toUtf8());
    CAudioCDSrcDev device(nullptr);
    EXPECT_EQ(device.GetDriveList(), QStringList({ "E: (gone)", "G: (broken)", "H: (cut)" }));
    for (int drive = 0; drive < 3; ++drive) {
        device.SetSelectedDrive(drive);
        EXPECT_FALSE(device.ReadDisc());
        EXPECT_TRUE(device.GetTrackTexts().isEmpty());
    }
}

TEST_F(AudioCDTest, CdTextGivesTheTracksTheirNames)
{
    CAudioCDSrcDev device(nullptr);
    device.SetSelectedDrive(2);
    ASSERT_TRUE(device.ReadDisc());
    // The disc's performer stands in for a track without one; a track without a title keeps its number.
    EXPECT_EQ(device.GetTrackTexts(),
        QStringList({ "Band: A - First/One\nDuration:\t03:00", "Band: A - Second?\nDuration:\t00:53", "Track 3\nDuration:\t00:01" }));
    EXPECT_EQ(device.GetTrackName(0), "Band_ A - First_One");
    EXPECT_EQ(device.GetTrackName(1), "Band_ A - Second_");
    EXPECT_EQ(device.GetTrackName(2), "Audio CD - Track 3");
}

TEST_F(AudioCDTest, FileNamesHoldNoCharacterADriveRefuses)
{
    const std::pair<QString, QString> cases[] = {
        { "AC/DC - Back in Black", "AC_DC - Back in Black" },
        { "What?: \"Yes\" <No> | *", "What__ _Yes_ _No_ _ _" },
        { "Tab\there\\", "Tab_here_" },
        { "...Dots...", "Dots" },
        { "Plain", "Plain" },
    };
    for (const auto& [text, name] : cases)
        EXPECT_EQ(CAudioCDSrcDev::MakeFileName(text), name) << text.toStdString();
}

TEST_F(AudioCDTest, MarkedTracksBecomeAudioTasksWithLocators)
{
    CMarkedRowsPage* page = nullptr;
    RegisterDevicePage(DEVICE_AudioCDSource, [&page](CBaseDevice*) {
        auto made = std::make_unique<CMarkedRowsPage>(QList<int> { 1, 4 });
        page = made.get();
        return made;
    });
    CAudioCDSrcDev device(nullptr);
    ASSERT_NE(page, nullptr);
    device.SetSelectedDrive(1);
    QList<CTranscodeTask*> tasks;
    ASSERT_TRUE(device.CreateTasks(&tasks, nullptr, nullptr));
    EXPECT_TRUE(page->asked);
    ASSERT_EQ(tasks.size(), 2);
    EXPECT_EQ(tasks[0]->GetTitle(), "Audio CD - Track 2");
    EXPECT_EQ(tasks[0]->GetSourcePath(), "G:1");
    EXPECT_EQ(tasks[1]->GetTitle(), "Audio CD - Track 5");
    EXPECT_EQ(tasks[1]->GetSourcePath(), "G:4"); // not on the disc: the source refuses it when the task starts
    for (CTranscodeTask* task : tasks) {
        EXPECT_TRUE(task->IsAudioOnly());
        delete task;
    }
}

TEST_F(AudioCDTest, TheCommandLineNamesTheDriveAndGetsLocators)
{
    CAudioCDSrcDev device(nullptr);
    QList<CSourceItem> items;
    QString error;
    ASSERT_TRUE(device.GetCommandLineItems("j:", {}, true, &items, &error)) << error.toStdString();
    ASSERT_EQ(items.size(), 3);
    EXPECT_EQ(items[0].path, "J:0");
    EXPECT_EQ(items[2].path, "J:2");
    EXPECT_TRUE(items[0].text.startsWith("Band: A - First/One\n"));

    QList<CTranscodeTask*> tasks;
    const QStringList locators { "J:0", "J:2", "nonsense", "J:-1" };
    ASSERT_TRUE(device.CreateTasks(&tasks, nullptr, &locators));
    ASSERT_EQ(tasks.size(), 2);
    EXPECT_EQ(tasks[0]->GetTitle(), "Band_ A - First_One");
    EXPECT_EQ(tasks[1]->GetTitle(), "Audio CD - Track 3");
    qDeleteAll(tasks);

    const struct {
        QString drive;
        QStringList arguments;
    } refused[] = { { "F:", {} }, { "Q:", {} }, { "E:x", {} }, { "E:", { "/tmp/a.mp3" } } };
    for (const auto& c : refused) {
        items.clear();
        EXPECT_FALSE(device.GetCommandLineItems(c.drive, c.arguments, false, &items, &error)) << c.drive.toStdString();
        EXPECT_FALSE(error.isEmpty());
    }
}

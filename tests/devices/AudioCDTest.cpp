// The audio CD source over CD images the drive table offers as drives: the drive list, the table
// of contents with its two-second offset, sessions and data tracks, CUE sheets with their own
// files and text, the track texts and durations, CD-Text names, and the tasks made from marked
// tracks and from command-line locators.

#include "conversion/CTranscodeTask.h"
#include "devices/CAudioCDDrive.h"
#include "devices/CAudioCDSrcDev.h"
#include "devices/IDevicePage.h"
#include "platform/drives/CCueSheet.h"
#include "platform/drives/COpticalDisc.h"
#include "platform/errors/ErrorReporting.h"
#include "tests/components/CdImages.h"
#include "tests/components/Fixtures.h"

#include <QDir>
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

class CRecordedErrors final : public IErrorSink {
public:
    CRecordedErrors() { SetErrorSink(this); }
    ~CRecordedErrors() override { SetErrorSink(nullptr); }
    void ShowError(const QString& text, bool) override { errors << text; }
    void ShowMissingComponent(const QString& text, const QString&) override { errors << text; }
    QStringList errors;
};

// Every sector of the track as the disc's reader hands it over.
QByteArray TrackBytes(COpticalDisc& disc, const CDiscTrack& track)
{
    QByteArray bytes(qsizetype(track.length) * 2352, '\0');
    std::string detail;
    EXPECT_TRUE(disc.ReadImageSectors(track.start, track.length, reinterpret_cast<uint8_t*>(bytes.data()), &detail)) << detail;
    return bytes;
}

QByteArray Bytes(const std::vector<uint8_t>& data)
{
    return QByteArray(reinterpret_cast<const char*>(data.data()), qsizetype(data.size()));
}

void WriteText(const QString& path, const QByteArray& text)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
}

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
    ASSERT_EQ(drive.GetTrackCount(), 2);
    EXPECT_FALSE(drive.IsAudioTrack(0));
    EXPECT_TRUE(drive.IsAudioTrack(1));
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
    device.EnumerateDrives();
    EXPECT_EQ(device.GetDriveList(), QStringList({ "E: (music)", "G: (mixed)", "J: (songs)" }));
    device.SelectDrive('e');
    EXPECT_EQ(device.GetSelectedDrive(), "E:");
    ASSERT_TRUE(device.ReadDisc());
    // 13523 frames are 180 whole seconds: 03:00.
    EXPECT_EQ(device.GetTrackTexts(),
        QStringList({ "Track 1\nDuration:\t03:00", "Track 2\nDuration:\t00:53", "Track 3\nDuration:\t00:01" }));
    EXPECT_EQ(device.GetSelectedDuration(), 180 + 53 + 1);

    // The data track is listed as one.
    device.SelectDrive('G');
    ASSERT_TRUE(device.ReadDisc());
    EXPECT_EQ(device.GetTrackTexts(), QStringList({ "Track 1\nData track: not converted", "Track 2\nDuration:\t00:02" }));

    // A drive that is not there reads nothing and leaves no texts behind.
    device.SelectDrive('Q');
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
    device.EnumerateDrives();
    EXPECT_EQ(device.GetDriveList(), QStringList({ "E: (gone)", "G: (broken)", "H: (cut)" }));
    for (const char drive : { 'E', 'G', 'H' }) {
        device.SelectDrive(drive);
        EXPECT_FALSE(device.ReadDisc());
        EXPECT_TRUE(device.GetTrackTexts().isEmpty());
        EXPECT_TRUE(device.GetDiscContents().problem.startsWith(QString(drive) + ": holds no audio CD")) << device.GetDiscContents().problem.toStdString();
    }
}

TEST_F(AudioCDTest, CdTextGivesTheTracksTheirNames)
{
    CAudioCDSrcDev device(nullptr);
    device.EnumerateDrives();
    device.SelectDrive('J');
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
        { QString::fromUtf8("Second \xc2\x93" "Caf\x7f"), "Second _Caf_" }, // C1 and DEL controls too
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
    device.EnumerateDrives();
    device.SelectDrive('E');
    ASSERT_TRUE(device.ReadDisc());
    QList<CTranscodeTask*> tasks;
    ASSERT_TRUE(device.CreateTasks(&tasks, nullptr, nullptr));
    EXPECT_TRUE(page->asked);
    ASSERT_EQ(tasks.size(), 2);
    EXPECT_EQ(tasks[0]->GetTitle(), "Audio CD - Track 2");
    EXPECT_EQ(tasks[0]->GetSourcePath(), "E:1");
    EXPECT_EQ(tasks[1]->GetTitle(), "Audio CD - Track 5");
    EXPECT_EQ(tasks[1]->GetSourcePath(), "E:4"); // not on the disc: the source refuses it when the task starts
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

TEST_F(AudioCDTest, CueSheetsReadTheFilesTheyName)
{
    // The same three tracks in a .bin of another name, in a .bin per track, in a WAVE per track.
    const std::string folder = ScratchFolder();
    const std::vector<CdTrack> tracks { { 300 }, { 151 }, { 76 } };
    const struct {
        const char* name;
        CdSheet sheet;
    } layouts[] = { { "plain", { "album" } }, { "split", { {}, true } }, { "waves", { {}, true, true } } };
    for (const auto& layout : layouts) {
        SCOPED_TRACE(layout.name);
        CdImage image;
        std::string error;
        ASSERT_TRUE(MakeCdImage(folder, layout.name, tracks, &image, &error, "", layout.sheet)) << error;
        QString why;
        std::unique_ptr<COpticalDisc> disc = COpticalDisc::OpenPath(QString::fromStdString(image.path), &why);
        ASSERT_NE(disc, nullptr) << why.toStdString();
        ASSERT_EQ(disc->Tracks().size(), 3);
        const int starts[] = { 0, 300, 451 };
        for (int p = 0; p < 3; ++p) {
            EXPECT_EQ(disc->Tracks()[p].start, starts[p]) << p;
            EXPECT_EQ(disc->Tracks()[p].length, tracks[size_t(p)].frames) << p;
            EXPECT_TRUE(TrackBytes(*disc, disc->Tracks()[p]) == Bytes(image.tracks[size_t(p)])) << p;
        }
        // A read across two files.
        QByteArray across(2 * 2352, '\0');
        std::string detail;
        ASSERT_TRUE(disc->ReadImageSectors(299, 2, reinterpret_cast<uint8_t*>(across.data()), &detail)) << detail;
        EXPECT_TRUE(across == Bytes(image.tracks[0]).right(2352) + Bytes(image.tracks[1]).left(2352));
    }
}

TEST_F(AudioCDTest, ASheetWhoseFileIsMissingSaysWhichFile)
{
    const QString folder = QString::fromStdString(ScratchFolder());
    CdImage image;
    std::string error;
    ASSERT_TRUE(MakeCdImage(folder.toStdString(), "two", { { 80 }, { 90 } }, &image, &error, "", { {}, true })) << error;
    ASSERT_TRUE(QFile::remove(folder + "/two-02.bin"));
    qputenv("VIDLUME_DRIVES", ("F=optical:" + QString::fromStdString(image.path)).toUtf8());
    CAudioCDSrcDev device(nullptr);
    QList<CSourceItem> items;
    QString why;
    EXPECT_FALSE(device.GetCommandLineItems("F:", {}, true, &items, &why));
    EXPECT_TRUE(why.contains("two-02.bin is missing")) << why.toStdString();

    // A sheet naming its files in another case, with backslashes, as one written elsewhere does.
    WriteText(folder + "/dos.cue", "FILE \"SUB\\TWO-01.BIN\" BINARY\r\n  TRACK 01 AUDIO\r\n    INDEX 01 00:00:00\r\n");
    QDir(folder).mkdir("sub");
    ASSERT_TRUE(QFile::copy(folder + "/two-01.bin", folder + "/sub/two-01.bin"));
    std::unique_ptr<COpticalDisc> disc = COpticalDisc::OpenPath(folder + "/dos.cue", &why);
    ASSERT_NE(disc, nullptr) << why.toStdString();
    EXPECT_EQ(disc->Tracks().size(), 1);
}

TEST_F(AudioCDTest, TheLastTrackOfASessionEndsAtItsLeadOut)
{
    // A CD-Extra as a drive reports it: the data track of the second session starts a session gap
    // (lead-out, lead-in and pre-gap) after the music ends.
    auto track = [](int number, int start, bool audio, int session) {
        CDiscTrack made;
        made.number = number;
        made.start = start;
        made.audio = audio;
        made.session = session;
        return made;
    };
    QList<CDiscTrack> tracks { track(1, 0, true, 1), track(2, 1000, true, 1), track(3, 1500 + COpticalDisc::kSessionGap, false, 2) };
    ASSERT_TRUE(COpticalDisc::MeasureTracks(&tracks, 1500 + COpticalDisc::kSessionGap + 700));
    EXPECT_EQ(tracks[0].length, 1000);
    EXPECT_EQ(tracks[1].length, 500);
    EXPECT_EQ(tracks[2].length, 700);
    // Starts that do not ascend are no table of contents.
    tracks[1].start = 0;
    EXPECT_FALSE(COpticalDisc::MeasureTracks(&tracks, 20000));

    // The same disc as a CUE sheet: its files hold the sessions end to end.
    CdImage image;
    std::string error;
    ASSERT_TRUE(MakeCdImage(ScratchFolder(), "extra", { { 1000 }, { 500 }, { 300, true, "", "", 2 } }, &image, &error)) << error;
    std::unique_ptr<COpticalDisc> disc = COpticalDisc::OpenPath(QString::fromStdString(image.path));
    ASSERT_NE(disc, nullptr);
    ASSERT_EQ(disc->Tracks().size(), 3);
    EXPECT_EQ(disc->Tracks()[1].length, 500);
    EXPECT_EQ(disc->Tracks()[2].start, 1500 + COpticalDisc::kSessionGap);
    EXPECT_EQ(disc->Tracks()[2].session, 2);
    EXPECT_TRUE(TrackBytes(*disc, disc->Tracks()[1]) == Bytes(image.tracks[1]));
    EXPECT_TRUE(TrackBytes(*disc, disc->Tracks()[2]) == Bytes(image.tracks[2]));
}

TEST_F(AudioCDTest, ADataTrackBecomesNoTaskAndTheUserIsToldWhy)
{
    CMarkedRowsPage* page = nullptr;
    RegisterDevicePage(DEVICE_AudioCDSource, [&page](CBaseDevice*) {
        auto made = std::make_unique<CMarkedRowsPage>(QList<int> { 0, 1 });
        page = made.get();
        return made;
    });
    CRecordedErrors shown;
    CAudioCDSrcDev device(nullptr);
    device.EnumerateDrives();
    device.SelectDrive('G');
    ASSERT_TRUE(device.ReadDisc());
    QList<CTranscodeTask*> tasks;
    ASSERT_TRUE(device.CreateTasks(&tasks, nullptr, nullptr));
    ASSERT_EQ(tasks.size(), 1);
    EXPECT_EQ(tasks[0]->GetSourcePath(), "G:1");
    ASSERT_EQ(shown.errors.size(), 1);
    EXPECT_TRUE(shown.errors[0].contains("Track 1 of G: is a data track")) << shown.errors[0].toStdString();
    qDeleteAll(tasks);
    tasks.clear();
    // The same from the command line's locators.
    const QStringList locators { "G:0" };
    ASSERT_TRUE(device.CreateTasks(&tasks, nullptr, &locators));
    EXPECT_TRUE(tasks.isEmpty());
    EXPECT_EQ(shown.errors.size(), 2);
}

TEST_F(AudioCDTest, SheetTextIsUtf8WhenItIsValidUtf8)
{
    const std::string folder = ScratchFolder();
    const struct {
        const char* name;
        std::string title;  // as the sheet's bytes have it
        QString shown;      // as the list shows it
        QString fileName;
    } cases[] = {
        { "utf8", "Second \xe2\x80\x93 Caf\xc3\xa9", QString::fromUtf8("Band - Second \xe2\x80\x93 Caf\xc3\xa9"), QString::fromUtf8("Band - Second \xe2\x80\x93 Caf\xc3\xa9") },
        { "latin1", "Caf\xe9 \xab" "1\xbb", QString::fromUtf8("Band - Caf\xc3\xa9 \xc2\xab" "1\xc2\xbb"), QString::fromUtf8("Band - Caf\xc3\xa9 \xc2\xab" "1\xc2\xbb") },
        { "controls", "A\tB\x01" "C", "Band - A B C", "Band - A B C" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CdImage image;
        std::string error;
        CdSheet sheet;
        sheet.cueText = true;
        ASSERT_TRUE(MakeCdImage(folder, c.name, { { 80, false, c.title, "Band" } }, &image, &error, "Album", sheet)) << error;
        qputenv("VIDLUME_DRIVES", ("F=optical:" + QString::fromStdString(image.path)).toUtf8());
        CAudioCDSrcDev device(nullptr);
        device.EnumerateDrives();
        device.SelectDrive('F');
        ASSERT_TRUE(device.ReadDisc()) << device.GetDiscContents().problem.toStdString();
        ASSERT_EQ(device.GetTrackTexts().size(), 1);
        EXPECT_EQ(device.GetTrackTexts()[0].section('\n', 0, 0), c.shown);
        EXPECT_EQ(device.GetTrackName(0), c.fileName);
    }
}

TEST_F(AudioCDTest, WithoutAChosenDriveTheFirstAudioCdIsTaken)
{
    // E: a folder (a video DVD's place), F: a missing image, G: music.
    const Discs& d = TestDiscs();
    qputenv("VIDLUME_DRIVES", QString("E=optical:%1,F=optical:%1/none.cue,G=optical:%2").arg(QString::fromStdString(d.folder), QString::fromStdString(d.music.path)).toUtf8());
    const QList<CAudioCDSrcDev::CDriveEntry> drives = CAudioCDSrcDev::ReadDrives();
    ASSERT_EQ(drives.size(), 3);
    EXPECT_EQ(CAudioCDSrcDev::ChooseDrive(drives, QChar()), 'G');
    EXPECT_EQ(CAudioCDSrcDev::ChooseDrive(drives, 'e'), 'E');  // a choice made stays while the drive is there
    EXPECT_EQ(CAudioCDSrcDev::ChooseDrive(drives, 'K'), 'G');
    EXPECT_EQ(CAudioCDSrcDev::ChooseDrive({}, 'K'), QChar());

    CAudioCDSrcDev device(nullptr);
    QList<CSourceItem> items;
    QString error;
    ASSERT_TRUE(device.GetCommandLineItems("", {}, false, &items, &error)) << error.toStdString();
    EXPECT_EQ(items.size(), 3);
    EXPECT_EQ(items[0].path, "G:0");
    items.clear();
    EXPECT_FALSE(device.GetCommandLineItems("E:", {}, false, &items, &error));
    EXPECT_TRUE(error.startsWith("E: holds no audio CD")) << error.toStdString();
}

TEST_F(AudioCDTest, ASheetThatCannotBeADiscSaysWhy)
{
    const QString folder = QString::fromStdString(ScratchFolder());
    WriteText(folder + "/a.bin", QByteArray(2352 * 10, '\x11'));
    WriteText(folder + "/a.mp3", "ID3");
    const struct {
        QByteArray sheet;
        const char* reason;
    } cases[] = {
        { "TRACK 01 AUDIO\nINDEX 01 00:00:00\n", "line 1: a TRACK before any FILE" },
        { "FILE a.mp3 MP3\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n", "line 1: a.mp3 is a MP3 file; only BINARY and WAVE files can be read" },
        { "FILE \"a.bin\" BINARY\nTRACK 01 CDG\nINDEX 01 00:00:00\n", "line 2: the track mode CDG is unknown" },
        { "FILE \"a.bin\" BINARY\nTRACK 01 AUDIO\nINDEX 00 00:00:00\n", "track 1 has no INDEX 01" },
        { "FILE \"a.bin\" BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:10\n", "track 1 starts after the end of a.bin" },
        { "FILE \"a.bin\" BINARY\nTRACK 02 AUDIO\nINDEX 01 00:00:00\nTRACK 01 AUDIO\nINDEX 01 00:00:05\n", "line 4: the track number 01 is out of order" },
        { "FILE \"a.bin\" BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:05\nTRACK 02 AUDIO\nINDEX 01 00:00:02\n", "track 2 starts before the end of track 1" },
        { "FILE \"a.bin\" BINARY\nTRACK 01 AUDIO\nINDEX 01 00:61:00\n", "line 3: 00:61:00 is no position" },
        { "FILE \"a.bin\" BINARY\n", "names no track" },
    };
    for (const auto& c : cases) {
        QString why;
        EXPECT_EQ(CCueSheet::Parse(c.sheet, folder, "x.cue", &why), nullptr) << c.sheet.toStdString();
        EXPECT_TRUE(why.contains(c.reason)) << why.toStdString();
    }
    // What a sheet may hold besides: comments, unquoted names, lower case, gaps of silence.
    QString why;
    const std::unique_ptr<CCueSheet> sheet = CCueSheet::Parse(
        "REM GENRE Rock\nfile a.bin binary\n  track 01 audio\n    pregap 00:02:00\n    index 01 00:00:00\n  TRACK 02 AUDIO\n    INDEX 00 00:00:03\n    INDEX 01 00:00:04\n",
        folder, "x.cue", &why);
    ASSERT_NE(sheet, nullptr) << why.toStdString();
    ASSERT_EQ(sheet->Tracks().size(), 2);
    EXPECT_EQ(sheet->Tracks()[1].rawStart, 4);
    EXPECT_EQ(sheet->RawSectors(), 10);
}

TEST_F(AudioCDTest, ATitleTheUserGivesIsKeptForThatDiscAlone)
{
    // A disc the music database has an identifier for, one with CD-Text (the CD-Text artist stays)
    // and one that starts with its data track (no identifier: kept by its table of contents). E
    // and J hold the same tracks, which makes them one disc to the database and here.
    const struct {
        char drive;
        int position;
        QString name; // of the task, after the title is given
    } cases[] = {
        { 'E', 2, "Mine" },
        { 'J', 0, "Band_ A - Mine" },
        { 'G', 1, "Mine" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.drive);
        CAudioCDSrcDev device(nullptr);
        device.EnumerateDrives();
        device.SelectDrive(c.drive);
        ASSERT_TRUE(device.ReadDisc());
        QString error;
        ASSERT_TRUE(device.RenameTrack(c.position, " Mine\n", &error)) << error.toStdString();
        EXPECT_EQ(device.GetTrackName(c.position), c.name);
        EXPECT_EQ(device.GetTrackTags(c.position).Get("title"), "Mine");
    }
    // Read again, as after a restart: each disc has its own title back, and only that one.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.drive);
        CAudioCDSrcDev device(nullptr);
        device.EnumerateDrives();
        device.SelectDrive(c.drive);
        ASSERT_TRUE(device.ReadDisc());
        EXPECT_EQ(device.GetTrackName(c.position), c.name);
        EXPECT_NE(device.GetTrackName(c.position - 1), c.name);
        EXPECT_EQ(device.GetTrackTexts()[c.position].section('\n', 0, 0), c.name.contains("Band") ? "Band: A - Mine" : "Mine");
    }
    // A data track has no title to give.
    CAudioCDSrcDev device(nullptr);
    device.EnumerateDrives();
    device.SelectDrive('G');
    ASSERT_TRUE(device.ReadDisc());
    QString error;
    EXPECT_FALSE(device.RenameTrack(0, "Data", &error));
    EXPECT_FALSE(error.isEmpty());
}

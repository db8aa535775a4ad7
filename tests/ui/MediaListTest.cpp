/*
 * Drives the media list control on screen and off against real files in a temporary folder: which
 * entries are listed and in what order, the background worker that fills in each file's details
 * and its cache, marks, renaming, deleting, double-clicks, the context menu, the properties dialog
 * and the folder watch. Helpers write files with one fixed modification time so whole row texts
 * can be compared, copy fixtures or make clips with the ffmpeg command line, and answer modal
 * message boxes and menus from timers that fire inside their own event loops. The fixture
 * registers the components once per suite and gives each test a fresh temporary folder.
 */
#include "ui/CMLCEdit.h"
#include "ui/CMediaInfoCache.h"
#include "ui/CMediaListCtrl.h"
#include "ui/CMediaListWorker.h"
#include "ui/CPropertiesDlg.h"
#include "ui/CShellFolder.h"

#include "components/ComponentGroups.h"
#include "platform/errors/ErrorReporting.h"
#include "res/CStringTable.h"
#include "tests/app/RecordingErrorSink.h"
#include "tests/components/Fixtures.h"

#include <QAction>
#include <QScopeGuard>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QHeaderView>
#include <QMenu>
#include <QMessageBox>
#include <QStandardPaths>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QtEndian>

#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <unistd.h>

using namespace vidlume;

// Readable failure messages.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace {

// Every wait on the worker or on a window state times out after this many milliseconds.
constexpr int kWait = 120000; // ms; a bound for the worker, generous for sanitizer builds

// Every file the tests make carries this modification time, so row texts can be compared whole.
const QDateTime kFileTime(QDate(2021, 3, 4), QTime(12, 0));
// kFileTime's date written as dd.MM.yyyy; the first test checks that the file system really keeps
// it.
const QString kDate = "04.03.2021";

// Writes the content, closes the file, then reopens it to set the modification time. Closing first
// flushes the written bytes, so no later write can move the time set afterwards; setFileTime needs
// an open file.
void MakeFile(const QString& path, const QByteArray& content = {})
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(content);
    file.close();
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    file.setFileTime(kFileTime, QFileDevice::FileModificationTime);
}

// Goes through MakeFile so the copy carries kFileTime like every other file the tests make.
void CopyFixture(const std::string& fixture, const QString& path)
{
    const QString source = QString::fromStdString(test::FixturePath(fixture));
    ASSERT_FALSE(source.isEmpty());
    QFile in(source);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    MakeFile(path, in.readAll());
}

// A file made by the ffmpeg command line with the given arguments, once per program.
QString MadeByFfmpeg(const QString& name, const QStringList& arguments)
{
    // A static directory lives until the program ends, so each named clip is made once and reused
    // by later tests in the same run.
    static QTemporaryDir dir;
    const QString path = dir.filePath(name);
    if (!QFile::exists(path)) {
        std::string error;
        // The output path goes after the given arguments, as the last item of the ffmpeg command
        // line.
        if (!test::RunFfmpeg(arguments + QStringList { path }, &error)) {
            ADD_FAILURE() << "ffmpeg could not make " << name.toStdString() << ": " << error;
            // On failure the test is marked failed without stopping, and callers get an empty
            // path.
            return {};
        }
    }
    return path;
}

// An MP4 whose index is complete (length, picture size) but whose media data is cut off right
// after the data box's header, so no frame can be decoded.
QByteArray IndexOnlyMp4()
{
    // The faststart flag puts the index box before the media data, so cutting the file after the
    // media data header still leaves the whole index.
    const QString full = MadeByFfmpeg("indexed.mp4",
        { "-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25:duration=2", "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt",
            "yuv420p", "-movflags", "+faststart" });
    QFile file(full);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray data = file.readAll();
    qsizetype offset = 0;
    // Walks the top-level boxes: each starts with a 4-byte big-endian size, then a 4-byte type.
    while (offset + 8 <= data.size()) {
        const quint32 size = qFromBigEndian<quint32>(data.constData() + offset);
        if (data.mid(offset + 4, 4) == "mdat")
            return data.left(offset + 8);
        // A size below 8 cannot be stepped over (0 and 1 mean to the end of the file and a 64-bit
        // size), so the walk stops there.
        if (size < 8)
            break;
        offset += size;
    }
    ADD_FAILURE() << "no media data box in the faststart clip";
    return {};
}

ItemIdList PlaceOf(const QString& path)
{
    return CShellFolder::FromPath(path).GetList();
}

// The first line of a row's text is the item's name; later lines carry the details.
QString FirstLine(const QString& text)
{
    return text.section('\n', 0, 0);
}

QStringList RowNames(const CMediaListCtrl& list)
{
    QStringList names;
    for (int row = 0; row < list.GetItemCount(); ++row)
        names << FirstLine(list.GetItemText(row));
    return names;
}

// The numeric kind of each row. In these tests, folder rows (whose text ends in "Folder") are 3
// and rows added with AddItem are 4.
QList<int> RowKinds(const CMediaListCtrl& list)
{
    QList<int> kinds;
    for (int row = 0; row < list.GetItemCount(); ++row)
        kinds << list.GetItemKind(row);
    return kinds;
}

// Answers the message boxes that open while it lives with the button, from inside their own
// event loops, and remembers what they said.
class BoxAnswerer {
public:
    // Polls every 5 ms. A modal box's exec runs its own event loop, which still fires this timer,
    // so the click closes the box and lets the call that opened it return.
    explicit BoxAnswerer(QMessageBox::StandardButton button)
    {
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this, button] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            // No modal box is up yet, or the active modal widget is not a message box, so nothing
            // is done until the next tick.
            if (!box || !box->isVisible())
                return;
            // The text and icon are recorded before the click, one entry per box answered, in the
            // order the boxes opened.
            texts << box->text();
            icons << box->icon();
            box->button(button)->click();
        });
        m_timer.start();
    }

    // Texts of the boxes answered so far; tests compare them whole or by count.
    QStringList texts;
    QList<QMessageBox::Icon> icons;

private:
    QTimer m_timer;
};

// Selects whole rows after clearing the old selection. The first given row becomes the current
// one, which the key handlers act on, without changing the selection. An empty list leaves the
// current index as it was.
void SelectRows(CMediaListCtrl& list, const QList<int>& rows)
{
    list.selectionModel()->clearSelection();
    for (int row : rows)
        list.selectionModel()->select(list.model()->index(row, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    if (!rows.isEmpty())
        list.selectionModel()->setCurrentIndex(list.model()->index(rows.front(), 0), QItemSelectionModel::NoUpdate);
}

// Returns false when the worker is still running after kWait.
bool WaitForWorker(CMediaListCtrl& list)
{
    return QTest::qWaitFor([&] { return !list.IsWorkerRunning(); }, kWait);
}

// A list in a shown, active window, with check boxes and the given switches.
struct ShownList {
    // The switches are set before Attach. ready is false when the window never became active, and
    // then key presses would not reach the list.
    explicit ShownList(bool audio = true, bool folders = true)
    {
        list.SetShowAudio(audio);
        list.SetShowFolders(folders);
        list.Attach();
        list.resize(600, 400);
        list.show();
        list.activateWindow();
        ready = QTest::qWaitForWindowActive(&list);
    }
    CMediaListCtrl list;
    bool ready = false;
};

// The part of the area that is not white.
QRect InkBounds(const QImage& image, const QRect& area)
{
    // Uses inclusive edges, so a pixel on area.right() or area.bottom() counts. An area that is
    // all white gives an empty QRect.
    QRect bounds;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (image.pixelColor(x, y) != QColor(Qt::white))
                bounds |= QRect(x, y, 1, 1);
    return bounds;
}

// The part of a picture that shows on white: not transparent, not white.
QRect VisibleBounds(const QImage& image)
{
    // Compares rgb() so a white pixel counts as white whatever its alpha; fully transparent pixels
    // never count.
    QRect bounds;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.alpha() != 0 && c.rgb() != QColor(Qt::white).rgb())
                bounds |= QRect(x, y, 1, 1);
        }
    return bounds;
}

QPoint RowPoint(const CMediaListCtrl& list, int row, int column)
{
    // The centre of a cell, used as the point for mouse clicks.
    return list.visualRect(list.model()->index(row, column)).center();
}

class MediaListTest : public testing::Test {
protected:
    // Runs once before the suite's first test, not once per test.
    static void SetUpTestSuite() { RegisterComponents(); }

    // isValid is false when the temporary folder could not be made.
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }
    QString Path(const QString& name) const { return m_dir.filePath(name); }
    void MakeFolder(const QString& name) { ASSERT_TRUE(QDir(m_dir.path()).mkpath(name)); }

    QTemporaryDir m_dir;
};

} // namespace

// Checks the listing under each combination of the folder, audio and video switches.
TEST_F(MediaListTest, ListsSubFoldersFirstThenTheFilesTheSwitchesAllow)
{
    MakeFolder("b-folder");
    // A folder whose name ends in a video extension.
    MakeFolder("x.mp4");
    for (const char* name : { "a.avi", "CLIP.MP4", "clip", ".mp4", "song.WAV", "notes.txt" })
        MakeFile(Path(name));
    // Guards the text comparisons below: they hold only if the file system kept kFileTime.
    ASSERT_EQ(QFileInfo(Path("a.avi")).lastModified().toString("dd.MM.yyyy"), kDate);

    struct Case {
        bool folders, audio, video;
        QStringList names;
        QList<int> kinds;
    } cases[] = {
        { true, false, true, { "b-folder", "x.mp4", "a.avi", "CLIP.MP4" }, { 3, 3, 1, 1 } },
        { true, true, true, { "b-folder", "x.mp4", "a.avi", "CLIP.MP4", "song.WAV" }, { 3, 3, 1, 1, 2 } },
        { true, true, false, { "b-folder", "x.mp4", "song.WAV" }, { 3, 3, 2 } },
        // Without folders, a folder named like a video is listed as one.
        { false, true, true, { "a.avi", "CLIP.MP4", "song.WAV", "x.mp4" }, { 1, 1, 2, 1 } },
    };
    // The files named "clip" and ".mp4" and notes.txt are in no expected list.
    const ItemIdList place = PlaceOf(m_dir.path());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.names.join(' ').toStdString());
        CMediaListCtrl list;
        list.SetShowFolders(c.folders);
        list.SetShowAudio(c.audio);
        list.SetShowVideo(c.video);
        list.Attach();
        // A list that has only been attached is in device mode until a folder fills it.
        EXPECT_TRUE(list.IsDeviceMode());
        list.FillFromFolder(&place);
        EXPECT_FALSE(list.IsDeviceMode());
        EXPECT_EQ(list.GetFolderPath(), QDir::cleanPath(m_dir.path()));
        EXPECT_EQ(RowNames(list), c.names);
        EXPECT_EQ(RowKinds(list), c.kinds);
        // After filling, the first row is selected.
        EXPECT_EQ(list.GetSelectedRows(), QList<int> { 0 });
        for (int row = 0; row < list.GetItemCount(); ++row) {
            const QString name = c.names[row];
            EXPECT_EQ(list.GetItemPath(row), QDir::cleanPath(Path(name)));
            // Until the worker has been at a file, its row says so; the listing itself never
            // runs the event loop, so nothing has arrived yet.
            const QString date = QFileInfo(Path(name)).lastModified().toString("dd.MM.yyyy");
            // Folder rows show "Folder"; file rows show a reading note and their date until the
            // worker gets to them.
            const QString expected = c.kinds[row] == 3 ? name + "\nFolder" : name + "\nReading file information...\nDate:\t" + date;
            EXPECT_EQ(list.GetItemText(row), expected);
            const QSize picture = list.GetItem(row)->bitmap.GetSize();
            // Every row starts with a 48 x 48 placeholder picture.
            EXPECT_EQ(picture, QSize(48, 48));
        }
        // The worker is waited for before the list goes out of scope.
        EXPECT_TRUE(WaitForWorker(list));
    }
}

TEST_F(MediaListTest, WorkerShowsWhatEachFileHoldsAndCachesIt)
{
    CopyFixture("h264_aac.mp4", Path("clip.mp4"));
    CopyFixture("tone.wav", Path("tone.wav"));
    CopyFixture("text.mp4", Path("broken.mp4"));
    // 125.9 seconds must show as 2:05: 125 whole seconds are 2 minutes and 5 seconds.
    const QString longTone = MadeByFfmpeg("long.wav", { "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=8000:duration=125.9", "-ac", "1", "-c:a", "pcm_s16le" });
    ASSERT_FALSE(longTone.isEmpty());
    {
        QFile tone(longTone);
        ASSERT_TRUE(tone.open(QIODevice::ReadOnly));
        // Copied into the test folder through MakeFile so it carries kFileTime.
        MakeFile(Path("long.wav"), tone.readAll());
    }
    // An index with no frames: the length and size can be read but no picture can.
    MakeFile(Path("noframe.mp4"), IndexOnlyMp4());

    CMediaListCtrl list;
    list.SetShowAudio(true);
    list.Attach();
    QSignalSpy finished(&list, &CMediaListCtrl::WorkerFinished);
    const ItemIdList place = PlaceOf(m_dir.path());
    list.FillFromFolder(&place);
    // Files are listed by name.
    ASSERT_EQ(RowNames(list), (QStringList { "broken.mp4", "clip.mp4", "long.wav", "noframe.mp4", "tone.wav" }));
    EXPECT_TRUE(list.IsWorkerRunning());
    // Waits on the WorkerFinished signal instead of polling.
    ASSERT_TRUE(finished.wait(kWait));
    EXPECT_FALSE(list.IsWorkerRunning());

    const QString date = "\nDate:\t" + kDate;
    const QString video = "\nDuration:\t0:02\nResolution:\t320 x 240" + date;
    const QString unknown = "\nUnknown format" + date;
    // The text fixture is not a readable media file.
    EXPECT_EQ(list.GetItemText(0), "broken.mp4" + unknown);
    EXPECT_EQ(list.GetItemText(1), "clip.mp4" + video);
    EXPECT_EQ(list.GetItemText(2), "long.wav\nDuration:\t2:05\nFormat:\t8000 Hz, 1 channels and 16 bits" + date);
    // The length and size are known but no frame could be decoded: the row says what is known.
    EXPECT_EQ(list.GetItemText(3), "noframe.mp4" + video);
    EXPECT_EQ(list.GetItemText(4), "tone.wav\nDuration:\t0:02\nFormat:\t44100 Hz, 2 channels and 16 bits" + date);

    // The video's row shows a frame; the others keep their placeholders.
    const CMediaListItem* clip = list.GetItem(1);
    // The frame keeps the clip's shape at 48 pixels high: 320 x 240 is 4:3, and 48 / 3 x 4 = 64.
    EXPECT_EQ(clip->bitmap.GetSize(), QSize(64, 48));
    EXPECT_FALSE(clip->bitmap.HasAlpha());
    const QRgb centre = clip->bitmap.GetImage().pixel(32, 24);
    // Fails only when the centre pixel is pure black.
    EXPECT_FALSE(qRed(centre) == qGreen(centre) && qGreen(centre) == qBlue(centre) && qRed(centre) == 0) << "the frame is black";
    for (int row : { 0, 2, 3, 4 }) {
        EXPECT_EQ(list.GetItem(row)->bitmap.GetSize(), QSize(48, 48)) << row;
        EXPECT_TRUE(list.GetItem(row)->bitmap.HasAlpha()) << row;
    }

    // Listed again in the same run, everything comes from the cache, including the first
    // verdict on the file whose frame failed.
    list.Refresh();
    // The same signal fires again after Refresh.
    ASSERT_TRUE(finished.wait(kWait));
    EXPECT_EQ(list.GetItemText(1), "clip.mp4" + video);
    EXPECT_EQ(list.GetItem(1)->bitmap.GetSize(), QSize(64, 48));
    EXPECT_EQ(list.GetItemText(2), "long.wav\nDuration:\t2:05\nFormat:\t8000 Hz, 1 channels and 16 bits" + date);
    // On this second listing, noframe.mp4 shows "Unknown format" and no longer the length and size
    // it showed before.
    EXPECT_EQ(list.GetItemText(3), "noframe.mp4" + unknown);

    // A file that changed since (one that was still being written, say) is analysed again.
    CopyFixture("h264_aac.mp4", Path("broken.mp4"));
    // The copy keeps kFileTime, so only its size and contents differ from the cached entry.
    list.Refresh();
    ASSERT_TRUE(finished.wait(kWait));
    EXPECT_EQ(list.GetItemText(0), "broken.mp4" + video);
}

TEST_F(MediaListTest, StoppingNeverWaitsAndAStoppedWorkersResultsAreDropped)
{
    MakeFolder("a");
    // b holds only a folder, so listing it gives the worker nothing to fetch.
    MakeFolder("b/only-a-folder");
    MakeFile(Path("a/clip.mp4"), "not really");
    const ItemIdList a = PlaceOf(Path("a")), b = PlaceOf(Path("b"));

    ShownList shown;
    ASSERT_TRUE(shown.ready);
    CMediaListCtrl& list = shown.list;
    {
        // With the fetch lock held here, the worker cannot get past its first file.
        std::unique_lock lock(CMediaInfoCache::Lock());
        // The worker starts on a.mp4 and blocks on the held lock.
        list.FillFromFolder(&a);
        ASSERT_TRUE(list.IsWorkerRunning());

        // Renaming waits until the worker is done.
        QTest::keyClick(&list, Qt::Key_F2);
        // Null when no editor was ever made; either way no visible editor may be open.
        auto* edit = list.findChild<CMLCEdit*>();
        EXPECT_TRUE(!edit || !edit->isVisible());

        // Listing another folder retires the blocked worker without waiting for it.
        list.FillFromFolder(&b);
        EXPECT_FALSE(list.IsWorkerRunning()); // nothing there to fetch
        // The one row is b's subfolder.
        ASSERT_EQ(list.GetItemCount(), 1);
    }
    // The old worker finishes its file and ends; its result must not land on the new rows.
    EXPECT_TRUE(QTest::qWaitFor([] { return CMediaListCtrl::GetLiveWorkerCount() == 0; }, kWait));
    // Once every worker has ended, the row still shows the folder text and not a.mp4's details.
    EXPECT_EQ(list.GetItemText(0), "only-a-folder\nFolder");

    // A list destroyed while its worker has files to go leaves the thread to the joining at the
    // application's end, which stops and joins whatever still runs.
    for (int i = 0; i < 20; ++i)
        CopyFixture("h264_aac.mp4", Path(QString("a/copy%1.mp4").arg(i)));
    // Twenty copies give the worker more files than it can finish before the list is destroyed.
    auto doomed = std::make_unique<CMediaListCtrl>();
    doomed->Attach();
    doomed->FillFromFolder(&a);
    EXPECT_TRUE(doomed->IsWorkerRunning());
    doomed.reset();
    // JoinAll must leave no worker alive.
    CMediaListWorker::JoinAll();
    EXPECT_EQ(CMediaListCtrl::GetLiveWorkerCount(), 0);
}

TEST_F(MediaListTest, CheckedItemsFallBackToTheSelectionOnlyOnYes)
{
    // Device rows: the page's own items.
    CMediaListCtrl list;
    list.Attach();
    // AddItem returns the new row.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(list.AddItem(QImage(), i, QString("Title %1\nTrack").arg(i), false), i);
    // The fifth item, given 99, still lands on row 4: rows follow the order of adding, not the
    // number passed.
    EXPECT_EQ(list.AddItem(QImage(), 99, "Last", false), 4);
    EXPECT_EQ(RowKinds(list), (QList<int> { 4, 4, 4, 4, 4 }));
    SelectRows(list, { 1, 3 });

    QList<int> items;
    {
        BoxAnswerer answer(QMessageBox::No);
        // With false, nothing is asked; with true, string 293 is shown with no icon, and answering
        // No leaves the list empty.
        list.GetCheckedItems(&items, false);
        EXPECT_TRUE(answer.texts.isEmpty());
        list.GetCheckedItems(&items, true);
        EXPECT_EQ(answer.texts, QStringList { CStringTable::Text(293) });
        EXPECT_EQ(answer.icons, QList<QMessageBox::Icon> { QMessageBox::NoIcon });
    }
    EXPECT_TRUE(items.isEmpty());
    {
        // Nothing marked or selected: no question whose answer does nothing, but what to do.
        SelectRows(list, {});
        // One informative box, with no question, when nothing is marked or selected.
        BoxAnswerer answer(QMessageBox::Ok);
        list.GetCheckedItems(&items, true);
        EXPECT_EQ(answer.texts, QStringList { "Nothing is marked or selected. Mark the items to transfer, then try again." });
        EXPECT_EQ(answer.icons, QList<QMessageBox::Icon> { QMessageBox::Information });
        // A list with no rows at all gives another message.
        CMediaListCtrl empty;
        empty.Attach();
        empty.GetCheckedItems(&items, true);
        EXPECT_EQ(answer.texts.size(), 2);
        EXPECT_EQ(answer.texts.value(1), "There is nothing here to transfer.");
        EXPECT_TRUE(items.isEmpty());
        // Restores the selection for the next block.
        SelectRows(list, { 1, 3 });
    }
    {
        BoxAnswerer answer(QMessageBox::Yes);
        list.GetCheckedItems(&items, true);
        EXPECT_EQ(answer.texts.size(), 1);
        // Yes takes the selected rows, in row order.
        EXPECT_EQ(items, (QList<int> { 1, 3 }));

        // Marked rows are taken without a question.
        items.clear();
        // Marked in the order 4 then 2, yet returned as 2, 4, with no new box.
        list.SetCheck(4, true);
        list.SetCheck(2, true);
        list.GetCheckedItems(&items, true);
        EXPECT_EQ(items, (QList<int> { 2, 4 }));
        EXPECT_EQ(answer.texts.size(), 1);
        list.UncheckAll();
        EXPECT_FALSE(list.GetCheck(2) || list.GetCheck(4));
    }

    // In a folder, only files count.
    MakeFolder("sub");
    // The folder sub is listed first, then the two files.
    MakeFile(Path("a.mp4"));
    MakeFile(Path("b.mp4"));
    CMediaListCtrl folderList;
    folderList.Attach();
    const ItemIdList place = PlaceOf(m_dir.path());
    folderList.FillFromFolder(&place);
    // Selects the folder and both files; only the two file paths must come back.
    SelectRows(folderList, { 0, 1, 2 });
    QStringList files;
    {
        BoxAnswerer answer(QMessageBox::Yes);
        folderList.GetCheckedFiles(&files);
    }
    EXPECT_EQ(files, (QStringList { QDir::cleanPath(Path("a.mp4")), QDir::cleanPath(Path("b.mp4")) }));
    EXPECT_TRUE(WaitForWorker(folderList));
}

TEST_F(MediaListTest, ClicksToggleMarksAndTheAllHeaderTogglesThemAll)
{
    MakeFolder("sub");
    MakeFile(Path("a.mp4"));
    MakeFile(Path("b.mp4"));
    ShownList shown;
    ASSERT_TRUE(shown.ready);
    CMediaListCtrl& list = shown.list;
    const ItemIdList place = PlaceOf(m_dir.path());
    list.FillFromFolder(&place);
    // The folder row, then the two files.
    ASSERT_EQ(RowKinds(list), (QList<int> { 3, 1, 1 }));
    QSignalSpy notified(&list, &CMediaListCtrl::Notify);
    const int check = list.GetCheckColumn();
    ASSERT_EQ(check, 0);

    // A click on a file's check cell marks it.
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, RowPoint(list, 1, check));
    EXPECT_TRUE(list.GetCheck(1));
    // A click on the name cell must leave the mark as it is.
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, RowPoint(list, 1, list.GetTextColumn()));
    EXPECT_TRUE(list.GetCheck(1)) << "a click beside the mark changed it";
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, RowPoint(list, 0, check));
    // The folder's check cell does not take a mark.
    EXPECT_FALSE(list.GetCheck(0)) << "a folder got a mark it cannot show";
    // All three clicks send MLN_CLICK, including the one on the folder.
    ASSERT_EQ(notified.size(), 3);
    for (const auto& n : notified)
        EXPECT_EQ(n.at(0).toInt(), MLN_CLICK);

    QHeaderView* header = list.header();
    // The middle of header section 0, which the drawing test names "All".
    const QPoint all(header->sectionViewportPosition(0) + header->sectionSize(0) / 2, header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, all); // not all marked: mark all
    // The folder row stays unmarked even when all are marked.
    EXPECT_EQ((QList<bool> { list.GetCheck(0), list.GetCheck(1), list.GetCheck(2) }), (QList<bool> { false, true, true }));
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, all); // all marked: clear all
    EXPECT_EQ((QList<bool> { list.GetCheck(0), list.GetCheck(1), list.GetCheck(2) }), (QList<bool> { false, false, false }));
    EXPECT_TRUE(WaitForWorker(list));
}

TEST_F(MediaListTest, ColumnsRowsAndDrawing)
{
    // With check boxes the name column is 600 - 36 - 76 - 1 = 487 pixels wide; without them it is
    // 600 - 76 - 1 = 523.
    struct Case {
        bool checkBoxes;
        QStringList titles;
        QList<int> widths; // for a 600-pixel wide client area
    } cases[] = {
        { true, { "All", "Thumbnail", "Name" }, { 36, 76, 600 - 36 - 76 - 1 } },
        { false, { "Thumbnail", "Name" }, { 76, 600 - 76 - 1 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.checkBoxes);
        CMediaListCtrl list;
        list.SetCheckBoxes(c.checkBoxes);
        list.Attach();
        list.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
        // Adds the frame's width to 600 so the viewport itself is 600 pixels wide.
        list.resize(600 + list.width() - list.viewport()->width(), 400);
        ASSERT_TRUE(QTest::qWaitFor([&] { return list.viewport()->width() == 600; }, kWait));
        ASSERT_EQ(list.model()->columnCount(), c.titles.size());
        for (int column = 0; column < c.titles.size(); ++column) {
            EXPECT_EQ(list.model()->headerData(column, Qt::Horizontal).toString(), c.titles[column]);
            EXPECT_EQ(list.columnWidth(column), c.widths[column]) << column;
        }
        EXPECT_EQ(list.GetCheckColumn(), c.checkBoxes ? 0 : -1);

        // A device row with a red 20 x 10 picture, then a selected one.
        QImage red(20, 10, QImage::Format_RGB32);
        // A 20 x 10 picture filled red, so its edges can be found in the grab.
        red.fill(Qt::red);
        list.AddItem(red, 0, "Red\nplain words", false);
        list.AddItem(QImage(), 1, "Second\nLabel:\tvalue", false);
        SelectRows(list, { 1 });
        // Rows are 60 pixels high, so row 1 starts at 60.
        EXPECT_EQ(list.visualRect(list.model()->index(0, 0)).height(), 60);
        EXPECT_EQ(list.visualRect(list.model()->index(1, 0)).top(), 60);

        const QImage shot = list.viewport()->grab().toImage();
        const int thumbnailLeft = c.checkBoxes ? 36 : 0;
        // The picture is centred between the thumbnail cell's 6-pixel margins. With check boxes:
        // (36 + 6 + 36 + 76 - 6 - 20) / 2 = 64, so columns 64 to 83; without them (6 + 76 - 6 -
        // 20) / 2 = 28. Its top is at 6, so rows 6 to 15.
        const int x = (thumbnailLeft + 6 + thumbnailLeft + 76 - 6 - 20) / 2; // centred in the cell
        EXPECT_EQ(shot.pixelColor(x, 6), QColor(Qt::red));
        EXPECT_EQ(shot.pixelColor(x + 19, 15), QColor(Qt::red));
        // One pixel left of the picture, and one pixel above it, must not be red.
        EXPECT_NE(shot.pixelColor(x - 1, 6), QColor(Qt::red));
        EXPECT_NE(shot.pixelColor(x, 5), QColor(Qt::red));
        // Unselected rows are white; the selected one has the skin's selection bitmap under it.
        EXPECT_EQ(shot.pixelColor(590, 30), QColor(Qt::white));
        // y = 90 is in row 1, the selected row.
        EXPECT_NE(shot.pixelColor(590, 90), QColor(Qt::white));
        if (c.checkBoxes) {
            // The unchecked mark, centred in the check cell: what is not white there is the mark.
            CAlphaBitmap mark;
            // Resource 365 is the mark the check cell is expected to show.
            ASSERT_TRUE(mark.LoadFromResource(365));
            // The mark's visible pixels, moved 6 pixels right and 18 down, must match exactly the
            // non-white pixels of the check cell.
            EXPECT_EQ(InkBounds(shot, QRect(0, 0, 36, 59)), VisibleBounds(mark.GetImage()).translated(6, 18));
        }
    }
}

TEST_F(MediaListTest, ACutNameEndsInAnEllipsisAndTheRowsTooltipHoldsAllOfIt)
{
    CMediaListCtrl list;
    list.SetCheckBoxes(true);
    list.Attach();
    list.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    list.resize(600 + list.width() - list.viewport()->width(), 400);
    ASSERT_TRUE(QTest::qWaitFor([&] { return list.viewport()->width() == 600; }, kWait));
    // 80 W's are far wider than the 487-pixel name cell.
    const QString name = QString(80, QLatin1Char('W'));
    const QString audio = QStringLiteral("English, AC-3, 6 channels, 48000 Hz") + QString(60, QLatin1Char('W'));
    list.AddItem(QImage(), 0, name + QStringLiteral("\nAudio:\t") + audio, false);

    // The tooltip holds the whole text, with the tab after the label shown as a space.
    EXPECT_EQ(list.model()->index(0, list.GetTextColumn()).data(Qt::ToolTipRole).toString(), name + QStringLiteral("\nAudio: ") + audio);

    // Where a cut line ends, only the ellipsis' dots may show: nothing in the upper half of the
    // line, where the tall letters of a clipped text would reach to the cell's edge.
    const QImage shot = list.viewport()->grab().toImage();
    // The name line is drawn bold and the detail lines in the list's font.
    QFont bold = list.font();
    bold.setWeight(QFont::Bold);
    // The last pixel of the text cell inside its right margin: 593 for the 600-pixel viewport.
    const int cellRight = 600 - 1 - 6;
    // The first line starts at 2; the second starts one bold line height below it.
    const struct { QFont font; int top; } lines[] = {
        { bold, 2 },
        { list.font(), 2 + QFontMetrics(bold).height() },
    };
    for (const auto& line : lines) {
        const QFontMetrics metrics(line.font);
        const int dots = metrics.horizontalAdvance(QChar(0x2026));
        const int capTop = line.top + metrics.ascent() - metrics.capHeight();
        // The top half of the cap height, over the width of the ellipsis less 2 pixels at the
        // cell's right edge. The dots sit on the baseline, so this band must stay white.
        const QRect band(QPoint(cellRight - dots + 2, capTop + 1), QPoint(cellRight - 1, capTop + metrics.capHeight() / 2));
        EXPECT_TRUE(InkBounds(shot, band).isEmpty()) << line.top;
    }
}

TEST_F(MediaListTest, RenameCommitsOnceAndEscapeNeverRenames)
{
    MakeFile(Path("a.mp4"), "a");
    MakeFile(Path("m.avi"), "m");
    ShownList shown;
    ASSERT_TRUE(shown.ready);
    CMediaListCtrl& list = shown.list;
    QSignalSpy notified(&list, &CMediaListCtrl::Notify);
    const ItemIdList place = PlaceOf(m_dir.path());
    list.FillFromFolder(&place);
    ASSERT_TRUE(WaitForWorker(list));

    // Enter renames a.mp4 to z.mp4. The list then shows m.avi first: a second commit, as the
    // editor's loss of focus sends, would rename m.avi to z.avi.
    SelectRows(list, { 0 });
    // F2 opens the editor on the current row.
    QTest::keyClick(&list, Qt::Key_F2);
    auto* edit = list.findChild<CMLCEdit*>();
    ASSERT_NE(edit, nullptr);
    ASSERT_TRUE(edit->isVisible());
    EXPECT_EQ(edit->text(), "a");
    // The editor shows the name without its extension, all of it selected.
    EXPECT_EQ(edit->selectedText(), "a");
    edit->setText("z");
    QTest::keyClick(edit, Qt::Key_Return);
    // A focus-out sent after Return acts as the second commit that losing focus would send.
    QFocusEvent focusOut(QEvent::FocusOut);
    QApplication::sendEvent(edit, &focusOut);
    EXPECT_FALSE(edit->isVisible());
    EXPECT_FALSE(QFile::exists(Path("a.mp4")));
    EXPECT_TRUE(QFile::exists(Path("z.mp4")));
    EXPECT_TRUE(QFile::exists(Path("m.avi")));
    EXPECT_FALSE(QFile::exists(Path("z.avi")));
    // After the rename the rows are sorted by name again.
    EXPECT_EQ(RowNames(list), (QStringList { "m.avi", "z.mp4" }));
    ASSERT_EQ(notified.size(), 1);
    // Exactly one rename notification.
    EXPECT_EQ(notified.at(0).at(0).toInt(), MLN_RENAMED);
    ASSERT_TRUE(WaitForWorker(list));

    // Escape, and the loss of focus after it, rename nothing.
    SelectRows(list, { 0 });
    // Row 0 is now m.avi.
    QTest::keyClick(&list, Qt::Key_F2);
    ASSERT_TRUE(edit->isVisible());
    edit->setText("q");
    QTest::keyClick(edit, Qt::Key_Escape);
    // Escape, then the focus-out, must leave m.avi as it is and send no notification.
    QApplication::sendEvent(edit, &focusOut);
    EXPECT_FALSE(edit->isVisible());
    EXPECT_TRUE(QFile::exists(Path("m.avi")));
    EXPECT_FALSE(QFile::exists(Path("q.avi")));
    EXPECT_EQ(notified.size(), 1);
}

TEST_F(MediaListTest, RenameStaysInTheFolderNeverOverwritesAndRefreshesOnFailure)
{
    MakeFolder("sub");
    MakeFile(Path("a.mp4"), "a");
    MakeFile(Path("b.mp4"), "b");
    MakeFile(Path("c.mp4"), "c");
    ShownList shown;
    ASSERT_TRUE(shown.ready);
    CMediaListCtrl& list = shown.list;
    QSignalSpy notified(&list, &CMediaListCtrl::Notify);
    const ItemIdList place = PlaceOf(m_dir.path());

    struct Case {
        const char* file;
        const char* typed;
        bool vanish;        // the file is gone before the commit
        const char* saying; // why nothing was renamed, as the user is told
    } cases[] = {
        { "a.mp4", "b", false, "There is already something called \"b.mp4\" in this folder." }, // both keep their contents
        { "a.mp4", "../a", false, "A name cannot hold \"/\"." }, // not a name in this folder
        { "a.mp4", "sub/a", false, "A name cannot hold \"/\"." },
        { "a.mp4", "", false, "\"\" is no name for a file." },
        { "c.mp4", "d", true, "c.mp4 could not be renamed: No such file or directory." },
    };
    // The recording sink collects the texts that would be shown to the user.
    test::CRecordingErrorSink sink;
    SetErrorSink(&sink);
    // Resets the sink when the test ends, even when an ASSERT returns early.
    const auto restoreSink = qScopeGuard([] { SetErrorSink(nullptr); });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        sink.errors.clear();
        // Refills for each case and waits for the worker, so the rows match the folder as the
        // earlier cases left it.
        list.FillFromFolder(&place);
        ASSERT_TRUE(WaitForWorker(list));
        const int row = RowNames(list).indexOf(c.file);
        ASSERT_GE(row, 0);
        SelectRows(list, { row });
        QTest::keyClick(&list, Qt::Key_F2);
        auto* edit = list.findChild<CMLCEdit*>();
        ASSERT_TRUE(edit && edit->isVisible());
        edit->setText(c.typed);
        if (c.vanish) {
            // Removed after the editor opens and before the commit.
            ASSERT_TRUE(QFile::remove(Path(c.file)));
        }
        notified.clear();
        QTest::keyClick(edit, Qt::Key_Return);
        // A refused or failed rename still sends one MLN_RENAMED.
        ASSERT_EQ(notified.size(), 1);
        EXPECT_EQ(notified.at(0).at(0).toInt(), MLN_RENAMED);
        // A refused rename leaves the file listed; a vanished file's row is gone after the new
        // listing.
        EXPECT_EQ(RowNames(list).contains(c.file), !c.vanish) << "not listed again";
        // Each case reports exactly its one message.
        EXPECT_EQ(sink.errors, QStringList { c.saying });
    }
    // Only a.mp4, b.mp4 and sub remain: c.mp4 was removed in the last case and no rename went
    // through.
    const QStringList left = QDir(m_dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name);
    EXPECT_EQ(left, (QStringList { "a.mp4", "b.mp4", "sub" }));
    QFile b(Path("b.mp4"));
    ASSERT_TRUE(b.open(QIODevice::ReadOnly));
    // b.mp4 still holds its own content.
    EXPECT_EQ(b.readAll(), "b");
    EXPECT_TRUE(QDir(Path("sub")).isEmpty());
    // "../a" did not move a.mp4 into the parent folder.
    EXPECT_FALSE(QFile::exists(QFileInfo(m_dir.path()).dir().filePath("a.mp4")));
}

// F2 renames a folder row too, by the same rules: its extension (from the last '.') stays, and a
// name that is taken or is no name renames nothing.
TEST_F(MediaListTest, RenameTakesFolderRowsByTheSameRules)
{
    // Renamed to summer by the third case; its file must move with it.
    MakeFolder("holiday");
    MakeFile(Path("holiday/inside.mp4"), "kept");
    // Its extension, ".2024", is kept when it is renamed.
    MakeFolder("work.2024");
    MakeFolder("taken");
    ShownList shown;
    ASSERT_TRUE(shown.ready);
    CMediaListCtrl& list = shown.list;
    const ItemIdList place = PlaceOf(m_dir.path());
    // The cases run in order on the same folder, so each expected listing includes the renames
    // before it.
    struct Case {
        const char* folder;
        const char* typed;
        QStringList after;
    } cases[] = {
        { "holiday", "taken", { "holiday", "taken", "work.2024" } }, // taken: nothing happens
        { "holiday", "../up", { "holiday", "taken", "work.2024" } },
        { "holiday", "summer", { "summer", "taken", "work.2024" } },
        { "work.2024", "old", { "old.2024", "summer", "taken" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        list.FillFromFolder(&place);
        ASSERT_TRUE(WaitForWorker(list));
        const int row = RowNames(list).indexOf(c.folder);
        ASSERT_GE(row, 0);
        SelectRows(list, { row });
        QTest::keyClick(&list, Qt::Key_F2);
        auto* edit = list.findChild<CMLCEdit*>();
        ASSERT_TRUE(edit && edit->isVisible()) << "a folder row can be renamed";
        edit->setText(c.typed);
        QTest::keyClick(edit, Qt::Key_Return);
        EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name), c.after);
    }
    // The file inside the renamed folder keeps its contents.
    QFile inside(Path("summer/inside.mp4"));
    ASSERT_TRUE(inside.open(QIODevice::ReadOnly));
    EXPECT_EQ(inside.readAll(), "kept");
}

TEST_F(MediaListTest, DeleteRemovesTheSelectedFilesAfterAskingAndReportsNothingForVanishedOnes)
{
    MakeFolder("keep");
    for (const char* name : { "a.mp4", "b.mp4", "c.mp4" })
        MakeFile(Path(name));
    ShownList shown;
    ASSERT_TRUE(shown.ready);
    CMediaListCtrl& list = shown.list;
    QSignalSpy notified(&list, &CMediaListCtrl::Notify);
    const ItemIdList place = PlaceOf(m_dir.path());
    list.FillFromFolder(&place);
    ASSERT_EQ(RowNames(list), (QStringList { "keep", "a.mp4", "b.mp4", "c.mp4" }));

    // Selects the folder and two files; only the files are counted.
    SelectRows(list, { 0, 1, 2 });
    {
        BoxAnswerer answer(QMessageBox::No);
        QTest::keyClick(&list, Qt::Key_Delete);
        // String 228, then how many files will be moved: 2 of the 3 selected rows are files.
        EXPECT_EQ(answer.texts, QStringList { CStringTable::Text(228) + "\n\n2 files will be moved to the Trash." });
        EXPECT_EQ(answer.icons, QList<QMessageBox::Icon> { QMessageBox::Question });
    }
    // Answering No deletes nothing and sends no notification.
    EXPECT_TRUE(notified.isEmpty());
    EXPECT_EQ(list.GetItemCount(), 4);

    {
        BoxAnswerer answer(QMessageBox::Yes);
        QTest::keyClick(&list, Qt::Key_Delete);
        EXPECT_EQ(answer.texts.size(), 1);
    }
    EXPECT_FALSE(QFile::exists(Path("a.mp4")));
    EXPECT_FALSE(QFile::exists(Path("b.mp4")));
    // In the Trash, where the user can get them back.
    const QString trash = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/Trash/files";
    // The Trash under the generic data location, files in its files folder.
    EXPECT_TRUE(QFile::exists(trash + "/a.mp4") && QFile::exists(trash + "/b.mp4")) << trash.toStdString();
    EXPECT_TRUE(QFileInfo(Path("keep")).isDir());
    // The deleted rows are gone from the list.
    EXPECT_EQ(RowNames(list), (QStringList { "keep", "c.mp4" }));
    ASSERT_EQ(notified.size(), 1);
    EXPECT_EQ(notified.at(0).at(0).toInt(), MLN_DELETED);

    // Gone before the user confirms: only the one question, the refresh and the notification.
    SelectRows(list, { 1 });
    // c.mp4 is removed before the Delete key is pressed.
    ASSERT_TRUE(QFile::remove(Path("c.mp4")));
    {
        BoxAnswerer answer(QMessageBox::Yes);
        QTest::keyClick(&list, Qt::Key_Delete);
        // A single file is named in quotes instead of counted.
        EXPECT_EQ(answer.texts, QStringList { CStringTable::Text(228) + "\n\n\u201Cc.mp4\u201D will be moved to the Trash." });
    }
    EXPECT_EQ(RowNames(list), QStringList { "keep" });
    // Exactly one more notification, with no error box.
    EXPECT_EQ(notified.size(), 2);

    // In device mode the page decides.
    CMediaListCtrl device;
    // A list with only added rows, so it stays in device mode.
    device.Attach();
    device.AddItem(QImage(), 0, "Track", false);
    SelectRows(device, { 0 });
    QSignalSpy deviceNotified(&device, &CMediaListCtrl::Notify);
    {
        BoxAnswerer answer(QMessageBox::Yes);
        QTest::keyClick(&device, Qt::Key_Delete);
        // No box is shown in device mode.
        EXPECT_TRUE(answer.texts.isEmpty());
    }
    ASSERT_EQ(deviceNotified.size(), 1);
    EXPECT_EQ(deviceNotified.at(0).at(0).toInt(), MLN_DELETEREQUEST);
    // The row stays; the notification is all the list sends.
    EXPECT_EQ(device.GetItemCount(), 1);
}

TEST_F(MediaListTest, AFolderThatCannotBeReadListsNothing)
{
    MakeFile(Path("file.mp4"));
    MakeFolder("locked");
    MakeFile(Path("locked/inside.mp4"));
    // A path that does not exist and a file's path.
    QStringList places { Path("missing"), Path("file.mp4") };
    if (geteuid() != 0) { // permissions do not stop root
        // No permissions at all, so the folder cannot be read.
        ASSERT_TRUE(QFile::setPermissions(Path("locked"), QFileDevice::Permissions()));
        places << Path("locked");
    }
    for (const QString& path : places) {
        SCOPED_TRACE(path.toStdString());
        CMediaListCtrl list;
        list.Attach();
        const ItemIdList place = PlaceOf(path);
        // These places are not empty lists, so the list is given something to fill from.
        ASSERT_FALSE(place.isEmpty());
        list.FillFromFolder(&place);
        EXPECT_FALSE(list.IsDeviceMode());
        EXPECT_EQ(list.GetItemCount(), 0);
        EXPECT_FALSE(list.IsWorkerRunning());
    }
    // Gives the folder its permissions back, so the temporary folder can remove it.
    QFile::setPermissions(Path("locked"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

TEST_F(MediaListTest, DoubleClickOpensFoldersAndActivatesDeviceRows)
{
    MakeFolder("sub/deeper");
    MakeFile(Path("sub/clip.mp4"));
    ShownList shown;
    ASSERT_TRUE(shown.ready);
    CMediaListCtrl& list = shown.list;
    QSignalSpy notified(&list, &CMediaListCtrl::Notify);
    const ItemIdList place = PlaceOf(m_dir.path());
    list.FillFromFolder(&place);
    // Only the folder sub is listed at the top.
    ASSERT_EQ(RowNames(list), QStringList { "sub" });

    // A double-click on a folder row opens that folder.
    QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, RowPoint(list, 0, list.GetTextColumn()));
    EXPECT_EQ(list.GetFolderPath(), QDir::cleanPath(Path("sub")));
    // Folders are listed before files.
    EXPECT_EQ(RowNames(list), (QStringList { "deeper", "clip.mp4" }));
    ASSERT_FALSE(notified.isEmpty());
    // The last notification is MLN_FOLDERCHANGED; other notifications may come before it.
    EXPECT_EQ(notified.last().at(0).toInt(), MLN_FOLDERCHANGED);

    notified.clear();
    // Going up lists the parent and sends exactly one notification.
    list.GoUp();
    EXPECT_EQ(list.GetFolderPath(), QDir::cleanPath(m_dir.path()));
    ASSERT_EQ(notified.size(), 1);
    EXPECT_EQ(notified.at(0).at(0).toInt(), MLN_FOLDERCHANGED);
    EXPECT_TRUE(WaitForWorker(list));

    CMediaListCtrl device;
    device.Attach();
    device.resize(600, 400);
    device.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&device));
    device.AddItem(QImage(), 0, "Title 1", false);
    QSignalSpy deviceNotified(&device, &CMediaListCtrl::Notify);
    // A double-click comes after a press, which makes the row the current one.
    QTest::mouseClick(device.viewport(), Qt::LeftButton, {}, RowPoint(device, 0, device.GetTextColumn()));
    // The double-click on a device row must end in MLN_ACTIVATE.
    QTest::mouseDClick(device.viewport(), Qt::LeftButton, {}, RowPoint(device, 0, device.GetTextColumn()));
    // The click's MLN_CLICK comes first; the others may come in between.
    ASSERT_GE(deviceNotified.size(), 2);
    EXPECT_EQ(deviceNotified.first().at(0).toInt(), MLN_CLICK);
    EXPECT_EQ(deviceNotified.last().at(0).toInt(), MLN_ACTIVATE);
}

TEST_F(MediaListTest, ContextMenuFollowsTheFocusedRow)
{
    MakeFolder("sub");
    MakeFile(Path("a.mp4"));
    ShownList shown;
    ASSERT_TRUE(shown.ready);
    CMediaListCtrl& list = shown.list;
    const ItemIdList place = PlaceOf(m_dir.path());
    list.FillFromFolder(&place);
    ASSERT_TRUE(WaitForWorker(list));

    struct Seen {
        QStringList texts;
        QList<bool> enabled;
        QString defaultText;
        bool boldDefault = false;
    };
    // Opens the menu and closes it again, noting what it offered.
    const auto open = [&list] {
        // The key press opens the menu in its own event loop; the timer reads it and closes it, so
        // keyClick returns.
        Seen seen;
        QTimer timer;
        timer.setInterval(5);
        QObject::connect(&timer, &QTimer::timeout, [&] {
            // Nothing is done until a menu is the active popup.
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu)
                return;
            timer.stop();
            for (QAction* action : menu->actions()) {
                seen.texts << action->text();
                seen.enabled << action->isEnabled();
            }
            if (menu->defaultAction()) {
                seen.defaultText = menu->defaultAction()->text();
                seen.boldDefault = true;
            }
            menu->close();
        });
        timer.start();
        // Returns once the timer has closed the menu.
        QTest::keyClick(&list, Qt::Key_Menu);
        return seen;
    };

    SelectRows(list, { 0 }); // the folder
    Seen folder = open();
    // On a folder row only Properties is enabled, and Play is the default action.
    EXPECT_EQ(folder.texts, (QStringList { "&Play...", "Open in Video Editor...", "&Rename...", "&Delete...", "Show &Properties..." }));
    EXPECT_EQ(folder.enabled, (QList<bool> { false, false, false, false, true }));
    EXPECT_EQ(folder.defaultText, "&Play...");

    SelectRows(list, { 1 }); // the file
    // On a file row every action is enabled.
    EXPECT_EQ(open().enabled, (QList<bool> { true, true, true, true, true }));

    CMediaListCtrl device;
    device.Attach();
    device.AddItem(QImage(), 0, "Track", false);
    QSignalSpy notified(&device, &CMediaListCtrl::Notify);
    // A device list tells the page instead.
    device.ShowContextMenu();
    ASSERT_EQ(notified.size(), 1);
    EXPECT_EQ(notified.at(0).at(0).toInt(), MLN_CONTEXTMENU);
}

TEST_F(MediaListTest, PropertiesShowWhatIsKnownAboutTheFile)
{
    CopyFixture("h264_aac.mp4", Path("clip.mp4"));
    CopyFixture("text.mp4", Path("broken.mp4"));
    CMediaListCtrl list;
    list.Attach();
    const ItemIdList place = PlaceOf(m_dir.path());
    list.FillFromFolder(&place);
    ASSERT_EQ(RowNames(list), (QStringList { "broken.mp4", "clip.mp4" }));

    // Shows the dialog for the row and returns its rows as label -> value.
    const auto properties = [&list](int row) {
        // The timer reads the modal dialog's rows and accepts it, so ShowProperties returns.
        std::map<QString, QString> rows;
        SelectRows(list, { row });
        QTimer timer;
        timer.setInterval(5);
        QObject::connect(&timer, &QTimer::timeout, [&] {
            auto* dialog = qobject_cast<CPropertiesDlg*>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            timer.stop();
            for (const auto& [label, value] : dialog->Rows())
                rows[label] = value;
            dialog->accept();
        });
        timer.start();
        list.ShowProperties();
        return rows;
    };

    const std::map<QString, QString> clip = properties(1);
    EXPECT_EQ(clip.at("Last modified"), kDate);
    EXPECT_EQ(clip.at("Contains video"), "Yes");
    EXPECT_EQ(clip.at("Video width"), "320");
    EXPECT_EQ(clip.at("Video height"), "240");
    EXPECT_EQ(clip.at("Frame rate"), "25.00");
    // The clip runs 2 seconds; only the whole seconds and the point are compared.
    EXPECT_EQ(clip.at("Length in seconds").left(2), "2.");
    EXPECT_EQ(clip.at("Contains audio"), "Yes");
    EXPECT_EQ(clip.at("Audio sample rate"), "44100");
    EXPECT_EQ(clip.at("Number of audio channels"), "2");
    EXPECT_EQ(clip.at("Audio resolution in bits"), "16");

    const std::map<QString, QString> broken = properties(0);
    const std::map<QString, QString> known { { "Last modified", kDate }, { "Contains video", "No" }, { "Contains audio", "No" } };
    // The unreadable file has exactly these three rows and no more.
    EXPECT_EQ(broken, known);
    EXPECT_TRUE(WaitForWorker(list));
}

// The list sees what other programs add and remove in the shown folder, and keeps the user's
// marks and selection by file across the new listing; F5 lists it anew too.
TEST_F(MediaListTest, TheFolderIsWatchedAndMarksStayOnTheirFiles)
{
    // Each file's content differs, so the files are told apart by more than their name.
    MakeFile(Path("b.mp4"), "b");
    MakeFile(Path("d.mp4"), "d");
    ShownList shown;
    ASSERT_TRUE(shown.ready);
    CMediaListCtrl& list = shown.list;
    const ItemIdList place = PlaceOf(m_dir.path());
    list.FillFromFolder(&place);
    ASSERT_TRUE(WaitForWorker(list));
    ASSERT_EQ(RowNames(list), (QStringList { "b.mp4", "d.mp4" }));
    // Marks and selects d.mp4.
    list.SetCheck(1, true);
    SelectRows(list, { 1 });

    MakeFile(Path("a.mp4"), "a");
    MakeFile(Path("c.mp4"), "c");
    // Nothing calls the list here; it must see the two new files by itself. On timeout the message
    // shows the rows it has.
    ASSERT_TRUE(QTest::qWaitFor([&] { return RowNames(list).size() == 4; }, kWait)) << RowNames(list).join(' ').toStdString();
    EXPECT_EQ(RowNames(list), (QStringList { "a.mp4", "b.mp4", "c.mp4", "d.mp4" }));
    // d.mp4 has moved to row 3, and its mark moves with it.
    EXPECT_TRUE(list.GetCheck(3) && !list.GetCheck(1)) << "the mark stays on d.mp4";
    EXPECT_EQ(list.GetSelectedRows(), QList<int> { 3 });

    ASSERT_TRUE(QFile::remove(Path("a.mp4")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return RowNames(list).size() == 3; }, kWait));
    // After a.mp4 is removed, d.mp4 is row 2 and keeps its mark.
    EXPECT_TRUE(list.GetCheck(2));

    // F5, for a folder whose changes are not told (a network share).
    list.FillFromFolder(&place);
    // Marks b.mp4, row 0, just before the new file is made.
    list.SetCheck(0, true);
    MakeFile(Path("e.mp4"), "e");
    QTest::keyClick(&list, Qt::Key_F5);
    // F5 lists the folder again at once, with no waiting.
    EXPECT_EQ(RowNames(list), (QStringList { "b.mp4", "c.mp4", "d.mp4", "e.mp4" }));
    // The mark on b.mp4 survives the new listing.
    EXPECT_TRUE(list.GetCheck(0));
}

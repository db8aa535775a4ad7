// The slide show: the stored document, the page's editing, and shows converted through the queue
// and from the command line, read back as a player would.

#include "tests/app/RecordingErrorSink.h"
#include "tests/app/RunQueue.h"
#include "tests/app/RunVidlume.h"
#include "tests/components/Fixtures.h"
#include "tests/components/Probe.h"

#include "app/CQuillmoorDoc.h"
#include "components/ComponentGroups.h"
#include "devices/CComputerTgtDev.h"
#include "devices/CSlideShowSrcDev.h"
#include "platform/errors/ErrorReporting.h"
#include "platform/files/FileNames.h"
#include "platform/settings/CSettingsStore.h"
#include "res/CStringTable.h"
#include "ui/CComputerTgtPage.h"
#include "ui/CMediaListCtrl.h"
#include "ui/CSlideShowDlgs.h"
#include "ui/CSlideShowSrcPage.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QMimeData>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using namespace vidlume;
using namespace vidlume::test;

namespace {

// Returns the path so a call can sit inside another; the bytes are written raw and the file closes
// when file goes out of scope.
QString WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return path;
}

// A picture of one colour with a white square in its top-left corner (so its way up shows).
QString MakePicture(const QString& path, QSize size, QColor colour)
{
    // The white square is a quarter of each side: on 64x48 it covers x 0 to 15 and y 0 to 11, so
    // points near the centre keep the fill colour.
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    for (int y = 0; y < size.height() / 4; ++y)
        for (int x = 0; x < size.width() / 4; ++x)
            image.setPixelColor(x, y, Qt::white);
    EXPECT_TRUE(image.save(path));
    return path;
}

// The output's picture at a moment, 720x576... as ffmpeg decodes it, scaled to 64x48.
QImage FrameAt(const QString& file, double seconds)
{
    // -ss before -i seeks the input to that moment; -s 64x48 scales the decoded frame, so the
    // pixel positions the tests check are in 64x48 space. The PNG is written beside the file and
    // removed once loaded.
    const QString out = file + QStringLiteral(".png");
    std::string error;
    EXPECT_TRUE(RunProgram({ "ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-ss", QString::number(seconds), "-i", file, "-frames:v", "1",
                               "-s", "64x48", out },
        {}, {}, &error))
        << error;
    QImage image(out);
    QFile::remove(out);
    return image;
}

// The loudness (RMS of 16-bit mono) of a stretch of the output's sound.
double Loudness(const QString& file, double from, double seconds)
{
    // -ac 1 -f s16le writes bare 16-bit little-endian mono samples, so half the byte count is the
    // sample count, and the result is the square root of the mean square: silence gives 0, a sine
    // peaking near 32767 about 23170, and no samples at all -1.
    const QString out = file + QStringLiteral(".raw");
    std::string error;
    EXPECT_TRUE(RunProgram({ "ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-ss", QString::number(from), "-t", QString::number(seconds), "-i",
                               file, "-ac", "1", "-f", "s16le", out },
        {}, {}, &error))
        << error;
    QFile raw(out);
    raw.open(QIODevice::ReadOnly);
    const QByteArray bytes = raw.readAll();
    QFile::remove(out);
    const auto* s = reinterpret_cast<const int16_t*>(bytes.constData());
    double sum = 0;
    const qsizetype n = bytes.size() / 2;
    for (qsizetype i = 0; i < n; ++i)
        sum += double(s[i]) * s[i];
    return n ? std::sqrt(sum / double(n)) : -1;
}

// Runs the program as a user starts it without a screen, in this test's home; its status and
// what it wrote.
std::pair<int, QString> RunVidlume(const QStringList& arguments)
{
    // No check for a newer build: the test talks to no server.
    auto general = CSettingsStore::Open({ "Norvex", CStringTable::AppName(), "General" });
    general->setValue("UpdateCheck", 0);
    general->sync();
    // TerminalEnvironment with no home keeps this test process's own HOME, so the program reads
    // the settings the test just wrote and the show at DefaultDocumentPath, and writes into the
    // test's own Videos folder.
    const ProcessRun run = RunVidlumeIn(TerminalEnvironment(), arguments);
    // Standard output and standard error joined into one text, for the tests to search either.
    return std::make_pair(run.exitCode, run.output + run.errors);
}

bool Near(QColor a, QColor b)
{
    // Each channel may differ by up to 39 to allow for lossy coding: (230, 20, 10) is still near
    // red, (200, 0, 0) is not.
    return std::abs(a.red() - b.red()) < 40 && std::abs(a.green() - b.green()) < 40 && std::abs(a.blue() - b.blue()) < 40;
}

class SlideShowTest : public ::testing::Test {
protected:
    // Components are registered once for the whole suite, before any document is made.
    static void SetUpTestSuite() { RegisterComponents(); }
    void SetUp() override
    {
        // Reports go to the recording sink, and the stored show is removed, so each test's
        // documents start with an empty show; TearDown undoes both.
        SetErrorSink(&errors);
        QFile::remove(CSlideShowSrcDev::DefaultDocumentPath());
        dir = QString::fromStdString(ScratchFolder());
    }
    void TearDown() override
    {
        SetErrorSink(nullptr);
        QFile::remove(CSlideShowSrcDev::DefaultDocumentPath());
    }

    // The device found for the slide show id is taken to be the slide show source device.
    CSlideShowSrcDev* Device(CQuillmoorDoc& doc) { return static_cast<CSlideShowSrcDev*>(doc.FindDeviceById(DEVICE_SlideShowSource)); }
    void Add(CSlideShowSrcDev* device, const QString& path, float seconds)
    {
        auto slide = std::make_unique<CSlideInfo>();
        slide->path = path;
        slide->duration = seconds;
        // As this suite uses it, InsertSlide puts the slide after the given index, and -1 puts it
        // first: with four slides, Add passes 3 and the new one becomes slide 4. An empty show
        // gives -1, which also places it first.
        device->InsertSlide(device->GetSlideCount() - 1, std::move(slide));
    }
    QStringList Paths(CSlideShowSrcDev* device)
    {
        QStringList paths;
        for (int i = 0; i < device->GetSlideCount(); ++i)
            paths << QFileInfo(device->GetSlide(i)->path).fileName();
        return paths;
    }
    // Converts the show now into the folder (MPEG-4) and returns the files there.
    QStringList Convert(CQuillmoorDoc& doc, const QString& folder)
    {
        // Points the Computer target's page at folder, queues the show with no item selection and
        // runs the queue until it is idle.
        auto* target = static_cast<CComputerTgtDev*>(doc.FindDeviceById(DEVICE_ComputerTarget));
        static_cast<CComputerTgtPage*>(target->GetPage())->SetFolderPath(folder);
        doc.QueueTransfer(Device(doc), nullptr, target);
        RunToIdle(doc);
        return QDir(folder).entryList(QDir::Files, QDir::Name);
    }

    // Every message the program would have shown during a test, in order.
    CRecordingErrorSink errors;
    QString dir;
};

} // namespace

TEST_F(SlideShowTest, TheDocumentKeepsTheShowAcrossRuns)
{
    const QString a = MakePicture(dir + "/a.png", { 64, 48 }, Qt::red);
    const QString b = MakePicture(dir + QString::fromUtf8("/bé.png"), { 64, 48 }, Qt::green);
    // The name is put together from the folder's bytes and a byte that is not UTF-8, then decoded
    // once; the picture is made at that path, and the checks below expect the same QString back
    // after a save and a reload.
    const QString raw = DecodeFileName(EncodeFileName(dir) + "/caf\xe9.png");
    MakePicture(raw, { 64, 48 }, Qt::blue);
    const QString document = CSlideShowSrcDev::DefaultDocumentPath();
    QDir().mkpath(QFileInfo(document).path());
    // As an earlier run wrote it: ASCII paths, durations with two decimals, and a slide whose
    // picture is not there now (its stick not plugged in).
    const QByteArray earlier = "<?xml version=\"1.0\"?>\n<slideshow>\n<slide source=\"" + a.toUtf8() + "\" duration=\"1.234\"/>\n<slide source=\""
        + dir.toUtf8() + "/gone.png\" duration=\"5.00\"/>\n<slide source=\"" + a.toUtf8() + "\" duration=\"2.75\"/>\n<slide source=\"" + a.toUtf8()
        + "\" duration=\"lots\"/>\n<audio source=\"/music/song.mp3\"/>\n</slideshow>\n";
    // Written before any document exists, so the first document below loads exactly these bytes.
    WriteFile(document, earlier);
    {
        CQuillmoorDoc doc;
        CSlideShowSrcDev* device = Device(doc);
        // The missing picture stays a slide of its own; the duplicates of a.png are kept as three
        // separate slides.
        ASSERT_EQ(Paths(device), QStringList({ "a.png", "gone.png", "a.png", "a.png" }));
        // A missing picture is not a load problem: the document itself was read.
        EXPECT_TRUE(device->GetLoadProblem().isEmpty()) << device->GetLoadProblem().toStdString();
        EXPECT_FLOAT_EQ(device->GetSlide(0)->duration, 1.234f);
        EXPECT_FLOAT_EQ(device->GetSlide(2)->duration, 2.75f);
        // "lots" is no number, so the slide gets the 5-second default.
        EXPECT_FLOAT_EQ(device->GetSlide(3)->duration, 5.0f);
        EXPECT_EQ(device->GetAudioPath(), "/music/song.mp3");
        EXPECT_EQ(device->GetMissingPictures(), QStringList { dir + "/gone.png" });
        EXPECT_TRUE(device->IsSlideMissing(1));
        EXPECT_FALSE(device->IsSlideMissing(0));
    }
    // A run that changed nothing wrote nothing.
    QFile kept(document);
    // Loading and then dropping the document wrote nothing, so the file's bytes are the ones
    // written above.
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), earlier);

    // A length too short to be kept as a float is read as the default, as one that is no number.
    std::vector<std::unique_ptr<CSlideInfo>> tiny;
    QString music;
    // ReadSlideShow parses text into slides and music without a device; 1e-73 is below the
    // smallest float and ends up as the 5-second default.
    ASSERT_TRUE(CSlideShowSrcDev::ReadSlideShow("<slideshow><slide duration=\"1e-73\"/></slideshow>", &tiny, &music));
    EXPECT_FLOAT_EQ(tiny.at(0)->duration, 5.0f);

    // Saved into a folder that does not exist yet, and read back the same by a later run.
    const QString saved = dir + "/new/Norvex/SlideShow.xml";
    {
        CQuillmoorDoc doc;
        CSlideShowSrcDev* device = Device(doc);
        // The document read the four stored slides, so b becomes slide 4 and raw slide 5.
        Add(device, b, 3);
        Add(device, raw, 4);
        QString error;
        // Saving with a path writes all six slides, the missing one included, and creates the
        // folders on the way.
        ASSERT_TRUE(device->SaveSlideShow(saved, &error)) << error.toStdString();
    }
    QFile file(saved);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    EXPECT_TRUE(text.startsWith("<?xml version=\"1.0\"?>")) << text.toStdString();
    // Durations are written with two decimals, so 1.234 is saved as "1.23".
    EXPECT_TRUE(text.contains("duration=\"1.23\"")) << text.toStdString();
    EXPECT_TRUE(text.contains("duration=\"2.75\"")) << text.toStdString();
    // The path is written as its UTF-8 bytes.
    EXPECT_TRUE(text.contains(b.toUtf8())) << text.toStdString();

    CQuillmoorDoc again;
    CSlideShowSrcDev* reread = Device(again);
    ASSERT_TRUE(reread->LoadSlideShow(saved));
    ASSERT_EQ(reread->GetSlideCount(), 6);
    EXPECT_EQ(reread->GetSlide(1)->path, dir + "/gone.png") << "a missing picture stays in the show";
    EXPECT_EQ(reread->GetSlide(4)->path, b);
    EXPECT_EQ(reread->GetSlide(5)->path, raw);
    // Reading back gives 1.23: the third decimal went with the save.
    EXPECT_FLOAT_EQ(reread->GetSlide(0)->duration, 1.23f);
    EXPECT_EQ(reread->GetAudioPath(), "/music/song.mp3") << "the music is saved with the slides";

    // A document of something else changes nothing.
    WriteFile(dir + "/other.xml", "<playlist><slide source=\"" + a.toUtf8() + "\"/></playlist>");
    // A document with another root element and a file that is not there both fail to load, and the
    // loaded show keeps its six slides.
    EXPECT_FALSE(reread->LoadSlideShow(dir + "/other.xml"));
    EXPECT_FALSE(reread->LoadSlideShow(dir + "/missing.xml"));
    EXPECT_EQ(reread->GetSlideCount(), 6);
}

TEST_F(SlideShowTest, ADocumentThatCannotBeReadIsSetAsideNotWrittenOver)
{
    const QString photo = MakePicture(dir + "/new.png", { 64, 48 }, Qt::red);
    const QString document = CSlideShowSrcDev::DefaultDocumentPath();
    QDir().mkpath(QFileInfo(document).path());
    // The suffixes count up because each case leaves its set-aside copy in the folder: the first
    // goes to ".bad", later ones to the next free ".bad.N".
    const struct {
        const char* what;
        QByteArray text;
        const char* aside;
    } cases[] = {
        { "a tag left open", "<?xml version=\"1.0\"?><slideshow><slide source=\"/photos/a.png\" duration=\"2.00\"><audio source=\"\"/></slideshow>",
            ".bad" },
        { "another kind of document", "<playlist><slide source=\"/photos/a.png\"/></playlist>", ".bad.2" },
        { "no text at all", QByteArray("\xff\xfe\x00\x01 binary", 11), ".bad.3" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        errors.errors.clear();
        // Written before the document below is made, so each case loads its own bytes.
        WriteFile(document, c.text);
        {
            // The page's parent; declared before the document so it is destroyed after it.
            QWidget window;
            CQuillmoorDoc doc;
            CSlideShowSrcDev* device = Device(doc);
            // A document that cannot be read gives an empty show plus a load problem, and no error
            // until the page is shown.
            EXPECT_EQ(device->GetSlideCount(), 0);
            EXPECT_FALSE(device->GetLoadProblem().isEmpty());
            // The page says so when it is first shown.
            auto* page = static_cast<CSlideShowSrcPage*>(CDevicePage::FromDevice(device));
            page->Create(&window);
            // processEvents lets any queued report arrive before the count is checked; exactly one
            // report names the document's path.
            page->OnFirstShow();
            QCoreApplication::processEvents();
            ASSERT_EQ(errors.errors.size(), 1);
            EXPECT_TRUE(errors.errors[0].contains(document)) << errors.errors[0].toStdString();
        }
        QFile untouched(document);
        ASSERT_TRUE(untouched.open(QIODevice::ReadOnly));
        // A run that only read the broken document must not have rewritten it.
        EXPECT_EQ(untouched.readAll(), c.text) << "a run that changed nothing left it as it was";
        untouched.close();

        // The first change starts a new show, with the old document kept aside whole.
        {
            CQuillmoorDoc doc;
            QString error;
            // SaveSlideShow without a path saves to the default document; this first save after
            // the failed load moves the old file aside.
            Add(Device(doc), photo, 2);
            ASSERT_TRUE(Device(doc)->SaveSlideShow(&error)) << error.toStdString();
        }
        QFile aside(document + c.aside);
        ASSERT_TRUE(aside.open(QIODevice::ReadOnly));
        EXPECT_EQ(aside.readAll(), c.text);
        CQuillmoorDoc later;
        // A later document finds just the new show and no load problem.
        EXPECT_EQ(Paths(Device(later)), QStringList { "new.png" });
        EXPECT_TRUE(Device(later)->GetLoadProblem().isEmpty());
    }
}

TEST_F(SlideShowTest, ThePageAddsRemovesAndTimesSlides)
{
    QStringList pictures;
    for (const char* name : { "A", "B", "C", "D", "E" })
        pictures << MakePicture(dir + "/" + name + ".jpg", { 320, 240 }, Qt::darkCyan);
    QWidget window; // outlives the document, whose device owns the page
    CQuillmoorDoc doc;
    CSlideShowSrcDev* device = Device(doc);
    auto* page = static_cast<CSlideShowSrcPage*>(CDevicePage::FromDevice(device));
    page->Create(&window);
    QStringList chosen;
    // The chooser stands in place of the file dialog; several must be true, and the slides added
    // are whatever chosen holds at that moment.
    page->SetFileChooser([&](const QString&, bool several) {
        EXPECT_TRUE(several) << "photos are chosen several at once";
        return chosen;
    });
    CMediaListCtrl* list = page->GetMediaList();
    // Clears the selection, then selects each given row whole.
    auto select = [&](QList<int> rows) {
        list->clearSelection();
        for (int row : rows)
            list->selectionModel()->select(list->model()->index(row, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    };

    for (int i : { 2, 1, 0 }) { // each goes first while nothing is selected
        chosen = QStringList { pictures[i] };
        select({});
        page->OnAddPhoto();
    }
    // C, then B, then A each went to the front, giving A, B, C.
    EXPECT_EQ(Paths(device), QStringList({ "A.jpg", "B.jpg", "C.jpg" }));
    // Several at once go after the selected photo, in their order.
    select({ 1 });
    // Row 1 is B, so D and E go after it, before C, in the order chosen.
    chosen = QStringList { pictures[3], pictures[4] };
    page->OnAddPhoto();
    EXPECT_EQ(Paths(device), QStringList({ "A.jpg", "B.jpg", "D.jpg", "E.jpg", "C.jpg" }));
    // The row text is the string table's format filled with the file name and the 5-second default
    // length.
    EXPECT_EQ(list->GetItemText(2), CStringTable::Format(292, QStringLiteral("D.jpg"), 5.0));
    chosen.clear(); // a cancelled dialog changes nothing
    page->OnAddPhoto();
    EXPECT_EQ(device->GetSlideCount(), 5);
    // Thumbnails are made in the background; once none are pending, each row's picture is scaled
    // to 64x48.
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->GetPendingThumbnails() == 0; }));
    EXPECT_EQ(list->GetItem(0)->bitmap.GetImage().size(), QSize(64, 48));

    select({ 1, 3 });
    // Rows 1 and 3, B and E, are removed together in one request.
    emit list->Notify(MLN_DELETEREQUEST);
    EXPECT_EQ(Paths(device), QStringList({ "A.jpg", "D.jpg", "C.jpg" }));
    // Every change is kept at once.
    CQuillmoorDoc other;
    // A second document reads the stored show, so the removal was saved with no explicit save.
    EXPECT_EQ(Paths(Device(other)), QStringList({ "A.jpg", "D.jpg", "C.jpg" }));

    // Files dropped on the page: the pictures join the show at its end, the rest are named.
    const QString jpeg = MakePicture(dir + "/F.jpeg", { 32, 24 }, Qt::red);
    const QString notes = WriteFile(dir + "/notes.txt", "no picture");
    QMimeData dropped;
    dropped.setUrls({ QUrl::fromLocalFile(jpeg), QUrl::fromLocalFile(notes) });
    page->setEnabled(true); // as the view does when it shows the page
    // A drag that is not accepted on entry gets no drop, so acceptance is checked before the drop
    // is sent.
    QDragEnterEvent enter(QPoint(0, 0), Qt::CopyAction, &dropped, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(page, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(0, 0), Qt::CopyAction, &dropped, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(page, &drop);
    // The JPEG joins at the end; the text file is not added and is named once in a report.
    EXPECT_EQ(Paths(device), QStringList({ "A.jpg", "D.jpg", "C.jpg", "F.jpeg" }));
    ASSERT_EQ(errors.errors.size(), 1);
    EXPECT_TRUE(errors.errors[0].contains(notes)) << errors.errors[0].toStdString();
    // What the photo dialog offers first is what a drop takes.
    const struct {
        const char* name;
        bool photo;
    } names[] = { { "a.jpeg", true }, { "b.JPE", true }, { "c.jpg", true }, { "d.PNG", true }, { "e.bmp", true }, { "f.txt", false }, { "jpeg", false } };
    for (const auto& n : names)
        EXPECT_EQ(CSlideShowSrcPage::IsPhotoFile(dir + "/" + n.name), n.photo) << n.name;
    // The first filter the photo dialog offers covers both .jpeg and .jpe.
    EXPECT_TRUE(CSlideShowSrcPage::MakeFilter(CStringTable::Text(254)).section(";;", 0, 0).contains("*.jpeg *.jpe"));

    // A photo that is not there keeps its row, which says so.
    QFile::remove(pictures[3]);
    // After this broadcast the page looks at its files again; row 1 is D.jpg, whose file was just
    // removed.
    doc.BroadcastEvent(kDeviceRemoved, nullptr);
    EXPECT_EQ(list->GetItemCount(), 4);
    EXPECT_TRUE(list->GetItemText(1).contains("Missing")) << list->GetItemText(1).toStdString();
    EXPECT_FALSE(list->GetItemText(0).contains("Missing")) << list->GetItemText(0).toStdString();

    // The properties: seconds to a tenth, at least 1, typed values above the arrows' 100 as
    // typed; OK on the box as it was opened keeps the stored duration.
    const struct {
        float stored;
        const char* shown;
        const char* typed; // null: OK without a change
        float kept;
    } edits[] = {
        { 250.0f, "250", nullptr, 250.0f },
        { 0.5f, "1", nullptr, 0.5f },
        { 2.5f, "2.5", nullptr, 2.5f },
        { 2.75f, "2.8", nullptr, 2.75f },
        { 2.75f, "2.8", "3", 3.0f },
        { 5.0f, "5", "2.5", 2.5f },
        { 5.0f, "5", "0", 1.0f },
        { 5.0f, "5", "abc", 1.0f },
        { 5.0f, "5", "250", 250.0f },
    };
    // The box shows the duration rounded to a tenth, trailing ".0" dropped, and at least 1: 0.5
    // shows "1", 2.75 shows "2.8". OK without a change keeps the stored value exactly, while typed
    // text goes through ReadSeconds, so "0" and "abc" become 1.
    for (const auto& e : edits) {
        SCOPED_TRACE(testing::Message() << e.stored << " typed " << (e.typed ? e.typed : "nothing"));
        // The slide is made from a path and a duration, in that order.
        CSlideInfo slide { pictures[0], e.stored };
        CSlidePropertiesDlg dialog(&slide);
        EXPECT_EQ(dialog.GetEdit()->text(), e.shown);
        if (e.typed)
            dialog.GetEdit()->setText(e.typed);
        dialog.accept();
        EXPECT_FLOAT_EQ(slide.duration, e.kept);
    }
    const struct {
        const char* typed;
        double seconds;
    } typed[] = { { "0", 1 }, { "abc", 1 }, { "-5", 1 }, { "0.5", 1 }, { "250", 250 }, { " 12s", 12 }, { "99999999999", 86400 }, { "2.5", 2.5 },
        { "2,5", 2.5 }, { "2.25", 2.3 }, { "2.24", 2.2 }, { "9.96", 10 }, { "7.", 7 }, { ".5", 1 } };
    // ReadSeconds rounds to a tenth (2.25 to 2.3, 2.24 to 2.2, 9.96 to 10), takes a comma as the
    // decimal point, skips a leading space and a trailing "s", raises anything under 1 or
    // unreadable to 1 and caps at 86400.
    for (const auto& t : typed)
        EXPECT_DOUBLE_EQ(CSlidePropertiesDlg::ReadSeconds(t.typed), t.seconds) << t.typed;
    // The arrows step whole seconds and keep the tenths, within 1 to 100.
    {
        CSlideInfo slide { pictures[0], 2.5f };
        CSlidePropertiesDlg dialog(&slide);
        // Up from 2.5 gives 3.5; up from 99.5 stops at 100; down from 1.5 stops at 1.
        QTest::keyClick(dialog.GetEdit(), Qt::Key_Up);
        EXPECT_EQ(dialog.GetEdit()->text(), "3.5");
        dialog.GetEdit()->setText("99.5");
        QTest::keyClick(dialog.GetEdit(), Qt::Key_Up);
        EXPECT_EQ(dialog.GetEdit()->text(), "100");
        dialog.GetEdit()->setText("1.5");
        QTest::keyClick(dialog.GetEdit(), Qt::Key_Down);
        EXPECT_EQ(dialog.GetEdit()->text(), "1");
    }
    // Double-clicking a slide opens its properties; with none selected nothing opens.
    int edited = 0;
    // The editor takes the dialog's place; this one sets 7 seconds and returns true.
    page->SetSlideEditor([&](CSlideInfo* slide) {
        ++edited;
        slide->duration = 7;
        return true;
    });
    select({});
    // The first activation, with nothing selected, opens nothing; the second opens slide 1 once.
    emit list->Notify(MLN_ACTIVATE);
    select({ 1 });
    emit list->Notify(MLN_ACTIVATE);
    EXPECT_EQ(edited, 1);
    EXPECT_FLOAT_EQ(device->GetSlide(1)->duration, 7.0f);

    // Each description|patterns pair becomes "description;;..." with ';' between patterns turned
    // into spaces, and the closing "||" is dropped.
    EXPECT_EQ(CSlideShowSrcPage::MakeFilter("Bitmap files (*.bmp)|*.bmp|JPEG or PNG (*.jpg;*.png)|*.jpg;*.png||"),
        "Bitmap files (*.bmp);;JPEG or PNG (*.jpg *.png)");
}

TEST_F(SlideShowTest, PhotosMoveByDraggingTheirRowsAndFromTheMenu)
{
    QWidget window; // outlives the document, whose device owns the page
    CQuillmoorDoc doc;
    CSlideShowSrcDev* device = Device(doc);
    for (const char* name : { "E", "D", "C", "B", "A" }) {
        auto slide = std::make_unique<CSlideInfo>();
        slide->path = MakePicture(dir + "/" + name + ".png", { 32, 24 }, Qt::darkCyan);
        // Each of E, D, C, B, A goes first in turn, so the show reads A to E.
        device->InsertSlide(-1, std::move(slide));
    }
    auto* page = static_cast<CSlideShowSrcPage*>(CDevicePage::FromDevice(device));
    page->Create(&window);
    window.resize(800, 600);
    page->resize(780, 580);
    window.show();
    // The window must be shown and exposed before visualRect gives real row positions for the
    // mouse events.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    page->Fill();
    CMediaListCtrl* list = page->GetMediaList();
    QWidget* viewport = list->viewport();
    // The centre of a row's text cell in viewport coordinates.
    const auto rowPoint = [&](int row) { return list->visualRect(list->model()->index(row, list->GetTextColumn())).center(); };
    // A move carries no changed button, only the buttons held; a press or a release names the left
    // button as the one that changed.
    const auto send = [&](QEvent::Type type, QPoint point, Qt::MouseButtons buttons) {
        QMouseEvent event(type, point, viewport->mapToGlobal(point), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(viewport, &event);
    };
    // Reads the stored show through a new document, so only what was saved counts.
    const auto saved = [&] {
        CQuillmoorDoc other;
        return Paths(Device(other));
    };

    // A's row carried down past B and C: A goes after C, and the new order is kept.
    const QPoint from = rowPoint(0);
    send(QEvent::MouseButtonPress, from, Qt::LeftButton);
    send(QEvent::MouseMove, from + QPoint(0, 2), Qt::LeftButton); // within the drag distance: no move
    EXPECT_EQ(Paths(device), QStringList({ "A.png", "B.png", "C.png", "D.png", "E.png" }));
    // Rows move while the button is still held: after reaching row 2's centre, A already sits
    // after C.
    send(QEvent::MouseMove, rowPoint(1), Qt::LeftButton);
    send(QEvent::MouseMove, rowPoint(2), Qt::LeftButton);
    EXPECT_EQ(Paths(device), QStringList({ "B.png", "C.png", "A.png", "D.png", "E.png" }));
    // The release keeps the order and saves it, and A's row stays selected at its new place.
    send(QEvent::MouseButtonRelease, rowPoint(2), Qt::NoButton);
    EXPECT_EQ(saved(), QStringList({ "B.png", "C.png", "A.png", "D.png", "E.png" }));
    EXPECT_EQ(list->GetSelectedRows(), QList<int> { 2 });
    EXPECT_TRUE(list->GetItemText(2).startsWith("A.png"));
    // Below the last row it goes last.
    send(QEvent::MouseButtonPress, rowPoint(0), Qt::LeftButton);
    // Order before is B, C, A, D, E; B dropped below the last row goes last.
    send(QEvent::MouseMove, QPoint(rowPoint(0).x(), viewport->height() - 2), Qt::LeftButton);
    send(QEvent::MouseButtonRelease, QPoint(rowPoint(0).x(), viewport->height() - 2), Qt::NoButton);
    EXPECT_EQ(saved(), QStringList({ "C.png", "A.png", "D.png", "E.png", "B.png" }));

    // The menu: what it offers for a selection, and what its items do.
    const auto offered = [&](QList<int> rows) {
        list->clearSelection();
        for (int row : rows)
            list->selectionModel()->select(list->model()->index(row, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        std::unique_ptr<QMenu> menu(page->MakeContextMenu(nullptr));
        QStringList enabled;
        for (QAction* action : menu->actions())
            if (!action->isSeparator() && action->isEnabled())
                enabled << action->text();
        return enabled;
    };
    const auto choose = [&](const QString& text) {
        std::unique_ptr<QMenu> menu(page->MakeContextMenu(nullptr));
        for (QAction* action : menu->actions())
            if (action->text() == text)
                action->trigger();
    };
    // Move up is off when the first row is selected, Move down when the last is; with both ends
    // selected neither is on, and with nothing selected nothing is.
    const struct {
        QList<int> rows;
        QStringList enabled;
    } menus[] = {
        { {}, {} },
        { { 0 }, { "Move down", "Properties...", "Remove" } },
        { { 4 }, { "Move up", "Properties...", "Remove" } },
        { { 1, 2 }, { "Move up", "Move down", "Properties...", "Remove" } },
        { { 0, 4 }, { "Properties...", "Remove" } },
    };
    for (const auto& m : menus)
        EXPECT_EQ(offered(m.rows), m.enabled) << m.rows.size() << " rows from " << m.rows.value(0);

    // Rows 1 and 2 of C, A, D, E, B are A and D; up moves the pair above C together.
    offered({ 1, 2 }); // A and D go up together, and stay selected
    choose("Move up");
    EXPECT_EQ(saved(), QStringList({ "A.png", "D.png", "C.png", "E.png", "B.png" }));
    EXPECT_EQ(list->GetSelectedRows(), (QList<int> { 0, 1 }));
    // A is first now, so nothing moves at all; D does not pass it.
    choose("Move up"); // already first: nothing moves
    EXPECT_EQ(Paths(device), QStringList({ "A.png", "D.png", "C.png", "E.png", "B.png" }));
    // Down puts the pair back after C, and the selection follows to rows 1 and 2.
    choose("Move down");
    EXPECT_EQ(saved(), QStringList({ "C.png", "A.png", "D.png", "E.png", "B.png" }));
    EXPECT_EQ(list->GetSelectedRows(), (QList<int> { 1, 2 }));
    int edited = 0;
    page->SetSlideEditor([&](CSlideInfo* slide) {
        ++edited;
        EXPECT_TRUE(slide->path.endsWith("A.png")) << "the first selected";
        return false;
    });
    // Only the first selected slide, A, is opened, even with two selected.
    choose("Properties...");
    EXPECT_EQ(edited, 1);
    // A and D both go, leaving C, E, B stored.
    choose("Remove");
    EXPECT_EQ(saved(), QStringList({ "C.png", "E.png", "B.png" }));
}

TEST_F(SlideShowTest, ConvertsThePicturesOverTheirIntervalsWithTheMusic)
{
    CQuillmoorDoc doc;
    CSlideShowSrcDev* device = Device(doc);
    // A wide PNG, a tall JPEG and a BMP: 5.0, 2.5 and 10.0 seconds.
    Add(device, MakePicture(dir + "/one.png", { 640, 240 }, Qt::red), 5.0f);
    Add(device, MakePicture(dir + "/two.jpg", { 240, 480 }, Qt::blue), 2.5f);
    Add(device, MakePicture(dir + "/three.bmp", { 400, 300 }, Qt::green), 10.0f);
    // 5.0 + 2.5 + 10.0 = 17.5 seconds.
    EXPECT_DOUBLE_EQ(device->GetSelectedDuration(), 17.5);
    const struct {
        const char* what;
        double musicSeconds;
    } musics[] = { { "music shorter than the show", 6.0 }, { "music longer than the show", 30.0 } };
    for (const auto& m : musics) {
        const QString music = dir + QString("/music%1.mp3").arg(m.musicSeconds);
        std::string error;
        // A 440 Hz stereo tone of the given length, made with ffmpeg's lavfi source.
        ASSERT_TRUE(RunFfmpeg({ "-f", "lavfi", "-i", QString("sine=frequency=440:duration=%1").arg(m.musicSeconds), "-ac", "2", music }, &error)) << error;
        device->SetAudioPath(music);
        const QString folder = QString::fromStdString(ScratchFolder());
        // The same document is converted twice, each time into a new folder, and each holds only
        // "Slide Show.mp4".
        const QStringList files = Convert(doc, folder);
        ASSERT_EQ(files, QStringList { "Slide Show.mp4" }) << m.what;
        const QString output = folder + "/" + files[0];
        const ProbedFile probed = Probe(output.toStdString());
        ASSERT_TRUE(probed.opened) << probed.error;
        ASSERT_NE(probed.Video(), nullptr);
        ASSERT_NE(probed.Audio(), nullptr);
        // The video lasts as long as the slides, within 0.15 s, whether the music is shorter (6 s)
        // or longer (30 s).
        EXPECT_NEAR(probed.duration, 17.5, 0.15) << m.what;
        // Picture 1 at 3 s, picture 2 at 6 s, picture 3 at 10 s: the centre shows their colour.
        EXPECT_TRUE(Near(FrameAt(output, 3).pixelColor(40, 30), Qt::red)) << m.what;
        EXPECT_TRUE(Near(FrameAt(output, 6).pixelColor(32, 40), Qt::blue)) << m.what;
        const QImage fourByThree = FrameAt(output, 10);
        EXPECT_TRUE(Near(fourByThree.pixelColor(40, 30), Qt::green)) << m.what;
        // The 4:3 picture in the profile's 4:3 frame fills it to every edge: fitted once, not
        // boxed into another shape first.
        for (const QPoint edge : { QPoint(0, 30), QPoint(63, 24), QPoint(40, 0), QPoint(32, 47) })
            EXPECT_TRUE(Near(fourByThree.pixelColor(edge), Qt::green)) << m.what << " at " << edge.x() << "," << edge.y();
        // At 1 to 2 s the music plays in both cases.
        EXPECT_GT(Loudness(output, 1, 1), 1000) << m.what;
        // The 6-second music has ended by 8 to 10 s, where the sound is silent; the 30-second
        // music still plays at 15 to 17 s.
        if (m.musicSeconds < 17.5)
            EXPECT_LT(Loudness(output, 8, 2), 50) << m.what << ": silence after the music";
        else
            EXPECT_GT(Loudness(output, 15, 2), 1000) << m.what;
    }
    EXPECT_TRUE(errors.errors.isEmpty()) << errors.errors.join("; ").toStdString();
}

TEST_F(SlideShowTest, EachTaskKeepsTheShowItWasMadeFrom)
{
    CQuillmoorDoc doc;
    CSlideShowSrcDev* device = Device(doc);
    Add(device, MakePicture(dir + "/one.png", { 320, 240 }, Qt::red), 3.0f);
    Add(device, MakePicture(dir + "/two.png", { 320, 240 }, Qt::blue), 2.0f);
    auto* target = static_cast<CComputerTgtDev*>(doc.FindDeviceById(DEVICE_ComputerTarget));
    const QString folder = QString::fromStdString(ScratchFolder());
    static_cast<CComputerTgtPage*>(target->GetPage())->SetFolderPath(folder);
    // Each queued task keeps the show as it was when queued: first two slides, 3 + 2 = 5 s.
    doc.QueueTransfer(device, nullptr, target);
    // Edited and queued again before the first runs; then a picture that is no picture.
    device->RemoveSlides({ 1 });
    // After removing two.png, the second task has one slide of 3 s.
    doc.QueueTransfer(device, nullptr, target);
    Add(device, WriteFile(dir + "/broken.jpg", "not a picture at all"), 1.0f);
    // The third task adds a file that is no picture and must fail without touching the other two.
    doc.QueueTransfer(device, nullptr, target);
    RunToIdle(doc);

    // Two outputs and one failure, reported once, its text starting with the string table's
    // transfer error.
    EXPECT_EQ(doc.GetSucceededCount(), 2);
    EXPECT_EQ(doc.GetFailedCount(), 1);
    ASSERT_EQ(errors.errors.size(), 1);
    EXPECT_TRUE(errors.errors[0].startsWith(CStringTable::Text(219))) << errors.errors[0].toStdString();
    const QStringList files = QDir(folder).entryList(QDir::Files, QDir::Name);
    // The 5-second show got the plain name, the 3-second one "(2)"; the failed task left no file.
    ASSERT_EQ(files, QStringList({ "Slide Show (2).mp4", "Slide Show.mp4" }));
    EXPECT_NEAR(Probe((folder + "/Slide Show.mp4").toStdString()).duration, 5.0, 0.15);
    EXPECT_NEAR(Probe((folder + "/Slide Show (2).mp4").toStdString()).duration, 3.0, 0.15);
    // The failed task lost nothing of the show.
    EXPECT_EQ(device->GetSlideCount(), 2);
}

TEST_F(SlideShowTest, ATaskLetsGoOfItsMusicHoweverItEnds)
{
    const QString music = dir + "/music.mp3";
    std::string error;
    ASSERT_TRUE(RunFfmpeg({ "-f", "lavfi", "-i", "sine=frequency=440:duration=2", "-ac", "2", music }, &error)) << error;
    // How many of this process's open files are the music.
    auto openMusic = [&] {
        // Counts this process's descriptors in /proc/self/fd whose link leads to the music's
        // canonical path.
        int open = 0;
        for (const QFileInfo& fd : QDir("/proc/self/fd").entryInfoList(QDir::System | QDir::Files | QDir::NoDotAndDotDot))
            open += fd.symLinkTarget() == QFileInfo(music).canonicalFilePath();
        return open;
    };
    // Four ways a task ends; only the completed one counts as a success, and every one must close
    // the music.
    const struct {
        const char* how;
        std::function<void(CQuillmoorDoc&, const QString& folder)> end;
        int succeeded;
    } endings[] = {
        { "removed from the queue before it ran", [](CQuillmoorDoc& doc, const QString&) { doc.RemoveQueuedTasks({ 0 }); }, 0 },
        { "aborted while it ran",
            [](CQuillmoorDoc& doc, const QString&) {
                QString status;
                bool idle = true;
                float progress = 0;
                // One poll starts the first queued task, so there is a running task to skip.
                doc.PollTasks(&status, &idle, &progress);
                ASSERT_NE(doc.GetCurrentTask(), nullptr);
                doc.SkipCurrentTask();
            },
            0 },
        { "failed to start (its folder gone)",
            [](CQuillmoorDoc& doc, const QString& folder) {
                QDir(folder).removeRecursively();
                RunToIdle(doc);
            },
            0 },
        { "completed", [](CQuillmoorDoc& doc, const QString&) { RunToIdle(doc); }, 1 },
    };
    for (const auto& e : endings) {
        SCOPED_TRACE(e.how);
        CQuillmoorDoc doc;
        CSlideShowSrcDev* device = Device(doc);
        Add(device, MakePicture(dir + "/one.png", { 320, 240 }, Qt::red), 1.0f);
        device->SetAudioPath(music);
        auto* target = static_cast<CComputerTgtDev*>(doc.FindDeviceById(DEVICE_ComputerTarget));
        const QString folder = QString::fromStdString(ScratchFolder());
        static_cast<CComputerTgtPage*>(target->GetPage())->SetFolderPath(folder);
        doc.QueueTransfer(device, nullptr, target);
        ASSERT_EQ(doc.GetQueue().size(), 1u);
        // Queueing alone opens the music: the task holds it before it runs.
        EXPECT_GT(openMusic(), 0) << "the queued task's build holds the music";
        e.end(doc, folder);
        EXPECT_FALSE(doc.IsBusy());
        EXPECT_EQ(doc.GetSucceededCount(), e.succeeded);
        // Whatever the ending, the queue is idle and no descriptor still leads to the music.
        EXPECT_EQ(openMusic(), 0) << "the document still lives, the task is gone";
    }
}

TEST_F(SlideShowTest, TheCommandLineListsAndConvertsTheStoredShow)
{
    const QString picture = MakePicture(dir + "/only.png", { 320, 240 }, Qt::yellow);
    QDir().mkpath(QFileInfo(CSlideShowSrcDev::DefaultDocumentPath()).path());
    // Two slides of one picture, 2.00 and 1.50 s, and an empty audio source.
    WriteFile(CSlideShowSrcDev::DefaultDocumentPath(), "<?xml version=\"1.0\"?><slideshow><slide source=\"" + picture.toUtf8()
            + "\" duration=\"2.00\"/><slide source=\"" + picture.toUtf8() + "\" duration=\"1.50\"/><audio source=\"\"/></slideshow>");
    // A list of the show prints each slide's number, a tab, its file name and its length with two
    // decimals.
    const auto [listed, list] = RunVidlume({ "-list", "-source=Slide Show" });
    EXPECT_EQ(listed, 0) << list.toStdString();
    EXPECT_TRUE(list.contains("1\tonly.png (2.00 s)\n2\tonly.png (1.50 s)")) << list.toStdString();
    const auto [converted, report] = RunVidlume({ "-sendto=My Computer", "-source=Slide Show" });
    EXPECT_EQ(converted, 0) << report.toStdString();
    const ProbedFile probed = Probe((QDir::homePath() + "/Videos/Slide Show.mp4").toStdString());
    ASSERT_TRUE(probed.opened) << report.toStdString();
    // 2.00 + 1.50 = 3.5 seconds, in the test's own home.
    EXPECT_NEAR(probed.duration, 3.5, 0.15);
}

TEST_F(SlideShowTest, ARunLeavesTheStoredShowAsItIs)
{
    // The photos are on a stick that is not plugged in now: their folder is gone.
    const QString stick = QString::fromStdString(ScratchFolder());
    const QString photo = MakePicture(stick + "/beach.png", { 64, 48 }, Qt::yellow);
    const QString kept = MakePicture(dir + "/home.png", { 64, 48 }, Qt::blue);
    const QString document = CSlideShowSrcDev::DefaultDocumentPath();
    QDir().mkpath(QFileInfo(document).path());
    // One slide whose picture is there and one whose folder is removed below.
    const QByteArray show = "<?xml version=\"1.0\"?>\n<slideshow>\n<slide source=\"" + kept.toUtf8() + "\" duration=\"1.234\"/>\n<slide source=\""
        + photo.toUtf8() + "\" duration=\"2.00\"/>\n<audio source=\"/music/song.mp3\"/>\n</slideshow>\n";
    // A tag left open, so the document cannot be read.
    const QByteArray unreadable = "<slideshow><slide source=\"" + photo.toUtf8() + "\" duration=\"2.00\">";
    ASSERT_TRUE(QDir(stick).removeRecursively());

    // A folder list ignores the show, readable or not. A list of the show marks the missing slide;
    // converting the show fails with 1 and names the missing photo; listing an unreadable show is
    // refused with 2.
    const struct {
        const char* what;
        QByteArray document;
        QStringList arguments;
        int status;
        QString says;
    } runs[] = {
        { "a list of a folder", show, { "-list", dir }, 0, {} },
        { "a list of the show", show, { "-list", "-source=Slide Show" }, 0, "2\tbeach.png (2.00 s) missing" },
        { "a conversion of the show", show, { "-sendto=My Computer", "-source=Slide Show" }, 1, photo },
        { "a list of a folder beside a show that cannot be read", unreadable, { "-list", dir }, 0, {} },
        { "a list of a show that cannot be read", unreadable, { "-list", "-source=Slide Show" }, 2, "cannot be read" },
    };
    for (const auto& run : runs) {
        SCOPED_TRACE(run.what);
        WriteFile(document, run.document);
        const auto [status, output] = RunVidlume(run.arguments);
        EXPECT_EQ(status, run.status) << output.toStdString();
        EXPECT_TRUE(output.contains(run.says)) << output.toStdString();
        QFile file(document);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        // Every run, the refused ones included, leaves the document byte for byte as written.
        EXPECT_EQ(file.readAll(), run.document) << "the document is the same, byte for byte";
        EXPECT_FALSE(QFile::exists(document + ".bad")) << "nothing was set aside: nothing was written";
    }
    // The conversion that failed wrote nothing into Videos.
    EXPECT_TRUE(QDir(QDir::homePath() + "/Videos").entryList(QDir::Files).isEmpty()) << "a show with a photo missing is not converted";
}

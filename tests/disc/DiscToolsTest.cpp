// The disc tools with a scripted burning engine: choosing a burner, following a burn, burning an
// ISO image, and copying a video DVD (a folder or an image given as a drive) into the staging
// folder and on to the burner; and with the real engine, burners whose disc is a file: a disc
// copied onto one, and what must never be burnt onto one.

#include "tests/disc/CFakeBurnEngine.h"

#include "components/ComponentGroups.h"
#include "devices/CBurnerDevice.h"
#include "devices/CVideoDVDSrcDev.h"
#include "disc/CBurnProgressDlg.h"
#include "disc/CCopyDiscDlg.h"
#include "disc/CSelectBurnerDlg.h"
#include "disc/DiscCommands.h"
#include "platform/disc/CBurnEngine.h"
#include "platform/disc/CDvdVolume.h"
#include "platform/disc/DiscImageFormat.h"
#include "res/CStringTable.h"
#include "tests/app/RecordingErrorSink.h"
#include "tests/components/Fixtures.h"
#include "tests/devices/DvdTitles.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QMetaObject>
#include <QScopeGuard>
#include <QStorageInfo>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <future>

#include <unistd.h>

using namespace vidlume;
using namespace vidlume::test;

namespace {

// Runs the event loop until done() holds; false when it never did (a bound, not a schedule).
template <class Done>
bool PumpUntil(Done done)
{
    // The loop is bounded at 60 seconds, and each pass hands the event loop at most 20 ms, so
    // done() is checked often.
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < 60000)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    // Asked once more after the loop, so a condition met on the last pass still counts; false only
    // when the bound ran out first.
    return done();
}

// The files below a folder by their paths relative to it, with their bytes.
std::map<QString, QByteArray> FilesBelow(const QString& root)
{
    // A std::map keeps the relative paths sorted, so two such maps, and the lists Names makes of
    // them, compare equal whatever order the directory walk took.
    std::map<QString, QByteArray> files;
    // Hidden files are included, and only files: an empty folder leaves no entry.
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
        // For root "/a" and the file "/a/VIDEO_TS/X.VOB" the key is "VIDEO_TS/X.VOB".
        files[QDir(root).relativeFilePath(file.fileName())] = file.readAll();
    }
    return files;
}

QStringList Names(const std::map<QString, QByteArray>& files)
{
    // Names come out in the map's sorted key order.
    QStringList names;
    for (const auto& [name, bytes] : files)
        names << name;
    return names;
}

// A copy of the DVD fixture folder that a test may change.
QString CopyOfDvdFolder()
{
    const QString fixture = QString::fromStdString(FixturePath("dvd"));
    // The copy's folder is named DISC, which is the volume name a burn of it is expected to take.
    const QString copy = QString::fromStdString(ScratchFolder()) + "/DISC";
    for (const auto& [name, bytes] : FilesBelow(fixture)) {
        QDir().mkpath(QFileInfo(copy + "/" + name).path());
        QFile file(copy + "/" + name);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    // FilesBelow carries files only, so an empty AUDIO_TS of the fixture would be lost in the
    // copy; it is made here so that the staging folder is expected to hold one too.
    QDir().mkpath(copy + "/AUDIO_TS");
    return copy;
}

void WriteFile(const QString& path, const QByteArray& bytes)
{
    // Parent folders are made first, so a path several folders deep can be written at once.
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

QByteArray Pattern(int size)
{
    // Starts zeroed and is filled byte by byte below.
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i)
        bytes[i] = char(i * 7 + i / 4096);
    return bytes;
}

// The volume identifier of an ISO 9660 image (its primary volume descriptor's), as players show it.
QString VolumeIdentifier(const QString& image)
{
    QFile file(image);
    // ISO 9660 puts the primary volume descriptor at sector 16 (byte 32768) and its 32-byte volume
    // identifier at offset 40 in it; an unreadable file gives an empty name.
    if (!file.open(QIODevice::ReadOnly) || !file.seek(16 * 2048 + 40))
        return QString();
    // The identifier is padded with spaces, hence the trim.
    return QString::fromLatin1(file.read(32)).trimmed();
}

// Answers every message box as it opens, with OK (or Yes), and keeps its text.
struct MessageAnswers {
    // Modal boxes run an event loop of their own, so this 10 ms timer keeps firing while one is
    // open and answers it from inside; it stops when the object goes.
    MessageAnswers()
    {
        QObject::connect(&timer, &QTimer::timeout, [this] {
            // Only message boxes are answered; any other modal window is left to the test.
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                texts << box->text();
                box->accept();
            }
        });
        timer.start(10);
    }
    QStringList texts;
    QTimer timer;
};

// A video DVD drive (E:) on the source, a burner (H:) with a scripted engine (or, when burnerFile
// is given, the real engine burning into that file), and the dialog.
struct CopySetup {
    explicit CopySetup(const QString& sourceRoot, const QString& burnerFile = QString())
    {
        // Drives come from the VIDLUME_DRIVES variable: E: reads the source, and H: is listed as a
        // burner only when a file is given; otherwise the scripted engine names the burner ("H:
        // Test Burner" by default).
        RegisterSourceComponents();
        qputenv("VIDLUME_DRIVES", ("E=optical:" + sourceRoot + (burnerFile.isEmpty() ? QString() : ",H=burner:" + burnerFile)).toUtf8());
        dvd = std::make_unique<CVideoDVDSrcDev>(nullptr);
        // engine is the first member declared, so it is already made here, before the body runs.
        burner = std::make_unique<CBurnerDevice>(nullptr, burnerFile.isEmpty() ? ComPtr<IBurnEngine>(engine) : CreateBurnEngine());
        staging = burner->GetVideoTsPath();
        // The error sink is set before the dialog exists, so whatever the dialog reports from its
        // creation on lands in errors.
        SetErrorSink(&errors);
        dialog = std::make_unique<CCopyDiscDlg>(dvd.get(), burner.get());
    }
    ~CopySetup()
    {
        // The dialog goes first, while the sink and the drive variable are still in place for
        // anything it does as it closes.
        dialog.reset();
        SetErrorSink(nullptr);
        qunsetenv("VIDLUME_DRIVES");
    }
    // Should the copy ever begin, it stops after its first block: a test of a refused copy must
    // not fill the disk with a source that only pretends to be large.
    void StopAnyCopy()
    {
        // exchange makes only the first block ask for the end; the reject is queued so it runs
        // later in the dialog's event loop, not inside the hook.
        dialog->SetBlockHook([this] {
            if (!copyBegan.exchange(true))
                QMetaObject::invokeMethod(dialog.get(), [d = dialog.get()] { d->reject(); }, Qt::QueuedConnection);
        });
    }
    // Start pressed; true once the dialog has ended.
    bool StartAndWait()
    {
        dialog->show();
        QTest::mouseClick(dialog->GetStartButton(), Qt::LeftButton);
        // False when the dialog was still open after the 60-second bound.
        return PumpUntil([this] { return !dialog->isVisible(); });
    }

    // One burner, "H: Test Burner", with two default steps unless the test changes them.
    ComPtr<CFakeBurnEngine> engine { new CFakeBurnEngine };
    std::unique_ptr<CVideoDVDSrcDev> dvd;
    std::unique_ptr<CBurnerDevice> burner;
    QString staging;
    CRecordingErrorSink errors;
    std::unique_ptr<CCopyDiscDlg> dialog;
    // Set by the block hook, read by the test once the dialog is done with.
    std::atomic<bool> copyBegan { false };
};

// A file of this size that takes no room: it reads as zeros.
void MakeSparseFile(const QString& path, qint64 size)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // A file system that cannot grow the file fails the test with its reason.
    ASSERT_TRUE(file.resize(size)) << file.errorString().toStdString();
}

} // namespace

TEST(DiscToolsTest, TheBurnerDialogListsTheEngineBurnersAndGivesTheChosenDrive)
{
    // Two burners; the second stands for a file, as a burner name may.
    ComPtr<CFakeBurnEngine> engine(new CFakeBurnEngine({ "E: Optiarc DVD RW", "F: stdio:/tmp/x.iso" }));
    CSelectBurnerDlg dialog(engine);
    QComboBox* box = dialog.GetDriveBox();
    ASSERT_EQ(box->count(), 2);
    EXPECT_EQ(box->itemText(0), "E: Optiarc DVD RW");
    EXPECT_EQ(box->itemText(1), "F: stdio:/tmp/x.iso");
    EXPECT_EQ(box->currentIndex(), 0);
    box->setCurrentIndex(1);
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // The drive is the first two characters of the chosen name: "F: stdio:/tmp/x.iso" gives "F:".
    EXPECT_EQ(dialog.GetDrive(), "F:");
}

TEST(DiscToolsTest, TheProgressDialogFollowsTheBurnToItsEnd)
{
    struct Case {
        const char* name;
        QString error;     // the burn fails with it; empty: it succeeds
        bool abort;
    };
    // One burn that succeeds, one that fails with the engine's text, and one the user aborts after
    // the first step.
    for (const Case& c : { Case { "succeeds", {}, false }, Case { "fails", "The medium is not blank.", false }, Case { "aborted", {}, true } }) {
        SCOPED_TRACE(c.name);
        ComPtr<CFakeBurnEngine> engine(new CFakeBurnEngine);
        // Two steps: a poll shows the first, the next one the last.
        engine->SetSteps({ { 0.25f, 0.5f, "Writing track 1" }, { 1.0f, 1.0f, "Closing the disc" } });
        engine->SetFailure(c.error);
        // Started before the dialog, so its first poll finds a burn running.
        ASSERT_EQ(engine->BurnIsoImage("/tmp/image.iso", "H:"), S_OK);
        CRecordingErrorSink errors;
        SetErrorSink(&errors);
        auto restore = qScopeGuard([] { SetErrorSink(nullptr); });
        CBurnProgressDlg dialog(engine);
        dialog.show();

        // The poll is driven by hand rather than by the timer, so each step is seen once and in
        // order.
        dialog.OnTimer();
        EXPECT_TRUE(dialog.isVisible());
        // Fractions become percents: total 0.25 shows 25, current 0.5 shows 50.
        EXPECT_EQ(dialog.GetTotalBar()->value(), 25);
        EXPECT_EQ(dialog.GetStepBar()->value(), 50);
        EXPECT_EQ(dialog.GetStepText()->text(), "Writing track 1");
        if (c.abort) {
            // The button named "2" aborts; the engine counts one abort, and an abort is not
            // reported as an error.
            QTest::mouseClick(dialog.findChild<QPushButton*>("2"), Qt::LeftButton);
            EXPECT_EQ(engine->GetAborts(), 1);
            EXPECT_EQ(dialog.result(), QDialog::Rejected);
            EXPECT_FALSE(dialog.GetSuccess());
            EXPECT_TRUE(errors.errors.isEmpty());
            continue;
        }
        // The second poll is the last: a sound burn shows 1.0, 1.0 and "Closing the disc", while a
        // failing one shows the first step again, so the total bar stays at 25.
        dialog.OnTimer();
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        // A failed burn stopped where it was: the bars do not claim the end.
        EXPECT_EQ(dialog.GetTotalBar()->value(), c.error.isEmpty() ? 100 : 25);
        EXPECT_EQ(dialog.GetStepText()->text(), c.error.isEmpty() ? "Closing the disc" : "Writing track 1");
        EXPECT_EQ(dialog.GetSuccess(), c.error.isEmpty());
        // The engine's own words, as they are.
        EXPECT_EQ(errors.errors, c.error.isEmpty() ? QStringList() : QStringList { c.error });
        EXPECT_EQ(engine->GetAborts(), 0);
    }
}

TEST(DiscToolsTest, BurningAnIsoImageSaysSoOnlyWhenTheBurnSucceeded)
{
    const QString image = QString::fromStdString(FixturePath("dvd.iso"));
    // Named .iso, but text.
    const QString text = QString::fromStdString(ScratchFolder()) + "/notes.iso";
    WriteFile(text, "these are only some notes");
    struct Case {
        const char* name;
        QString chosen;  // what the file dialog gives
        QString error;   // how the burn ends
        QString refusal; // why nothing is burnt, before a drive is asked for
    };
    // A good image burnt, a good image whose burn fails, no file chosen, and a text file named
    // .iso, which is refused before any drive is asked for.
    for (const Case& c : { Case { "burnt", image, {}, {} }, Case { "failed", image, "Write error on the medium.", {} }, Case { "no image chosen", {}, {}, {} },
             Case { "no image at all", text, {}, text + " is no disc image: it holds neither an ISO 9660 nor a UDF file system." } }) {
        SCOPED_TRACE(c.name);
        // The second burner is F:, the one the answering timer picks.
        ComPtr<CFakeBurnEngine> engine(new CFakeBurnEngine({ "E: Optiarc DVD RW", "F: stdio:/tmp/x.iso" }));
        engine->SetFailure(c.error);
        CBurnerDevice burner(nullptr, engine);
        CRecordingErrorSink errors;
        SetErrorSink(&errors);
        auto restore = qScopeGuard([] { SetErrorSink(nullptr); });

        // Answers each window as a user would: the second burner, and OK to any message.
        QStringList messages;
        bool askedForDrive = false;
        QTimer answer;
        // Answers as a user would: in the burner dialog the second drive and the button named "1",
        // OK to any message box, each message kept.
        QObject::connect(&answer, &QTimer::timeout, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            if (auto* select = qobject_cast<CSelectBurnerDlg*>(modal)) {
                askedForDrive = true;
                select->GetDriveBox()->setCurrentIndex(1);
                select->findChild<QPushButton*>("1")->click();
            } else if (auto* box = qobject_cast<QMessageBox*>(modal)) {
                messages << box->text();
                box->accept();
            }
        });
        answer.start(10);
        QString filter;
        // The file dialog is replaced: the function gets the filter and returns the path chosen,
        // empty when none was.
        BurnIsoImage(&burner, nullptr, [&](const QString& f) {
            filter = f;
            return c.chosen;
        });
        answer.stop();

        // A burn happens only when a file was chosen and it is a disc image.
        const bool burns = !c.chosen.isEmpty() && c.refusal.isEmpty();
        EXPECT_EQ(filter, "ISO Image Files (*.iso)");
        EXPECT_EQ(askedForDrive, burns);
        EXPECT_EQ(engine->GetBurntImage(), burns ? c.chosen : QString());
        EXPECT_EQ(engine->GetBurntDrive(), burns ? QStringLiteral("F:") : QString());
        // The success message comes only when the burn both ran and ended without an error.
        EXPECT_EQ(messages, burns && c.error.isEmpty() ? QStringList { CStringTable::Text(297) } : QStringList());
        const QString reason = c.error.isEmpty() ? c.refusal : c.error;
        // At most one error: the engine's when the burn failed, else the refusal, else none.
        EXPECT_EQ(errors.errors, reason.isEmpty() ? QStringList() : QStringList { reason });
    }
}

TEST(DiscToolsTest, AnImageIsKnownByItsVolumeDescriptors)
{
    // Sectors 16 on, each a descriptor with its identifier at byte 1.
    auto descriptors = [](std::initializer_list<const char*> ids) {
        // Each sector is 2048 bytes: type byte 1 at offset 0, the 5-character identifier at offset
        // 1.
        QByteArray bytes;
        for (const char* id : ids) {
            QByteArray sector(2048, '\0');
            sector[0] = 1;
            sector.replace(1, 5, id);
            bytes += sector;
        }
        return bytes;
    };
    struct Case {
        const char* name;
        QByteArray bytes;
        DiscImageFormat expected;
    };
    // A CD001 descriptor makes ISO 9660 even with UDF after it; UDF needs BEA01 first, then an
    // NSR02 or NSR03 before TEA01; an NSR with no BEA01, TEA01 before the NSR, an unknown
    // identifier in between, a part sector, or no bytes give none.
    const Case cases[] = {
        { "ISO 9660", descriptors({ "CD001", "CD001" }), DiscImageFormat::Iso9660 },
        { "UDF bridge", descriptors({ "CD001", "BEA01", "NSR02", "TEA01" }), DiscImageFormat::Iso9660 },
        { "UDF 1.02", descriptors({ "BEA01", "NSR02", "TEA01" }), DiscImageFormat::Udf },
        { "UDF 2.01", descriptors({ "BEA01", "NSR03", "TEA01" }), DiscImageFormat::Udf },
        { "UDF after a boot descriptor", descriptors({ "BEA01", "BOOT2", "NSR03", "TEA01" }), DiscImageFormat::Udf },
        { "no extended area", descriptors({ "NSR03", "TEA01" }), DiscImageFormat::None },
        { "extended area closed first", descriptors({ "BEA01", "TEA01", "NSR02" }), DiscImageFormat::None },
        { "sequence broken", descriptors({ "BEA01", "XXXXX", "NSR02" }), DiscImageFormat::None },
        { "descriptor cut short", descriptors({ "CD001" }).left(2047), DiscImageFormat::None },
        { "nothing", QByteArray(), DiscImageFormat::None },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // These buffers begin at sector 16 itself; the files below put 32768 bytes of zeros in
        // front.
        EXPECT_EQ(DetectDiscImageFormat(reinterpret_cast<const uint8_t*>(c.bytes.constData()), size_t(c.bytes.size())), c.expected);
    }

    // From files: the descriptors at 32768, and a file too short to have any.
    const QString scratch = QString::fromStdString(ScratchFolder());
    WriteFile(scratch + "/udf.iso", QByteArray(32768, '\0') + descriptors({ "BEA01", "NSR02", "TEA01" }));
    // 2048 bytes end before sector 16, so no descriptor can be read.
    WriteFile(scratch + "/short.iso", QByteArray(2048, '\0'));
    QString error;
    EXPECT_EQ(ReadDiscImageFormat(QString::fromStdString(FixturePath("dvd.iso")), &error), DiscImageFormat::Iso9660);
    EXPECT_EQ(ReadDiscImageFormat(scratch + "/udf.iso", &error), DiscImageFormat::Udf);
    // The same error text is reused: each call sets it anew.
    EXPECT_EQ(ReadDiscImageFormat(scratch + "/short.iso", &error), DiscImageFormat::None);
    EXPECT_TRUE(error.contains("is no disc image")) << error.toStdString();
    EXPECT_EQ(ReadDiscImageFormat(scratch + "/missing.iso", &error), DiscImageFormat::None);
    // A missing file is told apart from a file that is no image by its reason.
    EXPECT_TRUE(error.startsWith(scratch + "/missing.iso cannot be read")) << error.toStdString();
}

TEST(DiscToolsTest, AnImageIsNeverBurntOntoItselfOrIntoTheStagingFolder)
{
    RegisterSourceComponents();
    const QString scratch = QString::fromStdString(ScratchFolder());
    const QString image = scratch + "/disc.iso";
    ASSERT_TRUE(QFile::copy(QString::fromStdString(FixturePath("dvd.iso")), image));
    const QByteArray bytes = [&] {
        QFile f(image);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    ASSERT_FALSE(bytes.isEmpty());
    // A symbolic link and a second hard link (POSIX link, 0 on success) both name the image's own
    // bytes under other paths.
    ASSERT_TRUE(QFile::link(image, scratch + "/linked.iso"));
    ASSERT_EQ(::link(QFile::encodeName(image).constData(), QFile::encodeName(scratch + "/hard.iso").constData()), 0);
    // The real engine, so that the check against the burner's file is its own.
    CBurnerDevice burner(nullptr, CreateBurnEngine());
    const QString staging = burner.GetVideoTsPath();
    struct Case {
        const char* name;
        QString disc;     // the file drive H: burns into
        // A link is reported by what it points at, the image, not by its own path.
        QString inside;   // what it is, or lies inside, in the message
    };
    const Case cases[] = {
        { "the image itself", image, image },
        { "a link to it", scratch + "/linked.iso", image },
        { "another name of its file", scratch + "/hard.iso", image },
        { "a file in the staging folder", staging + "/VIDEO_TS/disc.iso", staging },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gives H: a different file to burn into.
        qputenv("VIDLUME_DRIVES", ("H=burner:" + c.disc).toUtf8());
        auto restore = qScopeGuard([] { qunsetenv("VIDLUME_DRIVES"); });
        CRecordingErrorSink errors;
        SetErrorSink(&errors);
        auto unset = qScopeGuard([] { SetErrorSink(nullptr); });
        QStringList messages;
        QTimer answer;
        QObject::connect(&answer, &QTimer::timeout, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            // The burner dialog is accepted as it stands, with H: its only drive.
            if (auto* select = qobject_cast<CSelectBurnerDlg*>(modal))
                select->accept();
            else if (auto* box = qobject_cast<QMessageBox*>(modal)) {
                messages << box->text();
                box->accept();
            }
        });
        answer.start(10);
        BurnIsoImage(&burner, nullptr, [&](const QString&) { return image; });
        answer.stop();

        // Refused with exactly one error and no message box.
        EXPECT_TRUE(messages.isEmpty()) << messages.join(", ").toStdString();
        ASSERT_EQ(errors.errors.size(), 1);
        EXPECT_TRUE(errors.errors[0].startsWith("Drive H: burns into the file " + c.disc)) << errors.errors[0].toStdString();
        EXPECT_TRUE(errors.errors[0].contains(c.inside)) << errors.errors[0].toStdString();
        QFile read(image);
        ASSERT_TRUE(read.open(QIODevice::ReadOnly));
        // The image is compared byte for byte with what it held before.
        EXPECT_TRUE(read.readAll() == bytes) << "the image was written over";
        // Nothing was written into the staging folder either.
        EXPECT_FALSE(QFile::exists(staging + "/VIDEO_TS/disc.iso"));
    }
}

TEST(DiscToolsTest, CopiesTheWholeDiscThenBurnsTheStagingFolder)
{
    const QString fixture = QString::fromStdString(FixturePath("dvd"));
    const QString folder = CopyOfDvdFolder();
    // A further folder of the disc's own, with one of its own below.
    WriteFile(folder + "/EXTRA/Notes/readme.txt", "liner notes\n");
    // 1.5 MB of pattern spans more than one 1 MiB block.
    WriteFile(folder + "/EXTRA/poster.jpg", Pattern(1500000));
    struct Case {
        const char* name;
        QString source;
        std::map<QString, QByteArray> expected; // below the staging folder as the burn starts
        QString volumeName;
        QString burnError;
    };
    // From an image only the VIDEO_TS files are expected in the staging folder.
    std::map<QString, QByteArray> videoTsOnly;
    for (auto& [name, bytes] : FilesBelow(fixture))
        if (name.startsWith("VIDEO_TS/"))
            videoTsOnly[name] = bytes;
    ASSERT_FALSE(videoTsOnly.empty());
    // The volume names are the folder's name ("DISC") and the image's volume identifier.
    const Case cases[] = {
        { "folder", folder, FilesBelow(folder), "DISC", {} },
        // libdvdread reads the image's VIDEO_TS files; the burn then fails half way.
        { "image", QString::fromStdString(FixturePath("dvd.iso")), videoTsOnly, "VIDLUME_DVD", "No blank medium in the drive." },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CopySetup setup(c.source);
        setup.engine->SetFailure(c.burnError);
        // A staging folder that is not there is made; what an earlier copy left goes.
        if (c.burnError.isEmpty()) {
            ASSERT_TRUE(QDir(setup.staging).removeRecursively());
        } else {
            WriteFile(setup.staging + "/OLD/left.vob", "earlier copy");
        }
        int barAtBurn = -1;
        std::map<QString, QByteArray> atBurn;
        // Runs as the burn starts, so the bar and the staging folder are seen between copy and
        // burn.
        setup.engine->SetOnBurn([&] {
            barAtBurn = setup.dialog->GetProgressBar()->value();
            atBurn = FilesBelow(setup.staging);
        });
        MessageAnswers answers;

        ASSERT_TRUE(setup.StartAndWait());
        EXPECT_EQ(setup.engine->GetBurntFolder(), setup.staging);
        EXPECT_EQ(setup.engine->GetBurntDrive(), "H:");
        EXPECT_EQ(setup.engine->GetVolumeName(), c.volumeName) << "the disc is named as the source";
        // The copy fills the first half of the bar and the burn the second: 50 + total × 50, so 50
        // now, 75 after a step of 0.5, 100 at 1.0.
        EXPECT_EQ(barAtBurn, 50);
        EXPECT_EQ(Names(atBurn), Names(c.expected));
        EXPECT_TRUE(atBurn == c.expected) << "the copies are not byte for byte the disc's files";
        EXPECT_TRUE(QDir(setup.staging + "/AUDIO_TS").exists());
        if (c.burnError.isEmpty()) {
            EXPECT_EQ(setup.dialog->result(), QDialog::Accepted);
            EXPECT_EQ(setup.dialog->GetProgressBar()->value(), 100);
            EXPECT_EQ(answers.texts, QStringList { "The video DVD was copied onto the disc in drive H:." });
            EXPECT_TRUE(setup.errors.errors.isEmpty()) << setup.errors.errors.join(", ").toStdString();
            // Burnt: the gigabytes in the staging folder have done their work.
            EXPECT_EQ(Names(FilesBelow(setup.staging)), QStringList());
            EXPECT_TRUE(QDir(setup.staging + "/VIDEO_TS").exists());
        } else {
            // The burn stopped half way (the engine's last progress), and says why.
            EXPECT_EQ(setup.dialog->result(), QDialog::Rejected);
            // The failing burn re-reports the step before its last, total 0.5, so the bar stays at
            // 50 + 25 = 75.
            EXPECT_EQ(setup.dialog->GetProgressBar()->value(), 75);
            EXPECT_TRUE(answers.texts.isEmpty()) << answers.texts.join(", ").toStdString();
            EXPECT_EQ(setup.errors.errors, QStringList { c.burnError });
        }
    }
}

TEST(DiscToolsTest, AbortDuringTheBurnStopsItAndSaysSo)
{
    CopySetup setup(CopyOfDvdFolder());
    // A burn long enough to be aborted while it runs.
    setup.engine->SetSteps(std::vector<CFakeBurnEngine::Step>(1000, { 0.2f, 0.2f, "Writing" }));
    MessageAnswers answers;
    setup.dialog->show();
    QTest::mouseClick(setup.dialog->GetStartButton(), Qt::LeftButton);
    // 50 + 0.2 × 50 = 60: the copy is done and the burn has reported.
    ASSERT_TRUE(PumpUntil([&] { return setup.dialog->GetProgressBar()->value() == 60; }));
    ASSERT_TRUE(setup.dialog->IsBurning());
    // While burning, the cancel button has another text.
    EXPECT_EQ(setup.dialog->GetCancelButton()->text(), CStringTable::Text(285));

    QTest::mouseClick(setup.dialog->GetCancelButton(), Qt::LeftButton);
    // The click aborts at once, before any further event is handled.
    EXPECT_EQ(setup.engine->GetAborts(), 1) << "the burn goes on";
    ASSERT_TRUE(PumpUntil([&] { return !setup.dialog->isVisible(); }));
    EXPECT_EQ(setup.dialog->result(), QDialog::Rejected);
    EXPECT_EQ(setup.errors.errors, QStringList { "The burn was aborted." });
    EXPECT_TRUE(answers.texts.isEmpty()) << answers.texts.join(", ").toStdString();
    // Still one: closing the dialog after the abort does not abort again.
    EXPECT_EQ(setup.engine->GetAborts(), 1);
}

TEST(DiscToolsTest, CancelStopsTheCopyAfterItsBlockAndLeavesNoPartFile)
{
    const QString folder = CopyOfDvdFolder();
    // Copied first ("EXTRA" before "VIDEO_TS"), in three blocks.
    WriteFile(folder + "/EXTRA/big.bin", Pattern(3 * 1024 * 1024 - 100));
    CopySetup setup(folder);
    std::promise<void> firstBlock, release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<int> blocks { 0 };
    // Only the first block signals and then holds the copy, up to 60 seconds, until the test
    // releases it; later blocks pass straight through.
    setup.dialog->SetBlockHook([&] {
        if (blocks.fetch_add(1) == 0) {
            firstBlock.set_value();
            released.wait_for(std::chrono::seconds(60));
        }
    });
    setup.dialog->show();
    QTest::mouseClick(setup.dialog->GetStartButton(), Qt::LeftButton);
    // The copy is now held inside its first block.
    ASSERT_EQ(firstBlock.get_future().wait_for(std::chrono::seconds(60)), std::future_status::ready);

    // Cancel returns at once while the block is still being written; the dialog waits open.
    QTest::mouseClick(setup.dialog->GetCancelButton(), Qt::LeftButton);
    EXPECT_TRUE(setup.dialog->isVisible());
    EXPECT_TRUE(setup.dialog->IsCopying());
    // While the block in hand finishes, neither button can be pressed.
    EXPECT_FALSE(setup.dialog->GetCancelButton()->isEnabled());
    EXPECT_FALSE(setup.dialog->GetStartButton()->isEnabled());
    // Lets the held block finish; the copy must then stop.
    release.set_value();

    ASSERT_TRUE(PumpUntil([&] { return !setup.dialog->isVisible(); }));
    EXPECT_EQ(setup.dialog->result(), QDialog::Rejected);
    EXPECT_FALSE(setup.dialog->IsCopying());
    // A second block would mean the copy went on after Cancel.
    EXPECT_EQ(blocks.load(), 1) << "the copy went on after the block it was writing";
    // The partly written big.bin is removed, and nothing else had been copied yet.
    EXPECT_EQ(Names(FilesBelow(setup.staging)), QStringList()) << "a half-written file was left";
    // A cancelled copy never reaches the burner.
    EXPECT_TRUE(setup.engine->GetBurntFolder().isEmpty());
    EXPECT_TRUE(setup.errors.errors.isEmpty());
}

TEST(DiscToolsTest, AFileThatCannotBeReadEndsTheCopyWithMessage302)
{
    const QString folder = CopyOfDvdFolder();
    // The last part of title set 1 grows to 600 sectors; sector 590 carries scrambled data, so
    // its first block (512 sectors) is written before the second fails.
    QFile part(folder + "/VIDEO_TS/VTS_01_3.VOB");
    ASSERT_TRUE(part.open(QIODevice::ReadWrite));
    const qint64 sectors = part.size() / 2048;
    // Under 512 sectors, so the whole first block lies before sector 590 and only the second block
    // meets it.
    ASSERT_LT(sectors, 512);
    QByteArray more((600 - sectors) * 2048, '\0');
    // The offset in the appended bytes of sector 590: the file keeps its own sectors in front.
    uint8_t* pack = reinterpret_cast<uint8_t*>(more.data()) + (590 - sectors) * 2048;
    const uint8_t scrambled[] = { 0, 0, 1, 0xBA, 0x44, 0, 4, 0, 4, 1, 0, 0, 3, 0xF8, 0, 0, 1, 0xE0, 0x07, 0xEC, 0x90, 0x80, 0 };
    std::memcpy(pack, scrambled, sizeof scrambled);
    // The bytes are checked to be read as scrambled before the test relies on them.
    ASSERT_TRUE(IsScrambledPack(pack));
    part.seek(part.size());
    part.write(more);
    part.close();

    CopySetup setup(folder);
    ASSERT_TRUE(setup.StartAndWait());
    EXPECT_EQ(setup.dialog->result(), QDialog::Rejected);
    ASSERT_EQ(setup.errors.errors.size(), 1);
    // The error opens with the table's text; what follows it is not checked.
    EXPECT_TRUE(setup.errors.errors[0].startsWith(CStringTable::Text(302))) << setup.errors.errors[0].toStdString();
    const QStringList left = Names(FilesBelow(setup.staging));
    EXPECT_FALSE(left.contains("VIDEO_TS/VTS_01_3.VOB")) << "the half-written file was left";
    // The files done before stay, whole.
    EXPECT_TRUE(left.contains("VIDEO_TS/VTS_01_2.VOB")) << left.join(", ").toStdString();
    EXPECT_TRUE(setup.engine->GetBurntFolder().isEmpty());
}

TEST(DiscToolsTest, AStartThatCannotCopyIsRefusedAndTheDialogStays)
{
    const QString scratch = QString::fromStdString(ScratchFolder());
    // A folder with only AUDIO_TS holds no video.
    WriteFile(scratch + "/DATA/AUDIO_TS/track.txt", "no video here");
    const QString dvd = CopyOfDvdFolder();
    struct Case {
        const char* name;
        QString source;
        bool burnerBusy;
        QString message;
    };
    const Case cases[] = {
        { "folder without VIDEO_TS", scratch + "/DATA", false, CStringTable::Text(305) },
        { "image that is not there", scratch + "/missing.iso", false, CStringTable::Text(305) },
        // The staging folder is what the running burn reads.
        { "burner still burning", dvd, true, DescribeBurnStartError("H:", VFW_E_WRONG_STATE) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CopySetup setup(c.source);
        // Each case leaves an earlier copy in the staging folder; a refused start must not touch
        // it.
        WriteFile(setup.staging + "/VIDEO_TS/VTS_01_1.VOB", "an earlier copy");
        if (c.burnerBusy) {
            // The scripted engine now answers any further burn with VFW_E_WRONG_STATE.
            ASSERT_EQ(setup.engine->BurnIsoImage("/tmp/image.iso", "H:"), S_OK);
        }
        setup.dialog->show();
        QTest::mouseClick(setup.dialog->GetStartButton(), Qt::LeftButton);
        // Waits for the refusal; the dialog is not meant to close.
        ASSERT_TRUE(PumpUntil([&] { return !setup.errors.errors.isEmpty(); }));
        EXPECT_EQ(setup.errors.errors, QStringList { c.message });
        EXPECT_TRUE(setup.dialog->isVisible());
        EXPECT_TRUE(setup.dialog->GetStartButton()->isEnabled());
        // The cancel button keeps the text it has before a start.
        EXPECT_EQ(setup.dialog->GetCancelButton()->text(), CStringTable::DialogText(380, 2));
        EXPECT_TRUE(QFile::exists(setup.staging + "/VIDEO_TS/VTS_01_1.VOB")) << "the staging folder was emptied";
        EXPECT_TRUE(setup.engine->GetBurntFolder().isEmpty());
    }
}

TEST(DiscToolsTest, ACopyThatWouldLoseDataOrCannotFitIsRefusedBeforeItBegins)
{
    // No engine is needed to learn the staging path.
    const QString staging = CBurnerDevice(nullptr, nullptr).GetVideoTsPath();
    const QStorageInfo stagingDisk(staging);
    ASSERT_TRUE(stagingDisk.isValid());
    const qint64 stagingFree = stagingDisk.bytesAvailable();
    const QString image = QString::fromStdString(ScratchFolder()) + "/source.iso";
    ASSERT_TRUE(QFile::copy(QString::fromStdString(FixturePath("dvd.iso")), image));
    // The group gives the number of MB the copy needs, as the first capture.
    const QString number = QStringLiteral("(\\d+)");
    struct Case {
        const char* name;
        QString source;
        QString burnerFile;  // the real engine burns into it; none: a scripted engine
        int64_t capacity;    // what the scripted engine's disc holds (-1: it cannot tell)
        qint64 sparse;       // a file of this size joins the source (0: none)
        QString pattern;     // the message; the first number in it is what the copy needs, in MB
    };
    std::vector<Case> cases;
    {
        const QString dvd = CopyOfDvdFolder();
        cases.push_back({ "disc inside the source folder", dvd, dvd + "/VIDEO_TS/disc.iso", -1, 0,
            QRegularExpression::escape("Drive H: burns into the file " + dvd + "/VIDEO_TS/disc.iso, which lies inside " + dvd) });
    }
    cases.push_back({ "disc that is the source image", image, image, -1, 0,
        QRegularExpression::escape("Drive H: burns into the file " + image + ", which is " + image + " itself") });
    cases.push_back({ "disc inside the staging folder", CopyOfDvdFolder(), staging + "/AUDIO_TS/disc.iso", -1, 0,
        QRegularExpression::escape("Drive H: burns into the file " + staging + "/AUDIO_TS/disc.iso, which lies inside the staging folder " + staging) });
    // Sizes against the free room now: far enough on either side that others writing meanwhile
    // change nothing.
    cases.push_back({ "staging folder too small", CopyOfDvdFolder(), {}, -1, stagingFree + (qint64(1) << 30),
        QRegularExpression::escape("The staging folder " + staging + " has ") + "\\d+ MB free; the video DVD needs " + number + " MB\\." });
    // 1 << 20 bytes is 1 MiB, said as "1 MB".
    cases.push_back({ "blank disc too small", CopyOfDvdFolder(), {}, 1 << 20, 0, "The disc in drive H: has room for 1 MB; the video DVD needs " + number + " MB\\." });
    // Beside the staging folder, the disc has what the copy leaves.
    cases.push_back({ "file disc too small beside the staging folder", CopyOfDvdFolder(), QFileInfo(staging).path() + "/disc.iso", -1, stagingFree / 4 * 3,
        "The disc in drive H: has room for \\d+ MB; the video DVD needs " + number + " MB\\." });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.sparse > 0)
            MakeSparseFile(c.source + "/EXTRA/huge.bin", c.sparse);
        CopySetup setup(c.source, c.burnerFile);
        setup.engine->SetCapacity(c.capacity);
        // Should a case wrongly be let through, the sparse source is not copied in full.
        setup.StopAnyCopy();
        // The burner's file as it was, empty when there is none.
        const QByteArray before = [&] {
            QFile f(c.burnerFile);
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        }();
        setup.dialog->show();
        QTest::mouseClick(setup.dialog->GetStartButton(), Qt::LeftButton);
        // On a timeout the message tells whether the copy began or nothing was said.
        ASSERT_TRUE(PumpUntil([&] { return !setup.errors.errors.isEmpty(); })) << (setup.copyBegan ? "the copy began" : "nothing said");
        ASSERT_EQ(setup.errors.errors.size(), 1);
        const QRegularExpressionMatch match = QRegularExpression("^" + c.pattern).match(setup.errors.errors[0]);
        EXPECT_TRUE(match.hasMatch()) << setup.errors.errors[0].toStdString();
        // Only patterns with a group are checked: the need must cover the sparse file, in MB by >>
        // 20 (1 GiB gives 1024).
        if (match.lastCapturedIndex() >= 1) {
            EXPECT_GE(match.captured(1).toLongLong(), c.sparse >> 20) << "the numbers are the copy's";
        }
        EXPECT_FALSE(setup.copyBegan);
        EXPECT_TRUE(setup.dialog->isVisible());
        EXPECT_TRUE(setup.dialog->GetStartButton()->isEnabled());
        EXPECT_EQ(setup.dialog->GetCancelButton()->text(), CStringTable::DialogText(380, 2));
        EXPECT_TRUE(setup.engine->GetBurntFolder().isEmpty());
        QFile after(c.burnerFile);
        // The file the burner would write into is byte for byte as before.
        EXPECT_TRUE(before == (after.open(QIODevice::ReadOnly) ? after.readAll() : QByteArray())) << "the burner's file was touched";
        // The sparse file goes, so it does not swell the sources of later cases.
        QFile::remove(c.source + "/EXTRA/huge.bin");
    }
}

TEST(DiscToolsTest, ADvdCopiedOntoAFileBurnerBecomesADiscWithTheSameTitlesAndName)
{
    RegisterSourceComponents();
    const QString fixture = QString::fromStdString(FixturePath("dvd"));
    // Titles of the fixture, to compare with the burnt disc's.
    const QStringList original = DescribeDvdTitles(fixture);
    ASSERT_FALSE(original.isEmpty());
    struct Case {
        const char* name;
        QString source;
        QString volumeName; // the source's: the folder's name, the image's volume identifier
    };
    for (const Case& c : { Case { "folder", fixture, "dvd" }, Case { "image", QString::fromStdString(FixturePath("dvd.iso")), "VIDLUME_DVD" } }) {
        SCOPED_TRACE(c.name);
        const QString image = QString::fromStdString(ScratchFolder()) + "/copied.iso";
        // The real engine, burning into a file that stands for the blank disc.
        qputenv("VIDLUME_DRIVES", ("E=optical:" + c.source + ",H=burner:" + image).toUtf8());
        const auto restore = qScopeGuard([] { qunsetenv("VIDLUME_DRIVES"); });
        CRecordingErrorSink errors;
        SetErrorSink(&errors);
        const auto unset = qScopeGuard([] { SetErrorSink(nullptr); });
        CVideoDVDSrcDev dvd(nullptr);
        CBurnerDevice burner(nullptr, CreateBurnEngine());
        MessageAnswers answers;
        {
            CCopyDiscDlg dialog(&dvd, &burner);
            // The burner offered first is H:, the file burner.
            ASSERT_EQ(dialog.GetTargetBox()->currentText().left(2), "H:");
            dialog.show();
            QTest::mouseClick(dialog.GetStartButton(), Qt::LeftButton);
            ASSERT_TRUE(PumpUntil([&] { return !dialog.isVisible(); }));
            EXPECT_EQ(dialog.result(), QDialog::Accepted);
            EXPECT_EQ(dialog.GetProgressBar()->value(), 100);
        }
        EXPECT_EQ(errors.errors, QStringList());
        EXPECT_EQ(answers.texts, QStringList { "The video DVD was copied onto the disc in drive H:." });
        // The burnt image must read with the same titles as the folder copied.
        EXPECT_EQ(DescribeDvdTitles(image), original) << "the burnt disc reads as the one copied";
        EXPECT_EQ(VolumeIdentifier(image), c.volumeName);
        // After a sound burn no file is left in the staging folder.
        EXPECT_EQ(Names(FilesBelow(burner.GetVideoTsPath())), QStringList()) << "the staging folder keeps the copy";
    }
}

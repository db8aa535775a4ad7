// The disc tools with a scripted burning engine: choosing a burner, following a burn, burning an
// ISO image, and copying a video DVD (a folder or an image given as a drive) into the staging
// folder and on to the burner; and once with the real engine, a disc copied onto a file burner.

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
#include <QScopeGuard>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <future>

using namespace vidlume;
using namespace vidlume::test;

namespace {

// Runs the event loop until done() holds; false when it never did (a bound, not a schedule).
template <class Done>
bool PumpUntil(Done done)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < 60000)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

// The files below a folder by their paths relative to it, with their bytes.
std::map<QString, QByteArray> FilesBelow(const QString& root)
{
    std::map<QString, QByteArray> files;
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
        files[QDir(root).relativeFilePath(file.fileName())] = file.readAll();
    }
    return files;
}

QStringList Names(const std::map<QString, QByteArray>& files)
{
    QStringList names;
    for (const auto& [name, bytes] : files)
        names << name;
    return names;
}

// A copy of the DVD fixture folder that a test may change.
QString CopyOfDvdFolder()
{
    const QString fixture = QString::fromStdString(FixturePath("dvd"));
    const QString copy = QString::fromStdString(ScratchFolder()) + "/DISC";
    for (const auto& [name, bytes] : FilesBelow(fixture)) {
        QDir().mkpath(QFileInfo(copy + "/" + name).path());
        QFile file(copy + "/" + name);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    QDir().mkpath(copy + "/AUDIO_TS");
    return copy;
}

void WriteFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

QByteArray Pattern(int size)
{
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i)
        bytes[i] = char(i * 7 + i / 4096);
    return bytes;
}

// A video DVD drive (E:) on the source, a burner (H:) with a scripted engine, and the dialog.
struct CopySetup {
    explicit CopySetup(const QString& sourceRoot)
    {
        RegisterSourceComponents();
        qputenv("VIDLUME_DRIVES", ("E=optical:" + sourceRoot).toUtf8());
        dvd = std::make_unique<CVideoDVDSrcDev>(nullptr);
        burner = std::make_unique<CBurnerDevice>(nullptr, engine);
        staging = burner->GetVideoTsPath();
        SetErrorSink(&errors);
        dialog = std::make_unique<CCopyDiscDlg>(dvd.get(), burner.get());
    }
    ~CopySetup()
    {
        dialog.reset();
        SetErrorSink(nullptr);
        qunsetenv("VIDLUME_DRIVES");
    }
    // Start pressed; true once the dialog has ended.
    bool StartAndWait()
    {
        dialog->show();
        QTest::mouseClick(dialog->GetStartButton(), Qt::LeftButton);
        return PumpUntil([this] { return !dialog->isVisible(); });
    }

    ComPtr<CFakeBurnEngine> engine { new CFakeBurnEngine };
    std::unique_ptr<CVideoDVDSrcDev> dvd;
    std::unique_ptr<CBurnerDevice> burner;
    QString staging;
    CRecordingErrorSink errors;
    std::unique_ptr<CCopyDiscDlg> dialog;
};

} // namespace

TEST(DiscToolsTest, TheBurnerDialogListsTheEngineBurnersAndGivesTheChosenDrive)
{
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
    EXPECT_EQ(dialog.GetDrive(), "F:");
}

TEST(DiscToolsTest, TheProgressDialogFollowsTheBurnToItsEnd)
{
    struct Case {
        const char* name;
        QString error;     // the burn fails with it; empty: it succeeds
        bool abort;
    };
    for (const Case& c : { Case { "succeeds", {}, false }, Case { "fails", "The medium is not blank.", false }, Case { "aborted", {}, true } }) {
        SCOPED_TRACE(c.name);
        ComPtr<CFakeBurnEngine> engine(new CFakeBurnEngine);
        engine->SetSteps({ { 0.25f, 0.5f, "Writing track 1" }, { 1.0f, 1.0f, "Closing the disc" } });
        engine->SetFailure(c.error);
        ASSERT_EQ(engine->BurnIsoImage("/tmp/image.iso", "H:"), S_OK);
        CRecordingErrorSink errors;
        SetErrorSink(&errors);
        auto restore = qScopeGuard([] { SetErrorSink(nullptr); });
        CBurnProgressDlg dialog(engine);
        dialog.show();

        dialog.OnTimer();
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_EQ(dialog.GetTotalBar()->value(), 25);
        EXPECT_EQ(dialog.GetStepBar()->value(), 50);
        EXPECT_EQ(dialog.GetStepText()->text(), "Writing track 1");
        if (c.abort) {
            QTest::mouseClick(dialog.findChild<QPushButton*>("2"), Qt::LeftButton);
            EXPECT_EQ(engine->GetAborts(), 1);
            EXPECT_EQ(dialog.result(), QDialog::Rejected);
            EXPECT_FALSE(dialog.GetSuccess());
            EXPECT_TRUE(errors.errors.isEmpty());
            continue;
        }
        dialog.OnTimer();
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(dialog.GetTotalBar()->value(), 100);
        EXPECT_EQ(dialog.GetStepText()->text(), "Closing the disc");
        EXPECT_EQ(dialog.GetSuccess(), c.error.isEmpty());
        // The engine's own words, as they are.
        EXPECT_EQ(errors.errors, c.error.isEmpty() ? QStringList() : QStringList { c.error });
        EXPECT_EQ(engine->GetAborts(), 0);
    }
}

TEST(DiscToolsTest, BurningAnIsoImageSaysSoOnlyWhenTheBurnSucceeded)
{
    const QString image = QString::fromStdString(FixturePath("dvd.iso"));
    struct Case {
        const char* name;
        QString chosen;  // what the file dialog gives
        QString error;   // how the burn ends
    };
    for (const Case& c : { Case { "burnt", image, {} }, Case { "failed", image, "Write error on the medium." }, Case { "no image chosen", {}, {} } }) {
        SCOPED_TRACE(c.name);
        ComPtr<CFakeBurnEngine> engine(new CFakeBurnEngine({ "E: Optiarc DVD RW", "F: stdio:/tmp/x.iso" }));
        engine->SetFailure(c.error);
        CBurnerDevice burner(nullptr, engine);
        CRecordingErrorSink errors;
        SetErrorSink(&errors);
        auto restore = qScopeGuard([] { SetErrorSink(nullptr); });

        // Answers each window as a user would: the second burner, and OK to any message.
        QStringList messages;
        QTimer answer;
        QObject::connect(&answer, &QTimer::timeout, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            if (auto* select = qobject_cast<CSelectBurnerDlg*>(modal)) {
                select->GetDriveBox()->setCurrentIndex(1);
                select->findChild<QPushButton*>("1")->click();
            } else if (auto* box = qobject_cast<QMessageBox*>(modal)) {
                messages << box->text();
                box->accept();
            }
        });
        answer.start(10);
        QString filter;
        BurnIsoImage(&burner, nullptr, [&](const QString& f) {
            filter = f;
            return c.chosen;
        });
        answer.stop();

        EXPECT_EQ(filter, "ISO Image Files (*.iso)");
        EXPECT_EQ(engine->GetBurntImage(), c.chosen);
        EXPECT_EQ(engine->GetBurntDrive(), c.chosen.isEmpty() ? QString() : QStringLiteral("F:"));
        EXPECT_EQ(messages, c.chosen.isEmpty() || !c.error.isEmpty() ? QStringList() : QStringList { CStringTable::Text(297) });
        EXPECT_EQ(errors.errors, c.error.isEmpty() ? QStringList() : QStringList { c.error });
    }
}

TEST(DiscToolsTest, CopiesTheWholeDiscThenBurnsTheStagingFolder)
{
    const QString fixture = QString::fromStdString(FixturePath("dvd"));
    const QString folder = CopyOfDvdFolder();
    // A further folder of the disc's own, with one of its own below.
    WriteFile(folder + "/EXTRA/Notes/readme.txt", "liner notes\n");
    WriteFile(folder + "/EXTRA/poster.jpg", Pattern(1500000));
    struct Case {
        const char* name;
        QString source;
        std::map<QString, QByteArray> expected; // below the staging folder
        QString burnError;
    };
    std::map<QString, QByteArray> videoTsOnly;
    for (auto& [name, bytes] : FilesBelow(fixture))
        if (name.startsWith("VIDEO_TS/"))
            videoTsOnly[name] = bytes;
    ASSERT_FALSE(videoTsOnly.empty());
    const Case cases[] = {
        { "folder", folder, FilesBelow(folder), {} },
        // libdvdread reads the image's VIDEO_TS files; the burn then fails.
        { "image", QString::fromStdString(FixturePath("dvd.iso")), videoTsOnly, "No blank medium in the drive." },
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
        setup.engine->SetOnBurn([&] { barAtBurn = setup.dialog->GetProgressBar()->value(); });

        ASSERT_TRUE(setup.StartAndWait());
        EXPECT_EQ(setup.dialog->result(), QDialog::Accepted);
        EXPECT_EQ(setup.engine->GetBurntFolder(), setup.staging);
        EXPECT_EQ(setup.engine->GetBurntDrive(), "H:");
        EXPECT_EQ(barAtBurn, 50);
        EXPECT_EQ(setup.dialog->GetProgressBar()->value(), 100);
        EXPECT_EQ(setup.errors.errors, c.burnError.isEmpty() ? QStringList() : QStringList { c.burnError });
        const auto copied = FilesBelow(setup.staging);
        EXPECT_EQ(Names(copied), Names(c.expected));
        EXPECT_TRUE(copied == c.expected) << "the copies are not byte for byte the disc's files";
        EXPECT_TRUE(QDir(setup.staging + "/AUDIO_TS").exists());
    }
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
    setup.dialog->SetBlockHook([&] {
        if (blocks.fetch_add(1) == 0) {
            firstBlock.set_value();
            released.wait_for(std::chrono::seconds(60));
        }
    });
    setup.dialog->show();
    QTest::mouseClick(setup.dialog->GetStartButton(), Qt::LeftButton);
    ASSERT_EQ(firstBlock.get_future().wait_for(std::chrono::seconds(60)), std::future_status::ready);

    // Cancel returns at once while the block is still being written; the dialog waits open.
    QTest::mouseClick(setup.dialog->GetCancelButton(), Qt::LeftButton);
    EXPECT_TRUE(setup.dialog->isVisible());
    EXPECT_TRUE(setup.dialog->IsCopying());
    EXPECT_FALSE(setup.dialog->GetCancelButton()->isEnabled());
    EXPECT_FALSE(setup.dialog->GetStartButton()->isEnabled());
    release.set_value();

    ASSERT_TRUE(PumpUntil([&] { return !setup.dialog->isVisible(); }));
    EXPECT_EQ(setup.dialog->result(), QDialog::Rejected);
    EXPECT_FALSE(setup.dialog->IsCopying());
    EXPECT_EQ(blocks.load(), 1) << "the copy went on after the block it was writing";
    EXPECT_EQ(Names(FilesBelow(setup.staging)), QStringList()) << "a half-written file was left";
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
    ASSERT_LT(sectors, 512);
    QByteArray more((600 - sectors) * 2048, '\0');
    uint8_t* pack = reinterpret_cast<uint8_t*>(more.data()) + (590 - sectors) * 2048;
    const uint8_t scrambled[] = { 0, 0, 1, 0xBA, 0x44, 0, 4, 0, 4, 1, 0, 0, 3, 0xF8, 0, 0, 1, 0xE0, 0x07, 0xEC, 0x90, 0x80, 0 };
    std::memcpy(pack, scrambled, sizeof scrambled);
    ASSERT_TRUE(IsScrambledPack(pack));
    part.seek(part.size());
    part.write(more);
    part.close();

    CopySetup setup(folder);
    ASSERT_TRUE(setup.StartAndWait());
    EXPECT_EQ(setup.dialog->result(), QDialog::Rejected);
    ASSERT_EQ(setup.errors.errors.size(), 1);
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
        WriteFile(setup.staging + "/VIDEO_TS/VTS_01_1.VOB", "an earlier copy");
        if (c.burnerBusy) {
            ASSERT_EQ(setup.engine->BurnIsoImage("/tmp/image.iso", "H:"), S_OK);
        }
        setup.dialog->show();
        QTest::mouseClick(setup.dialog->GetStartButton(), Qt::LeftButton);
        ASSERT_TRUE(PumpUntil([&] { return !setup.errors.errors.isEmpty(); }));
        EXPECT_EQ(setup.errors.errors, QStringList { c.message });
        EXPECT_TRUE(setup.dialog->isVisible());
        EXPECT_TRUE(setup.dialog->GetStartButton()->isEnabled());
        EXPECT_EQ(setup.dialog->GetCancelButton()->text(), CStringTable::DialogText(380, 2));
        EXPECT_TRUE(QFile::exists(setup.staging + "/VIDEO_TS/VTS_01_1.VOB")) << "the staging folder was emptied";
        EXPECT_TRUE(setup.engine->GetBurntFolder().isEmpty());
    }
}

TEST(DiscToolsTest, ADvdCopiedOntoAFileBurnerBecomesADiscWithTheSameTitles)
{
    RegisterSourceComponents();
    const QString fixture = QString::fromStdString(FixturePath("dvd"));
    const QString image = QString::fromStdString(ScratchFolder()) + "/copied.iso";
    QFile::remove(image);
    const QStringList original = DescribeDvdTitles(fixture);
    ASSERT_FALSE(original.isEmpty());

    // The real engine, burning into a file that stands for the blank disc.
    qputenv("VIDLUME_DRIVES", ("E=optical:" + fixture + ",H=burner:" + image).toUtf8());
    const auto restore = qScopeGuard([] { qunsetenv("VIDLUME_DRIVES"); });
    CRecordingErrorSink errors;
    SetErrorSink(&errors);
    const auto unset = qScopeGuard([] { SetErrorSink(nullptr); });
    CVideoDVDSrcDev dvd(nullptr);
    CBurnerDevice burner(nullptr, CreateBurnEngine());
    {
        CCopyDiscDlg dialog(&dvd, &burner);
        ASSERT_EQ(dialog.GetTargetBox()->currentText().left(2), "H:");
        dialog.show();
        QTest::mouseClick(dialog.GetStartButton(), Qt::LeftButton);
        ASSERT_TRUE(PumpUntil([&] { return !dialog.isVisible(); }));
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(dialog.GetProgressBar()->value(), 100);
    }
    EXPECT_EQ(errors.errors, QStringList());
    EXPECT_EQ(DescribeDvdTitles(image), original) << "the burnt disc reads as the one copied";
}

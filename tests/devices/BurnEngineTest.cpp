// The burning engine on libburn, burning into files that stand for blank discs (drive table
// "burner" entries): an ISO image lands byte for byte, a video DVD folder becomes a disc the DVD
// source reads like the folder, with the name asked for, an abort stops the burn, a drive that
// cannot write says why, and nothing is burnt onto what it is read from or onto a disc too small.

#include "tests/components/Fixtures.h"
#include "tests/devices/DvdTitles.h"

#include "platform/disc/CBurnEngine.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <QRegularExpression>

#include <unistd.h>

using namespace vidlume;
using vidlume::test::DescribeDvdTitles;
using vidlume::test::FixturePath;

namespace {

struct Outcome {
    bool failed = true;
    QString error;
    std::vector<float> totals; // every progress seen, in order
    QString lastStep;
};

// Polls the engine as the progress dialog does, until it finishes (or a minute passes).
Outcome WaitForBurn(IBurnEngine* engine, const std::function<void(float)>& onProgress = {})
{
    Outcome outcome;
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        float total = 0, current = 0;
        QString text;
        bool finished = false;
        EXPECT_EQ(engine->QueryBurnProgress(&total, &current, &text, &finished), S_OK);
        EXPECT_GE(total, 0.0f);
        EXPECT_LE(total, 1.0f);
        outcome.totals.push_back(total);
        outcome.lastStep = text;
        if (finished)
            break;
        if (onProgress)
            onProgress(total);
        if (clock.elapsed() > 60000) {
            ADD_FAILURE() << "the burn did not finish";
            engine->AbortBurn();
        }
        QThread::msleep(20);
    }
    EXPECT_EQ(engine->QueryBurnResult(&outcome.failed, &outcome.error), S_OK);
    return outcome;
}

QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The volume identifier of an ISO 9660 image (its primary volume descriptor's).
QString VolumeIdentifier(const QString& image)
{
    QFile file(image);
    if (!file.open(QIODevice::ReadOnly) || !file.seek(16 * 2048 + 40))
        return QString();
    return QString::fromLatin1(file.read(32)).trimmed();
}

class BurnEngineTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(scratch.isValid()); }
    void TearDown() override { qunsetenv("VIDLUME_DRIVES"); }

    void SetDrives(const QString& drives) { qputenv("VIDLUME_DRIVES", drives.arg(scratch.path()).toUtf8()); }

    QTemporaryDir scratch;
};

} // namespace

TEST_F(BurnEngineTest, NamesTheBurnerDrivesAndRefusesWhatItCannotBurn)
{
    SetDrives(QStringLiteral("E=optical:%1/folder,H=burner:%1/blank.iso,I=burner:%1/second.iso"));
    ComPtr<IBurnEngine> engine = CreateBurnEngine();
    uint16_t count = 0;
    ASSERT_EQ(engine->GetBurnerCount(&count), S_OK);
    ASSERT_EQ(count, 2) << "a folder standing in for a disc cannot be written";
    QString name;
    ASSERT_EQ(engine->GetBurnerName(0, &name), S_OK);
    EXPECT_EQ(name, "H: blank.iso");
    EXPECT_EQ(engine->GetBurnerName(2, &name), E_INVALIDARG);

    const QString image = QString::fromStdString(FixturePath("dvd.iso"));
    EXPECT_EQ(engine->BurnIsoImage(image, "E:"), E_INVALIDARG);
    EXPECT_EQ(engine->BurnIsoImage(scratch.path() + "/none.iso", "H:"), E_INVALIDARG);
    EXPECT_EQ(engine->BurnVideoFolder(scratch.path() + "/none", "H:", QString()), E_INVALIDARG);
    int64_t capacity = 0;
    EXPECT_EQ(engine->GetDiscCapacity("E:", &capacity), E_INVALIDARG);

    // Nothing burnt yet: finished, nothing to abort.
    float total = 0, current = 0;
    bool finished = false;
    ASSERT_EQ(engine->QueryBurnProgress(&total, &current, &name, &finished), S_OK);
    EXPECT_TRUE(finished);
    EXPECT_EQ(engine->AbortBurn(), S_FALSE);
}

TEST_F(BurnEngineTest, BurnsAnIsoImageByteForByteOverWhatTheFileHeld)
{
    SetDrives(QStringLiteral("H=burner:%1/blank.iso"));
    const QString target = scratch.path() + "/blank.iso";
    {
        // Left over from an earlier, larger burn: none of it may remain.
        QFile old(target);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write(QByteArray(8 << 20, 'x'));
    }
    const QString image = QString::fromStdString(FixturePath("dvd.iso"));
    ComPtr<IBurnEngine> engine = CreateBurnEngine();
    ASSERT_EQ(engine->BurnIsoImage(image, "H:"), S_OK);
    EXPECT_EQ(engine->BurnIsoImage(image, "H:"), VFW_E_WRONG_STATE) << "one burn at a time";
    const Outcome outcome = WaitForBurn(engine.Get());
    ASSERT_FALSE(outcome.failed) << outcome.error.toStdString();
    EXPECT_TRUE(std::is_sorted(outcome.totals.begin(), outcome.totals.end())) << "progress never goes back";
    EXPECT_EQ(outcome.totals.back(), 1.0f);
    EXPECT_TRUE(ReadAll(target) == ReadAll(image)) << "the burnt disc is the image";
}

TEST_F(BurnEngineTest, BurnsAVideoFolderIntoADiscTheDvdSourceReads)
{
    const QString folder = QString::fromStdString(FixturePath("dvd"));
    const QStringList fromFolder = DescribeDvdTitles(folder);
    ASSERT_FALSE(fromFolder.isEmpty());
    struct Case {
        QString asked;
        QString named;
    };
    for (const Case& c : { Case { "Summer Holiday 2009", "Summer Holiday 2009" }, Case { "", "DVD_VIDEO" },
             Case { "A very long name that no volume identifier holds", "A very long name that no volume" } }) {
        SCOPED_TRACE(c.asked.toStdString());
        // Reading the titles names drives of its own.
        SetDrives(QStringLiteral("H=burner:%1/dvd.iso"));
        ComPtr<IBurnEngine> engine = CreateBurnEngine();
        ASSERT_EQ(engine->BurnVideoFolder(folder, "H:", c.asked), S_OK);
        const Outcome outcome = WaitForBurn(engine.Get());
        ASSERT_FALSE(outcome.failed) << outcome.error.toStdString();
        // The same titles, read once from the folder and once from the burnt disc.
        EXPECT_EQ(DescribeDvdTitles(scratch.path() + "/dvd.iso"), fromFolder);
        EXPECT_EQ(VolumeIdentifier(scratch.path() + "/dvd.iso"), c.named);
    }
}

TEST_F(BurnEngineTest, NeverBurnsOntoWhatItReads)
{
    const QString image = scratch.path() + "/disc.iso";
    ASSERT_TRUE(QFile::copy(QString::fromStdString(FixturePath("dvd.iso")), image));
    const QByteArray bytes = ReadAll(image);
    ASSERT_TRUE(QFile::link(image, scratch.path() + "/linked.iso"));
    ASSERT_EQ(::link(QFile::encodeName(image).constData(), QFile::encodeName(scratch.path() + "/hard.iso").constData()), 0);
    const QString folder = scratch.path() + "/folder";
    ASSERT_TRUE(QDir().mkpath(folder + "/VIDEO_TS"));
    ASSERT_TRUE(QFile::link(folder + "/VIDEO_TS", scratch.path() + "/into-folder"));
    struct Case {
        const char* name;
        QString disc;   // the file drive H: burns into
        bool folder;    // the folder is burnt, else the image
    };
    for (const Case& c : { Case { "the image", image, false }, Case { "a link to the image", scratch.path() + "/linked.iso", false },
             Case { "another name of the image's file", scratch.path() + "/hard.iso", false },
             Case { "a file inside the folder", folder + "/VIDEO_TS/disc.iso", true },
             Case { "a file inside the folder through a link", scratch.path() + "/into-folder/disc.iso", true } }) {
        SCOPED_TRACE(c.name);
        qputenv("VIDLUME_DRIVES", ("H=burner:" + c.disc).toUtf8());
        ComPtr<IBurnEngine> engine = CreateBurnEngine();
        EXPECT_EQ(c.folder ? engine->BurnVideoFolder(folder, "H:", QString()) : engine->BurnIsoImage(image, "H:"), kErrorBurnOntoSource);
        WaitForBurn(engine.Get());
        EXPECT_TRUE(ReadAll(image) == bytes) << "the image was written over";
        EXPECT_FALSE(QFile::exists(folder + "/VIDEO_TS/disc.iso"));
    }
    // A file beside them is fine.
    SetDrives(QStringLiteral("H=burner:%1/other.iso"));
    ComPtr<IBurnEngine> engine = CreateBurnEngine();
    ASSERT_EQ(engine->BurnIsoImage(image, "H:"), S_OK);
    EXPECT_FALSE(WaitForBurn(engine.Get()).failed);
}

TEST_F(BurnEngineTest, AFileDiscHasTheRoomOfItsFileSystem)
{
    SetDrives(QStringLiteral("H=burner:%1/blank.iso,I=burner:%1/missing/blank.iso"));
    const QString disc = scratch.path() + "/blank.iso";
    {
        // What the file holds now is room too: a burn replaces it.
        QFile old(disc);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        ASSERT_TRUE(old.resize(qint64(1) << 40));
    }
    ComPtr<IBurnEngine> engine = CreateBurnEngine();
    int64_t capacity = 0;
    ASSERT_EQ(engine->GetDiscCapacity("H:", &capacity), S_OK);
    EXPECT_GE(capacity, qint64(1) << 40);
    EXPECT_EQ(engine->GetDiscCapacity("I:", &capacity), S_FALSE) << "a disc whose folder is not there";
    EXPECT_EQ(capacity, -1);

    // An image larger than that room is refused before a byte is written, with the numbers.
    const QString image = scratch.path() + "/huge.iso";
    {
        QFile huge(image);
        ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
        ASSERT_TRUE(huge.resize(QStorageInfo(scratch.path()).bytesAvailable() + (qint64(2) << 40)));
    }
    ASSERT_EQ(engine->BurnIsoImage(image, "H:"), S_OK);
    // Should the burn begin after all, it is stopped at once: nothing here may fill the disk.
    const Outcome outcome = WaitForBurn(engine.Get(), [&](float total) {
        if (total > 0)
            engine->AbortBurn();
    });
    EXPECT_TRUE(outcome.failed);
    EXPECT_TRUE(QRegularExpression("^The disc in drive H: holds \\d+ MB; \\d+ MB are to be written\\.$").match(outcome.error).hasMatch())
        << outcome.error.toStdString();
}

namespace {

// Burns an image large enough to be still running when the abort comes, onto drive H:, and
// aborts it as soon as it has begun to write.
void BurnAndAbort(const QString& folder)
{
    const QString image = folder + "/big.iso";
    {
        QFile big(image);
        ASSERT_TRUE(big.open(QIODevice::WriteOnly));
        ASSERT_TRUE(big.resize(qint64(1) << 31));
    }
    ComPtr<IBurnEngine> engine = CreateBurnEngine();
    ASSERT_EQ(engine->BurnIsoImage(image, "H:"), S_OK);
    bool aborted = false;
    const Outcome outcome = WaitForBurn(engine.Get(), [&](float total) {
        if (!aborted && total > 0.0f) {
            EXPECT_EQ(engine->AbortBurn(), S_OK);
            aborted = true;
        }
    });
    EXPECT_TRUE(aborted);
    EXPECT_TRUE(outcome.failed);
    EXPECT_EQ(outcome.error, "The burn was aborted.");
    EXPECT_LT(outcome.totals.back(), 1.0f);
}

} // namespace

TEST_F(BurnEngineTest, AbortStopsTheBurnAndLeavesTheFileBlank)
{
    SetDrives(QStringLiteral("H=burner:%1/blank.iso"));
    BurnAndAbort(scratch.path());
    EXPECT_FALSE(QFile::exists(scratch.path() + "/blank.iso")) << "no half-burnt disc is left";
}

// A file that stood for the disc before (the user's, with links to it or rights of its own,
// maybe) stays, emptied. (A case of its own: a second burn after an abort in one process
// reports success at once.)
TEST_F(BurnEngineTest, AnAbortedBurnEmptiesAFileThatWasThereBefore)
{
    SetDrives(QStringLiteral("H=burner:%1/used.iso"));
    const QString disc = scratch.path() + "/used.iso";
    {
        QFile before(disc);
        ASSERT_TRUE(before.open(QIODevice::WriteOnly));
        before.write("an earlier disc");
    }
    BurnAndAbort(scratch.path());
    EXPECT_TRUE(QFileInfo(disc).isFile());
    EXPECT_EQ(QFileInfo(disc).size(), 0);
}

TEST_F(BurnEngineTest, ADriveThatCannotWriteSaysWhy)
{
    // The blank disc's folder does not exist: the drive cannot be opened.
    SetDrives(QStringLiteral("H=burner:%1/missing/blank.iso"));
    ComPtr<IBurnEngine> engine = CreateBurnEngine();
    ASSERT_EQ(engine->BurnIsoImage(QString::fromStdString(FixturePath("dvd.iso")), "H:"), S_OK);
    const Outcome outcome = WaitForBurn(engine.Get());
    EXPECT_TRUE(outcome.failed);
    EXPECT_TRUE(outcome.error.startsWith("Drive H: cannot be used.")) << outcome.error.toStdString();
    EXPECT_GT(outcome.error.count('\n'), 0) << "the burning library's own words follow: " << outcome.error.toStdString();

    // A folder that is no video DVD is refused with the imager's reasons.
    SetDrives(QStringLiteral("H=burner:%1/blank.iso"));
    QDir(scratch.path()).mkpath("plain/VIDEO_TS");
    ASSERT_EQ(engine->BurnVideoFolder(scratch.path() + "/plain", "H:", QString()), S_OK);
    const Outcome refused = WaitForBurn(engine.Get());
    EXPECT_TRUE(refused.failed);
    EXPECT_TRUE(refused.error.contains("cannot be made into a video DVD")) << refused.error.toStdString();
    EXPECT_FALSE(QFile::exists(scratch.path() + "/blank.iso"));
}

// The burning engine on libburn, burning into files that stand for blank discs (drive table
// "burner" entries): an ISO image lands byte for byte, a video DVD folder becomes a disc the DVD
// source reads like the folder, an abort stops the burn, and a drive that cannot write says why.

#include "tests/components/Fixtures.h"
#include "tests/devices/DvdTitles.h"

#include "platform/disc/CBurnEngine.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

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
    EXPECT_EQ(engine->BurnVideoFolder(scratch.path() + "/none", "H:"), E_INVALIDARG);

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
    SetDrives(QStringLiteral("H=burner:%1/dvd.iso"));
    const QString folder = QString::fromStdString(FixturePath("dvd"));
    ComPtr<IBurnEngine> engine = CreateBurnEngine();
    ASSERT_EQ(engine->BurnVideoFolder(folder, "H:"), S_OK);
    const Outcome outcome = WaitForBurn(engine.Get());
    ASSERT_FALSE(outcome.failed) << outcome.error.toStdString();

    // The same titles, read once from the folder and once from the burnt disc.
    const QStringList fromFolder = DescribeDvdTitles(folder);
    ASSERT_FALSE(fromFolder.isEmpty());
    EXPECT_EQ(DescribeDvdTitles(scratch.path() + "/dvd.iso"), fromFolder);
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
    ASSERT_EQ(engine->BurnVideoFolder(scratch.path() + "/plain", "H:"), S_OK);
    const Outcome refused = WaitForBurn(engine.Get());
    EXPECT_TRUE(refused.failed);
    EXPECT_TRUE(refused.error.contains("cannot be made into a video DVD")) << refused.error.toStdString();
    EXPECT_FALSE(QFile::exists(scratch.path() + "/blank.iso"));
}

// DVD titles converted through the queue, from the DVD fixture (see Fixtures.h for its layout):
// the title's length as its information file gives it, the start and stop chosen, the sound
// chosen and the subtitles burnt in.

#include "app/CQuillmoorDoc.h"
#include "components/ComponentGroups.h"
#include "devices/CComputerTgtDev.h"
#include "devices/CVideoDVDSrcDev.h"
#include "platform/errors/ErrorReporting.h"
#include "tests/app/RecordingErrorSink.h"
#include "tests/app/RunQueue.h"
#include "tests/app/RunVidlume.h"
#include "tests/components/Fixtures.h"
#include "tests/components/Probe.h"
#include "ui/CComputerTgtPage.h"

#include <QDir>
#include <QProcess>
#include <QFile>
#include <QTimer>

#include <gtest/gtest.h>

#include <cmath>

using namespace vidlume;
using namespace vidlume::test;

namespace {

// The output's picture at a moment, in grey, and a second of its sound, mono.
QByteArray Decoded(const QString& file, const QStringList& what)
{
    const QString out = file + ".raw";
    std::string error;
    EXPECT_TRUE(RunProgram(QStringList { "ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-i", file } + what + QStringList { out }, {}, {}, &error))
        << error;
    QFile raw(out);
    raw.open(QIODevice::ReadOnly);
    const QByteArray bytes = raw.readAll();
    QFile::remove(out);
    return bytes;
}

// Frequency of a mono 16-bit tone, from its sign changes.
double ToneFrequency(const QByteArray& samples, int rate)
{
    const auto* s = reinterpret_cast<const int16_t*>(samples.constData());
    const qsizetype n = samples.size() / 2;
    int crossings = 0;
    for (qsizetype i = 1; i < n; ++i)
        crossings += (s[i - 1] < 0) != (s[i] < 0);
    return n > 0 ? crossings / 2.0 * rate / double(n) : 0;
}

class DvdConversionTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { RegisterComponents(); }
    void SetUp() override
    {
        SetErrorSink(&sink);
        qputenv("VIDLUME_DRIVES", ("E=optical:" + FixturePath("dvd")).c_str());
        folder = QString::fromStdString(ScratchFolder());
    }
    void TearDown() override
    {
        SetErrorSink(nullptr);
        qunsetenv("VIDLUME_DRIVES");
    }

    // Converts the titles, each as given, into the folder as MP4 (320x240).
    QStringList Convert(CQuillmoorDoc& doc, const QStringList& locators)
    {
        auto* target = static_cast<CComputerTgtDev*>(doc.FindDeviceById(DEVICE_ComputerTarget));
        static_cast<CComputerTgtPage*>(target->GetPage())->SetFolderPath(folder);
        doc.QueueTransfer(static_cast<CSourceDevice*>(doc.FindDeviceById(DEVICE_VideoDVD)), &locators, target);
        RunToIdle(doc);
        return QDir(folder).entryList(QDir::Files, QDir::Name);
    }

    CRecordingErrorSink sink;
    QString folder;
};

} // namespace

TEST_F(DvdConversionTest, TitlesConvertAsTheDiscAndTheUserSay)
{
    CQuillmoorDoc doc;
    auto* dvd = static_cast<CVideoDVDSrcDev*>(doc.FindDeviceById(DEVICE_VideoDVD));
    ASSERT_TRUE(dvd->ReadDisc());
    ASSERT_EQ(dvd->GetTitleCount(), 3);

    // The title that returns to its first chain: 10 s, as its information file says.
    CTitleInfo* returning = dvd->GetTitle(2);
    EXPECT_EQ(returning->m_duration, 10);
    // The first title with the second (MPEG) sound, no subtitles, from 1 s to 3 s.
    CTitleInfo* chosen = dvd->GetTitle(0);
    const QString plain = chosen->GetLocator();
    chosen->m_audioStream = 1;
    chosen->m_subtitleStream = -1;
    chosen->m_startPosition = 10'000'000;
    chosen->m_stopPosition = 30'000'000;
    EXPECT_EQ(Convert(doc, { returning->GetLocator(), chosen->GetLocator(), plain }),
        QStringList({ "dvd - Title 1 (2).mp4", "dvd - Title 1.mp4", "dvd - Title 3.mp4" }));
    EXPECT_EQ(doc.GetSucceededCount(), 3);
    EXPECT_TRUE(sink.errors.isEmpty()) << sink.errors.join('\n').toStdString();

    const ProbedFile whole = Probe((folder + "/dvd - Title 3.mp4").toStdString());
    ASSERT_TRUE(whole.opened && whole.Video() && whole.Audio()) << whole.error;
    EXPECT_NEAR(whole.duration, 10.0, 0.3);
    const ProbedFile cut = Probe((folder + "/dvd - Title 1.mp4").toStdString());
    EXPECT_NEAR(cut.duration, 2.0, 0.3);

    // The sound chosen: the MPEG stream is a 660 Hz tone, the AC-3 stream 440 Hz.
    const QStringList second { "-ss", "0.5", "-t", "1", "-vn", "-ac", "1", "-ar", "48000", "-f", "s16le" };
    EXPECT_NEAR(ToneFrequency(Decoded(folder + "/dvd - Title 1.mp4", second), 48000), 660, 15);
    EXPECT_NEAR(ToneFrequency(Decoded(folder + "/dvd - Title 1 (2).mp4", second), 48000), 440, 15);

    // The subtitle (a box in the lower left, from 0.5 s to 3.5 s of the clip) is in the picture
    // of the title converted with it, at the same moment of the clip, and not in the other.
    const QStringList picture { "-ss", "2.5", "-frames:v", "1", "-pix_fmt", "gray", "-f", "rawvideo" };
    const QByteArray with = Decoded(folder + "/dvd - Title 1 (2).mp4", QStringList { "-ss", "2.5" } + picture.mid(2));
    const QByteArray without = Decoded(folder + "/dvd - Title 1.mp4", QStringList { "-ss", "1.5" } + picture.mid(2));
    ASSERT_EQ(with.size(), 320 * 240);
    ASSERT_EQ(without.size(), 320 * 240);
    // The box lies at 96..256 x 200..248 of the 16:9 picture of 352x288, which the output
    // letterboxes into 320x240: about 87..233 x 155..185.
    double inBox = 0, outside = 0;
    int inCount = 0, outCount = 0;
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x) {
            const double difference = std::abs(int(uint8_t(with[y * 320 + x])) - int(uint8_t(without[y * 320 + x])));
            const bool box = x > 100 && x < 220 && y > 160 && y < 180;
            (box ? inBox : outside) += difference;
            ++(box ? inCount : outCount);
        }
    EXPECT_GT(inBox / inCount, 10 * (outside / outCount + 1)) << "the subtitle box shows only where it is burnt in";
}

// A scrambled (CSS) disc: the task fails with words that say so, and writes nothing.
TEST_F(DvdConversionTest, AnEncryptedDiscSaysSoAndWritesNothing)
{
    const QString disc = QString::fromStdString(ScratchFolder());
    QDir().mkpath(disc + "/VIDEO_TS");
    for (const QString& name : QDir(QString::fromStdString(FixturePath("dvd/VIDEO_TS"))).entryList(QDir::Files))
        ASSERT_TRUE(QFile::copy(QString::fromStdString(FixturePath("dvd/VIDEO_TS/")) + name, disc + "/VIDEO_TS/" + name));
    // Mark the first packet of every pack of the first VOB file scrambled, as a CSS disc has them.
    QFile vob(disc + "/VIDEO_TS/VTS_01_1.VOB");
    ASSERT_TRUE(vob.open(QIODevice::ReadWrite));
    QByteArray data = vob.readAll();
    for (qsizetype sector = 0; sector + 2048 <= data.size(); sector += 2048) {
        const qsizetype pes = sector + 14 + (data[sector + 13] & 7);
        if (data[pes + 3] == char(0xBD) || uchar(data[pes + 3]) >= 0xC0)
            data[pes + 6] = char(uchar(data[pes + 6]) | 0x10);
    }
    vob.seek(0);
    vob.write(data);
    vob.close();
    qputenv("VIDLUME_DRIVES", ("E=optical:" + disc).toUtf8());

    CQuillmoorDoc doc;
    auto* dvd = static_cast<CVideoDVDSrcDev*>(doc.FindDeviceById(DEVICE_VideoDVD));
    ASSERT_TRUE(dvd->ReadDisc());
    ASSERT_GE(dvd->GetTitleCount(), 1) << "the information files are not scrambled: the titles are listed";
    EXPECT_TRUE(Convert(doc, { dvd->GetTitle(0)->GetLocator() }).isEmpty());
    EXPECT_EQ(doc.GetFailedCount(), 1);
    ASSERT_EQ(sink.errors.size(), 1);
    EXPECT_TRUE(sink.errors[0].contains(" - Title 1: ") && sink.errors[0].contains("encrypted (CSS)")) << sink.errors[0].toStdString();
}

// A stop at or before the start leaves nothing to convert: the task refuses it, says why, and
// writes nothing (it used to convert from the start to the end, or two frames, as a success).
TEST_F(DvdConversionTest, AStopNotAfterTheStartIsRefused)
{
    CQuillmoorDoc doc;
    auto* dvd = static_cast<CVideoDVDSrcDev*>(doc.FindDeviceById(DEVICE_VideoDVD));
    ASSERT_TRUE(dvd->ReadDisc());
    const struct {
        int64_t start, stop;
    } cases[] = { { 30'000'000, 10'000'000 }, { 20'000'000, 20'000'000 }, { -1, 0 } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.start);
        sink.errors.clear();
        CTitleInfo title = *dvd->GetTitle(0);
        title.m_startPosition = c.start;
        title.m_stopPosition = c.stop;
        EXPECT_FALSE(CVideoDVDSrcDev::HasValidStartAndStop(title));
        EXPECT_TRUE(Convert(doc, { title.GetLocator() }).isEmpty());
        ASSERT_EQ(sink.errors.size(), 1);
        EXPECT_TRUE(sink.errors[0].contains("is not after its start")) << sink.errors[0].toStdString();
    }
    EXPECT_EQ(doc.GetSucceededCount(), 0);
}

// A disc folder whose path holds "&" and "%" lists and converts from a terminal, as any other.
TEST_F(DvdConversionTest, AFolderNamedWithAnAmpersandConvertsFromTheCommandLine)
{
    const QString home = QString::fromStdString(ScratchFolder());
    const QString disc = home + "/Tom & Jerry 100%";
    QDir().mkpath(disc + "/VIDEO_TS");
    for (const QString& name : QDir(QString::fromStdString(FixturePath("dvd/VIDEO_TS"))).entryList(QDir::Files))
        ASSERT_TRUE(QFile::copy(QString::fromStdString(FixturePath("dvd/VIDEO_TS/")) + name, disc + "/VIDEO_TS/" + name));
    const QString drives = "E=optical:" + disc;

    const ProcessRun list = RunVidlume(home, drives, { "-list", "-source=Video DVD", "-drive=E:" });
    EXPECT_EQ(list.exitCode, 0) << list.errors.toStdString();
    EXPECT_TRUE(list.output.startsWith("1\tTitle 1")) << list.output.toStdString();
    const ProcessRun run = RunVidlume(home, drives, { "-sendto=My Computer", "-source=Video DVD", "-drive=E:", "-items=1" });
    EXPECT_EQ(run.exitCode, 0) << run.errors.toStdString();
    EXPECT_EQ(QDir(home + "/Videos").entryList(QDir::Files), QStringList { "Tom & Jerry 100% - Title 1.mp4" });
    // The disc's name and the title's number are what the file says it is.
    QProcess probe;
    probe.start("ffprobe", { "-v", "error", "-show_entries", "format_tags=title,album,track", "-of", "default=noprint_wrappers=1",
                               home + "/Videos/Tom & Jerry 100% - Title 1.mp4" });
    ASSERT_TRUE(probe.waitForFinished(60000));
    QStringList tags = QString::fromUtf8(probe.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    tags.sort();
    EXPECT_EQ(tags, QStringList({ "TAG:album=Tom & Jerry 100%", "TAG:title=Tom & Jerry 100% - Title 1", "TAG:track=1" }));
}

// The audio CD source from the command line, with CD images as drives: listing a disc's tracks,
// converting chosen tracks sample for sample (Wave) or at their length (MP3, M4A), CUE sheets
// naming files of their own, CD-Text names, and a data track that is refused, with the reason,
// instead of turning into noise.

#include "tests/app/RunVidlume.h"
#include "tests/components/CdImages.h"
#include "tests/components/Fixtures.h"
#include "tests/components/Probe.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vidlume::test;

namespace {

// The samples of a sound file, decoded to 16-bit little-endian stereo at 44.1 kHz.
QByteArray DecodedPcm(const QString& path)
{
    // Every call decodes into the same decoded.raw in the scratch folder, so each result must be
    // compared before the next call. A file that cannot be opened gives an empty array, which
    // makes the comparison fail instead of the test crashing.
    const QString raw = QString::fromStdString(ScratchFolder()) + "/decoded.raw";
    std::string error;
    EXPECT_TRUE(RunFfmpeg({ "-i", path, "-f", "s16le", "-c:a", "pcm_s16le", raw }, &error)) << error;
    QFile file(raw);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Wraps the image's raw track bytes so they can be compared with the decoded PCM.
QByteArray Bytes(const std::vector<uint8_t>& data)
{
    return QByteArray(reinterpret_cast<const char*>(data.data()), qsizetype(data.size()));
}

} // namespace

TEST(AudioCDCommandLineTest, ListsAndConvertsChosenTracks)
{
    const std::string folder = ScratchFolder();
    CdImage disc;
    std::string error;
    // Track lengths are in CD frames at 75 per second: 376, 151 and 76 frames are about 5.01, 2.01
    // and 1.01 seconds, which the listing shows as 00:05, 00:02 and 00:01.
    ASSERT_TRUE(MakeCdImage(folder, "music", { { 376 }, { 151 }, { 76 } }, &disc, &error)) << error;
    QTemporaryDir home;
    // Drive F: is the CD image, given to the program through the drive map argument of RunVidlume.
    const QString drives = "F=optical:" + QString::fromStdString(disc.path);

    const ProcessRun list = RunVidlume(home.path(), drives, { "-list", "-source=Audio CD", "-drive=F:" });
    EXPECT_EQ(list.exitCode, 0) << list.errors.toStdString();
    // Each listed row is the track number, a tab, then the track's name and duration; without
    // CD-Text the names are "Track N".
    EXPECT_EQ(list.output, "1\tTrack 1 | Duration: | 00:05\n2\tTrack 2 | Duration: | 00:02\n3\tTrack 3 | Duration: | 00:01\n");

    // Tracks 1 and 3 to Wave: every sample as the disc has it.
    const ProcessRun wave = RunVidlume(home.path(), drives, { "-sendto=My Computer", "-format=Wave Audio (WAV)", "-source=Audio CD", "-drive=F:", "-items=1,3" });
    EXPECT_EQ(wave.exitCode, 0) << wave.errors.toStdString();
    const QString videos = home.path() + "/Videos";
    // Only the chosen tracks 1 and 3 are written, named "Audio CD - Track N" because the disc has
    // no CD-Text.
    EXPECT_EQ(QDir(videos).entryList(QDir::Files, QDir::Name), QStringList({ "Audio CD - Track 1.wav", "Audio CD - Track 3.wav" }));
    const ProbedFile probed = Probe((videos + "/Audio CD - Track 1.wav").toStdString());
    ASSERT_NE(probed.Audio(), nullptr);
    EXPECT_EQ(probed.Audio()->codec, "pcm_s16le");
    EXPECT_EQ(probed.Audio()->sampleRate, 44100);
    EXPECT_EQ(probed.Audio()->channels, 2);
    // The decoded PCM must match the generated track bytes exactly, so any dropped, added or
    // shifted sample fails the test.
    EXPECT_TRUE(DecodedPcm(videos + "/Audio CD - Track 1.wav") == Bytes(disc.tracks[0]));
    EXPECT_TRUE(DecodedPcm(videos + "/Audio CD - Track 3.wav") == Bytes(disc.tracks[2]));

    // Track 2 to the compressed formats: the track's length, within the encoder's padding.
    const struct {
        const char* format;
        const char* extension;
        const char* codec;
    } compressed[] = { { "LAME MP3 Encoded Audio (MP3)", "mp3", "mp3" }, { "MPEG-4 Audio, Advanced Audio Coding (AAC)", "m4a", "aac" } };
    for (const auto& c : compressed) {
        SCOPED_TRACE(c.format);
        const ProcessRun run = RunVidlume(home.path(), drives, { "-sendto=My Computer", QString("-format=") + c.format, "-source=Audio CD", "-drive=F:", "-items=2" });
        EXPECT_EQ(run.exitCode, 0) << run.errors.toStdString();
        const ProbedFile out = Probe((videos + "/Audio CD - Track 2." + c.extension).toStdString());
        ASSERT_TRUE(out.opened) << out.error;
        ASSERT_NE(out.Audio(), nullptr);
        EXPECT_EQ(out.Audio()->codec, c.codec);
        // 151 frames are 151 / 75 = 2.013 seconds; 0.1 seconds leaves room for encoder padding and
        // priming.
        EXPECT_NEAR(out.duration, 151 / 75.0, 0.1);
    }
}

TEST(AudioCDCommandLineTest, ACueSheetNamingOtherFilesListsAndConvertsItsTracks)
{
    const std::string folder = ScratchFolder();
    CdImage plain, waves, lost;
    std::string error;
    ASSERT_TRUE(MakeCdImage(folder, "plain", { { 376 }, { 151 } }, &plain, &error, "", { "album" })) << error;
    ASSERT_TRUE(MakeCdImage(folder, "waves", { { 100 }, { 120 } }, &waves, &error, "", { {}, true, true })) << error;
    ASSERT_TRUE(MakeCdImage(folder, "lost", { { 100 } }, &lost, &error, "", { "gone" })) << error;
    // This image's sheet names a data file other than plain.bin, so its tracks can only be read
    // through the file that the sheet names.
    ASSERT_FALSE(QFile::exists(QString::fromStdString(folder) + "/plain.bin"));
    // Deleting gone.bin leaves lost.cue naming a file that no longer exists.
    ASSERT_TRUE(QFile::remove(QString::fromStdString(folder) + "/gone.bin"));
    QTemporaryDir home;
    const QString drives = "F=optical:" + QString::fromStdString(plain.path) + ",G=optical:" + QString::fromStdString(waves.path)
        + ",H=optical:" + QString::fromStdString(lost.path);
    const QString videos = home.path() + "/Videos";

    const ProcessRun list = RunVidlume(home.path(), drives, { "-list", "-source=Audio CD", "-drive=F:" });
    EXPECT_EQ(list.exitCode, 0) << list.errors.toStdString();
    EXPECT_EQ(list.output, "1\tTrack 1 | Duration: | 00:05\n2\tTrack 2 | Duration: | 00:02\n");
    const ProcessRun one = RunVidlume(home.path(), drives, { "-sendto=My Computer", "-format=Wave Audio (WAV)", "-source=Audio CD", "-drive=F:", "-items=1" });
    EXPECT_EQ(one.exitCode, 0) << one.errors.toStdString();
    EXPECT_TRUE(DecodedPcm(videos + "/Audio CD - Track 1.wav") == Bytes(plain.tracks[0]));

    // A WAVE file per track: the second track's samples, not the first file's nor a header's.
    const ProcessRun wave = RunVidlume(home.path(), drives, { "-sendto=My Computer", "-format=Wave Audio (WAV)", "-source=Audio CD", "-drive=G:", "-items=2" });
    EXPECT_EQ(wave.exitCode, 0) << wave.errors.toStdString();
    EXPECT_TRUE(DecodedPcm(videos + "/Audio CD - Track 2.wav") == Bytes(waves.tracks[1]));

    const ProcessRun missing = RunVidlume(home.path(), drives, { "-list", "-source=Audio CD", "-drive=H:" });
    // Even listing fails when a file named by the sheet is missing, and the message names both the
    // missing file and the sheet.
    EXPECT_NE(missing.exitCode, 0);
    EXPECT_TRUE(missing.errors.contains("gone.bin is missing (named by lost.cue)")) << missing.errors.toStdString();
}

TEST(AudioCDCommandLineTest, CdTextNamesTheFilesAndADataTrackIsRefusedWithItsReason)
{
    const std::string folder = ScratchFolder();
    CdImage songs, mixed, sheet;
    std::string error;
    // A title containing '/' cannot become a file name as it is: it comes out as "The Band -
    // Intro_Outro", with the performer before the title.
    ASSERT_TRUE(MakeCdImage(folder, "songs", { { 80, false, "Intro/Outro", "The Band" } }, &songs, &error, "Album")) << error;
    // Drive G: holds a first track flagged as data, followed by an audio track.
    ASSERT_TRUE(MakeCdImage(folder, "mixed", { { 100, true }, { 90 } }, &mixed, &error)) << error;
    CdSheet text;
    text.cueText = true;
    ASSERT_TRUE(MakeCdImage(folder, "text", { { 80, false, "Second \xe2\x80\x93 Caf\xc3\xa9\x01", "Band" } }, &sheet, &error, "Album", text)) << error;
    QTemporaryDir home;
    const QString drives = "E=optical:" + QString::fromStdString(songs.path) + ",G=optical:" + QString::fromStdString(mixed.path)
        + ",J=optical:" + QString::fromStdString(sheet.path);
    const QString videos = home.path() + "/Videos";

    // Without -items every track is converted.
    const ProcessRun named = RunVidlume(home.path(), drives, { "-sendto=My Computer", "-format=Wave Audio (WAV)", "-source=Audio CD", "-drive=E:" });
    EXPECT_EQ(named.exitCode, 0) << named.errors.toStdString();
    EXPECT_EQ(QDir(videos).entryList(QDir::Files), QStringList({ "The Band - Intro_Outro.wav" }));
    EXPECT_TRUE(DecodedPcm(videos + "/The Band - Intro_Outro.wav") == Bytes(songs.tracks[0]));

    // A UTF-8 sheet's text, with a control character that has no place in a file name.
    const ProcessRun utf8 = RunVidlume(home.path(), drives, { "-sendto=My Computer", "-format=Wave Audio (WAV)", "-source=Audio CD", "-drive=J:" });
    EXPECT_EQ(utf8.exitCode, 0) << utf8.errors.toStdString();
    // The expected name keeps the title's non-ASCII text but drops its final control byte.
    EXPECT_TRUE(QFile::exists(videos + QString::fromUtf8("/Band - Second \xe2\x80\x93 Caf\xc3\xa9.wav")))
        << QDir(videos).entryList(QDir::Files).join(", ").toStdString();

    const ProcessRun data = RunVidlume(home.path(), drives, { "-sendto=My Computer", "-format=Wave Audio (WAV)", "-source=Audio CD", "-drive=G:" });
    // The run fails because of the data track, yet the audio track beside it is still converted.
    EXPECT_NE(data.exitCode, 0);
    EXPECT_TRUE(data.errors.contains("Track 1 of G: is a data track, not music: it is not converted.")) << data.errors.toStdString();
    // The sound track converts; the data track leaves nothing behind.
    EXPECT_TRUE(QFile::exists(videos + "/Audio CD - Track 2.wav"));
    // No partial or noise-filled file is left for the data track.
    EXPECT_FALSE(QFile::exists(videos + "/Audio CD - Track 1.wav"));
}

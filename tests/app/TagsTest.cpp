// What a file is travels with it: tagged sources (MP3 with ID3v2 and a cover, M4A with a cover,
// FLAC with Vorbis comments and a non-Latin title) converted by the program into each of the five
// formats, read back with ffprobe. Every field the format holds arrives unchanged, the others are
// absent (never garbled), and the cover survives where the format has a place for it.

#include "tests/app/RunVidlume.h"
#include "tests/components/Fixtures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

using namespace vidlume::test;

namespace {

using Fields = std::map<QString, QString>;

// The container's tags as ffprobe reads them, keys in lower case.
Fields ProbeTags(const QString& path)
{
    QProcess probe;
    probe.start("ffprobe", { "-v", "error", "-show_entries", "format_tags", "-of", "json", path });
    EXPECT_TRUE(probe.waitForFinished(60000));
    const QJsonObject tags = QJsonDocument::fromJson(probe.readAllStandardOutput()).object()["format"].toObject()["tags"].toObject();
    Fields fields;
    for (auto it = tags.begin(); it != tags.end(); ++it)
        fields[it.key().toLower()] = it.value().toString();
    return fields;
}

// The attached picture of a file, as its bytes; empty when it has none.
QByteArray Cover(const QString& path, const QString& extension)
{
    const QString out = QString::fromStdString(ScratchFolder()) + "/cover." + extension;
    std::string error;
    if (!RunFfmpeg({ "-i", path, "-map", "0:v:0", "-c", "copy", "-f", "image2", out }, &error))
        return {};
    QFile file(out);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

TEST(TagsTest, EveryFieldAFormatHoldsArrivesUnchanged)
{
    const QString folder = QString::fromStdString(ScratchFolder());
    std::string error;
    const QString jpeg = folder + "/front.jpg", png = folder + "/front.png";
    ASSERT_TRUE(RunFfmpeg({ "-f", "lavfi", "-i", "color=red:s=32x32", "-frames:v", "1", jpeg }, &error)) << error;
    ASSERT_TRUE(RunFfmpeg({ "-f", "lavfi", "-i", "color=blue:s=24x24", "-frames:v", "1", png }, &error)) << error;

    const Fields common {
        { "artist", "The Band" }, { "album", "Second Album" }, { "album_artist", "Various" }, { "track", "3/12" }, { "disc", "1/2" },
        { "date", "1999" }, { "genre", "Rock" }, { "comment", "Live take" },
    };
    auto metadataArguments = [](const Fields& fields) {
        QStringList arguments;
        for (const auto& [key, value] : fields)
            arguments << "-metadata" << key + "=" + value;
        return arguments;
    };
    struct Source {
        const char* name;
        QString title;
        QStringList make; // the ffmpeg arguments after the inputs
        QString cover;    // the picture it carries, or none
        bool latin1;      // the title fits ID3v1
    };
    const Source sources[] = {
        { "tagged.mp3", QString::fromUtf8("Caf\xc3\xa9 Song"),
            { "-map", "0:a", "-map", "1:v", "-c:a", "libmp3lame", "-c:v", "copy", "-disposition:v", "attached_pic", "-id3v2_version", "3" }, jpeg,
            true },
        { "tagged.m4a", "Second Song", { "-map", "0:a", "-map", "1:v", "-c:a", "aac", "-c:v", "copy", "-disposition:v", "attached_pic" }, png, true },
        // Vorbis comments keep the track total apart; it arrives joined to the number.
        { "tagged.flac", QString::fromUtf8("\xd0\x9f\xd1\x96\xd1\x81\xd0\xbd\xd1\x8f \xe6\xad\x8c"), { "-map", "0:a", "-c:a", "flac" }, {}, false },
    };
    QTemporaryDir home;
    const QString videos = home.path() + "/Videos";
    for (const Source& source : sources) {
        SCOPED_TRACE(source.name);
        const QString path = folder + "/" + source.name;
        QStringList make { "-f", "lavfi", "-i", "sine=frequency=440:duration=1" };
        if (!source.cover.isEmpty())
            make << "-i" << source.cover;
        make << source.make;
        Fields fields = common;
        fields["title"] = source.title;
        if (QString(source.name).endsWith(".flac")) {
            fields.erase("track");
            make << "-metadata" << "track=3" << "-metadata" << "TRACKTOTAL=12";
        }
        make << metadataArguments(fields) << path;
        ASSERT_TRUE(RunFfmpeg(make, &error)) << error;
        fields["track"] = "3/12";

        const struct {
            const char* format;
            const char* extension;
            std::vector<const char*> held; // the fields the format holds
            bool cover;
        } targets[] = {
            { "MPEG-4", "mp4", { "title", "artist", "album", "album_artist", "track", "disc", "date", "genre", "comment" }, true },
            { "MPEG-4 Audio, Advanced Audio Coding (AAC)", "m4a", { "title", "artist", "album", "album_artist", "track", "disc", "date", "genre", "comment" },
                true },
            { "LAME MP3 Encoded Audio (MP3)", "mp3", { "title", "artist", "album", "album_artist", "track", "disc", "date", "genre", "comment" }, true },
            { "Windows Media Video (WMV)", "wmv", { "title", "artist", "album", "album_artist", "track", "disc", "date", "genre", "comment" }, false },
            { "Wave Audio (WAV)", "wav", { "title", "artist", "album", "track", "date", "genre", "comment" }, false },
        };
        for (const auto& target : targets) {
            SCOPED_TRACE(target.format);
            const ProcessRun run = RunVidlume(home.path(), {}, { "-sendto=My Computer", QString("-format=") + target.format, path });
            ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
            const QString out = videos + "/" + QFileInfo(path).completeBaseName() + "." + target.extension;
            const Fields read = ProbeTags(out);
            for (const auto& [key, value] : fields) {
                const bool held = std::find_if(target.held.begin(), target.held.end(), [&](const char* k) { return key == k; }) != target.held.end();
                const auto found = read.find(key);
                if (held) {
                    EXPECT_TRUE(found != read.end() && found->second == value)
                        << key.toStdString() << ": " << (found == read.end() ? "(none)" : found->second.toStdString());
                } else {
                    EXPECT_TRUE(found == read.end()) << key.toStdString() << " in a format that has no place for it: " << found->second.toStdString();
                }
            }
            if (target.cover && !source.cover.isEmpty()) {
                EXPECT_EQ(Cover(out, QFileInfo(source.cover).suffix()), ReadAll(source.cover));
            }
            if (QString(target.extension) == "mp3") {
                // ID3v1 at the end: Latin-1 text, or nothing where Latin-1 has no place for it.
                const QByteArray tail = ReadAll(out).right(128);
                ASSERT_TRUE(tail.startsWith("TAG"));
                const QByteArray title = tail.mid(3, 30);
                EXPECT_EQ(title.left(title.indexOf('\0')), source.latin1 ? source.title.toLatin1() : QByteArray());
                EXPECT_EQ(tail.mid(33, 8), QByteArray("The Band"));
                EXPECT_EQ(uint8_t(tail[126]), 3);
            }
            QFile::remove(out);
        }
    }
}

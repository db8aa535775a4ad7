/*
 * Checks that FillExtensionLists appends the known video and audio extensions in a fixed order,
 * and that ClassifyFile sorts a path as video, audio or neither by its file name's last extension,
 * whatever its letter case.
 */
#include "devices/MediaFileKinds.h"

#include <gtest/gtest.h>

using namespace vidlume;

TEST(MediaFileKindsTest, ListsComeInTheirOrder)
{
    // The video list starts with an entry of its own, which must stay at the front: the lists are
    // added to, not replaced.
    QStringList video { "keep" }, audio;
    FillExtensionLists(video, audio);
    EXPECT_EQ(video,
        QStringList({ "keep", "mpeg", "mpg", "mpv", "mp4", "m4v", "mov", "qt", "vob", "3gp", "f4v", "flv", "wmv", "avi", "ts", "mkv", "webm", "ogv", "m2ts", "mts" }));
    EXPECT_EQ(audio, QStringList({ "wav", "mp3", "mpa", "m4a", "wma", "aac", "flac", "ogg", "opus" }));
}

TEST(MediaFileKindsTest, ClassifiesByTheLastExtensionOfTheName)
{
    QStringList video, audio;
    FillExtensionLists(video, audio);
    struct Case {
        const char* path;
        MediaFileKind kind;
    };
    // Only the suffix after the name's last dot counts ("movie.mkv.part" is none, "backup.tar.ts"
    // is video); a name that is only an extension, one ending in a dot, and the empty path are
    // none.
    const Case cases[] = {
        { "/home/ann/Videos/Clip.MP4", kVideoFile },
        { "song.Mp3", kAudioFile },
        { "movie.mkv", kVideoFile },
        { "Holiday.WEBM", kVideoFile },
        { "talk.ogv", kVideoFile },
        { "camera/00001.MTS", kVideoFile },
        { "disc.m2ts", kVideoFile },
        { "album/01.flac", kAudioFile },
        { "radio.ogg", kAudioFile },
        { "voice.Opus", kAudioFile },
        { "movie.mkv.part", kNotMediaFile },
        { "README", kNotMediaFile },
        { ".avi", kNotMediaFile },
        { "/home/ann/.avi", kNotMediaFile },
        { "backup.tar.ts", kVideoFile },
        { "/media/x.mp4", kVideoFile }, // a folder named so: the caller tells folders apart
        { "/home/ann/clips.d/trailer", kNotMediaFile },
        { "archive.wav.zip", kNotMediaFile },
        { "name.", kNotMediaFile },
        { "a.AAC", kAudioFile },
        { "", kNotMediaFile },
    };
    for (const Case& c : cases)
        EXPECT_EQ(ClassifyFile(QString::fromUtf8(c.path), video, audio), c.kind) << c.path;
}

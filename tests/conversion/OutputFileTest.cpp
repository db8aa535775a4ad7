// The output file's name: claimed when chosen, never taken from anything already in the folder,
// and only what the task made is ever removed.

#include "conversion/COutputFile.h"
#include "tests/components/Fixtures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <unistd.h>

using namespace vidlume;
using namespace vidlume::test;

namespace {

QStringList Entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

bool Write(const QString& path, const QByteArray& data)
{
    QFile f(path);
    return f.open(QIODevice::NewOnly) && f.write(data) == data.size();
}

QByteArray Read(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// Whatever is at "clip.mp4" - even an entry that leads nowhere - makes the output "clip (2).mp4",
// and what was there is left exactly as it was, whether the conversion fails or succeeds.
TEST(OutputFileTest, AnythingAtTheNameIsTakenAndLeftAlone)
{
    struct Case {
        const char* name;
        std::function<void(const QString& path)> occupy;
        const char* occupied = "clip.mp4";
    };
    const Case cases[] = {
        { "a file", [](const QString& p) { Write(p, "mine"); } },
        { "a folder", [](const QString& p) { QDir().mkdir(p); } },
        { "a dangling link", [](const QString& p) { ASSERT_EQ(::symlink("nowhere", QFile::encodeName(p).constData()), 0); } },
        { "a link loop", [](const QString& p) { ASSERT_EQ(::symlink(QFile::encodeName(QFileInfo(p).fileName()).constData(), QFile::encodeName(p).constData()), 0); } },
        // Another program's file being written under the name our temporary would have.
        { "someone else's temporary", [](const QString& p) { Write(p, "mine"); }, ".clip.partial.mp4" },
    };
    for (const Case& c : cases) {
        for (bool succeed : { false, true }) {
            SCOPED_TRACE(std::string(c.name) + (succeed ? ", converted" : ", failed"));
            const QString folder = QString::fromStdString(ScratchFolder());
            const QString taken = folder + "/" + c.occupied;
            c.occupy(taken);
            const QStringList before = Entries(folder);
            {
                COutputFile output;
                ASSERT_EQ(output.Reserve(folder, "clip", "mp4"), S_OK);
                EXPECT_EQ(output.GetPath(), folder + "/clip (2).mp4");
                EXPECT_TRUE(QFileInfo::exists(output.GetPath())) << "the name is claimed at once";
                ASSERT_TRUE(Write(output.GetWritePath(), "converted"));
                output.NoteWriteFileCreated();
                if (succeed) {
                    ASSERT_EQ(output.Commit(), S_OK);
                    EXPECT_EQ(Read(output.GetPath()), "converted");
                }
            }
            QStringList after = Entries(folder);
            if (succeed)
                after.removeOne("clip (2).mp4");
            EXPECT_EQ(after, before);
            EXPECT_EQ(QFileInfo(taken).isSymLink() || QFileInfo(taken).isDir() || Read(taken) == "mine", true);
        }
    }
}

TEST(OutputFileTest, TwoReservationsNeverShareAName)
{
    const QString folder = QString::fromStdString(ScratchFolder());
    COutputFile first, second;
    ASSERT_EQ(first.Reserve(folder, "clip", "mp4"), S_OK);
    ASSERT_EQ(second.Reserve(folder, "clip", "mp4"), S_OK);
    EXPECT_EQ(first.GetPath(), folder + "/clip.mp4");
    EXPECT_EQ(second.GetPath(), folder + "/clip (2).mp4");
    EXPECT_NE(first.GetWritePath(), second.GetWritePath());
}

// A file the user saves under the reserved name while the conversion runs is theirs: a failure
// leaves it, a success goes to the next free name.
TEST(OutputFileTest, AFileSavedOverTheReservationStays)
{
    for (bool succeed : { false, true }) {
        SCOPED_TRACE(succeed ? "converted" : "failed");
        const QString folder = QString::fromStdString(ScratchFolder());
        COutputFile output;
        ASSERT_EQ(output.Reserve(folder, "clip", "mp4"), S_OK);
        ASSERT_TRUE(Write(output.GetWritePath(), "converted"));
        output.NoteWriteFileCreated();
        ASSERT_TRUE(QFile::remove(output.GetPath()));
        ASSERT_TRUE(Write(output.GetPath(), "saved by the user"));
        if (succeed) {
            ASSERT_EQ(output.Commit(), S_OK);
            EXPECT_EQ(output.GetPath(), folder + "/clip (2).mp4");
            EXPECT_EQ(Read(output.GetPath()), "converted");
        } else {
            output.Discard();
        }
        EXPECT_EQ(Read(folder + "/clip.mp4"), "saved by the user");
        EXPECT_EQ(Entries(folder), succeed ? QStringList({ "clip (2).mp4", "clip.mp4" }) : QStringList { "clip.mp4" });
    }
}

// A title longer than a name may be is cut before the extension, also with a number after it.
TEST(OutputFileTest, ALongTitleIsShortenedBeforeTheExtension)
{
    const QString folder = QString::fromStdString(ScratchFolder());
    const QString title = QString(200, QChar(u'é')); // 400 bytes
    COutputFile first, second;
    ASSERT_EQ(first.Reserve(folder, title, "mp4"), S_OK);
    ASSERT_EQ(second.Reserve(folder, title, "mp4"), S_OK);
    for (const COutputFile* output : { &first, &second }) {
        const QString name = QFileInfo(output->GetPath()).fileName();
        EXPECT_LE(QFile::encodeName(name).size(), 255);
        EXPECT_LE(QFile::encodeName(QFileInfo(output->GetWritePath()).fileName()).size(), 255);
        EXPECT_TRUE(name.endsWith(".mp4"));
        EXPECT_TRUE(name.startsWith(QString(50, QChar(u'é'))));
    }
    EXPECT_TRUE(QFileInfo(second.GetPath()).fileName().endsWith(" (2).mp4"));
}

// Files being written are removed when a terminal or a service manager ends the process, and only
// while they are still the files that were registered.

#include "platform/files/CPartialFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace vidlume;

TEST(PartialFilesTest, ASignalRemovesWhatIsStillOurs)
{
    for (int signal : { SIGINT, SIGTERM, SIGHUP }) {
        SCOPED_TRACE(strsignal(signal));
        QTemporaryDir dir;
        const QString ours = dir.filePath(".clip.partial.mp4"), replaced = dir.filePath("clip.mp4");
        for (const QString& path : { ours, replaced }) {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        }
        struct stat oursInfo, replacedInfo;
        ASSERT_EQ(::stat(QFile::encodeName(ours).constData(), &oursInfo), 0);
        ASSERT_EQ(::stat(QFile::encodeName(replaced).constData(), &replacedInfo), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            CPartialFiles::InstallSignalCleanup();
            CPartialFiles::Register(ours, oursInfo.st_dev, oursInfo.st_ino, false);
            CPartialFiles::Register(replaced, replacedInfo.st_dev, replacedInfo.st_ino, true);
            // The user saves a file of their own under the placeholder's name (which may well get
            // the freed inode number).
            QFile::remove(replaced);
            QFile mine(replaced);
            if (!mine.open(QIODevice::WriteOnly) || mine.write("mine") != 4)
                ::_exit(3);
            mine.close();
            ::raise(signal);
            ::_exit(4); // not reached: the signal ends the process
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the process ends as the signal ends it, exit " << WEXITSTATUS(status);
        EXPECT_EQ(WTERMSIG(status), signal);
        EXPECT_FALSE(QFile::exists(ours));
        QFile mine(replaced);
        ASSERT_TRUE(mine.open(QIODevice::ReadOnly));
        EXPECT_EQ(mine.readAll(), "mine");
    }
}

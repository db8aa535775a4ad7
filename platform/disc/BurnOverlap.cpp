#include "BurnOverlap.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace vidlume {

namespace {
    bool Stat(const QString& path, struct stat* info)
    {
        return ::stat(QFile::encodeName(path).constData(), info) == 0;
    }

    bool SameFile(const struct stat& a, const struct stat& b)
    {
        return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
    }
} // namespace

bool BurnWouldOverwriteSource(const QString& target, const QString& source)
{
    struct stat sourceInfo {};
    if (target.isEmpty() || source.isEmpty() || !Stat(source, &sourceInfo))
        return false;
    struct stat info {};
    if (Stat(target, &info) && SameFile(info, sourceInfo))
        return true;
    if (!S_ISDIR(sourceInfo.st_mode))
        return false;
    // The nearest folder of the target that exists, with its links resolved, then each folder
    // above it: one of them being the source puts the target inside it.
    QString folder = QFileInfo(target).absolutePath();
    while (!QFileInfo(folder).isDir() && !QDir(folder).isRoot())
        folder = QFileInfo(folder).absolutePath();
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    QDir dir(canonical.isEmpty() ? folder : canonical);
    for (;;) {
        if (Stat(dir.path(), &info) && SameFile(info, sourceInfo))
            return true;
        if (dir.isRoot() || !dir.cdUp())
            return false;
    }
}

} // namespace vidlume

#pragma once
// File names as the file system stores them: bytes. A name that is valid UTF-8 reads as its text.
// A byte of a name that is not (a Latin-1 name copied from an old disc, say) reads as the lone
// surrogate U+DC80 + (byte - 0x80), which no valid text holds, so writing the name back gives the
// very bytes it was read from. Qt's own conversion would turn such bytes into U+FFFD and lose the
// file; every path that reaches the file system goes through these two instead.

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <string>

namespace vidlume {

QString DecodeFileName(const QByteArray& bytes);
QByteArray EncodeFileName(const QString& name);
// The same bytes, for the components that take paths as std::string.
inline std::string FileNameBytes(const QString& name) { return EncodeFileName(name).toStdString(); }

// Whether the path is a folder (or a link to one).
bool IsFolder(const QString& path);
// When the file (or what a link points to) was last written; invalid when it cannot be read.
QDateTime FileModified(const QString& path);

struct FolderEntry {
    QString name;
    bool folder = false; // a folder or a link to one
    bool file = false;   // a regular file or a link to one
};
// The entries of a folder but "." and "..", unsorted. False when the folder cannot be read.
bool ListFolder(const QString& folder, QList<FolderEntry>* entries);
// The full paths of the files in a folder (links followed; hidden ones only when asked), by name
// with case ignored. Empty when the folder cannot be read.
QStringList ListFolderFiles(const QString& folder, bool hidden = false);

} // namespace vidlume

namespace vidlume {

// Asks the system to put what was written to the file or folder at path onto its medium
// (fsync), so that pulling a stick or a player out afterwards loses nothing of it; a folder's
// sync keeps the names made or renamed in it. False with errno when it could not.
bool SyncToDisk(const std::string& path);

} // namespace vidlume

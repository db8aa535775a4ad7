#pragma once
// What the media list does to the files it shows, apart from listing and drawing them: play a
// file, open it in the video editor, rename it in its folder, delete files, show a file's
// properties. The list decides which rows, asks the user, and lists the folder again afterwards.

#include <QString>
#include <QStringList>

class QWidget;

namespace vidlume {

struct CMediaListItem;

// Starts the companion player ("glintar", beside the program or on the search path) with the
// file, or, when it is not installed, the desktop's own application for the file. False when
// neither could be started.
bool PlayMediaFile(const QString& path);
// Starts the companion video editor ("trimwell", looked for the same way) with the file, or none
// for an empty path. When it is not installed the user is told so in the error window.
bool OpenMediaFileInEditor(const QString& path);
// Whether the companion video editor is there to be started.
bool IsVideoEditorInstalled();
// Renames the file or folder to the typed name with its extension (from the last '.') kept, in
// its own folder - never to a path elsewhere, to a name of nothing but the extension, nor over
// anything already there. False when nothing was renamed, with the reason in *why (empty when the
// name did not change).
bool RenameMediaFile(const QString& path, const QString& typedName, QString* why = nullptr);
// Moves the files to the desktop's Trash (the freedesktop Trash, where the user can get them
// back). What could not go there - a file system without a Trash - is handed back in *notTrashed;
// what vanished meanwhile is no failure.
void TrashMediaFiles(const QStringList& paths, QStringList* notTrashed);
// Deletes the files for good; what cannot be deleted stays and is handed back in *notDeleted.
void DeleteMediaFiles(const QStringList& paths, QStringList* notDeleted = nullptr);
// The properties dialog of a row: the file's date and what it holds, as the media information
// component reads it; when the file cannot be analysed the dialog still shows what is known.
void ShowMediaFileProperties(QWidget* parent, const CMediaListItem& item);

} // namespace vidlume

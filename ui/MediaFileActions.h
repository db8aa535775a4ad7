#pragma once
// What the media list does to the files it shows, apart from listing and drawing them: play a
// file, open it in the video editor, rename it in its folder, delete files, show a file's
// properties. The list decides which rows, asks the user, and lists the folder again afterwards.

#include <QString>
#include <QStringList>

class QWidget;

namespace vidlume {

struct CMediaListItem;

// Starts the player with the file; a player that cannot start is not reported (without it there
// is nothing to offer).
void PlayMediaFile(const QString& path);
void OpenMediaFileInEditor(const QString& path);
// Renames the file to the typed name with its extension kept, in its own folder - never to a
// path elsewhere, to a name of nothing but the extension, nor over another file. False when
// nothing was renamed.
bool RenameMediaFile(const QString& path, const QString& typedName);
// Deletes the files; what cannot be deleted stays.
void DeleteMediaFiles(const QStringList& paths);
// The properties dialog of a row: the file's date and what it holds, as the media information
// component reads it; when the file cannot be analysed the dialog still shows what is known.
void ShowMediaFileProperties(QWidget* parent, const CMediaListItem& item);

} // namespace vidlume

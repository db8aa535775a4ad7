#include "MediaFileActions.h"

#include "platform/files/FileNames.h"
#include "ui/CMediaListItem.h"
#include "ui/CPropertiesDlg.h"

#include "platform/com/CClassRegistry.h"
#include "platform/graph/GraphInterfaces.h"
#include "platform/graph/MediaInfoInterfaces.h"
#include "platform/shell/CShell.h"
#include "res/CStringTable.h"

#include "platform/errors/ErrorReporting.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>

namespace vidlume {

namespace {

    constexpr unsigned IDS_LAST_MODIFIED = 266, IDS_YES = 267, IDS_NO = 268, IDS_VIDEO_WIDTH = 269, IDS_VIDEO_HEIGHT = 270,
                       IDS_LENGTH = 271, IDS_SAMPLE_RATE = 272, IDS_CHANNELS = 273, IDS_RESOLUTION = 274, IDS_CONTAINS_VIDEO = 275,
                       IDS_CONTAINS_AUDIO = 276, IDS_FRAME_RATE = 400;
    constexpr const char* kPlayer = "Glintar.exe";
    constexpr const char* kVideoEditor = "Trimwell.exe";

    // What the user typed names a file in the shown folder: never a path elsewhere, never a
    // name of nothing but the extension.
    bool IsPlainFileName(const QString& typed, const QString& fileName)
    {
        return !typed.isEmpty() && !typed.contains(QLatin1Char('/')) && !typed.contains(QChar(0)) && fileName != QLatin1String(".")
            && fileName != QLatin1String("..");
    }

} // namespace

bool PlayMediaFile(const QString& path)
{
    // Without the companion player the file still plays, in whatever the desktop plays it with.
    return CShell::StartProgram(QString::fromLatin1(kPlayer), { path }) || CShell::OpenDocument(path);
}

bool IsVideoEditorInstalled()
{
    return !CShell::FindProgram(QString::fromLatin1(kVideoEditor)).isEmpty();
}

bool OpenMediaFileInEditor(const QString& path)
{
    QStringList arguments;
    if (!path.isEmpty())
        arguments << path;
    if (CShell::StartProgram(QString::fromLatin1(kVideoEditor), arguments))
        return true;
    // A command that does nothing leaves the user guessing: say what is missing and where it
    // was looked for.
    ShowError(QStringLiteral("The video editor (\"trimwell\") is not installed. It is looked for in %1 and on the search path.")
                  .arg(CShell::GetExecutableFolder()),
        false);
    return false;
}

bool RenameMediaFile(const QString& path, const QString& typedName, QString* why)
{
    QString ignored;
    if (!why)
        why = &ignored;
    // Same folder, same extension; the file is never moved elsewhere nor over another one.
    const QFileInfo old(path);
    const QString fileName = old.fileName();
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    const QString extension = dot >= 0 ? fileName.mid(dot) : QString();
    const QString newPath = old.path() + QLatin1Char('/') + typedName + extension;
    why->clear();
    if (newPath == path)
        return false;
    if (typedName.contains(QLatin1Char('/'))) {
        *why = QStringLiteral("A name cannot hold \"/\".");
        return false;
    }
    if (!IsPlainFileName(typedName, typedName + extension)) {
        *why = QStringLiteral("\"%1\" is no name for a file.").arg(typedName);
        return false;
    }
    // Never over what is there - a file, a folder, a link - and atomically so.
    if (::renameat2(AT_FDCWD, EncodeFileName(path).constData(), AT_FDCWD, EncodeFileName(newPath).constData(), RENAME_NOREPLACE) == 0)
        return true;
    const int error = errno;
    *why = error == EEXIST ? QStringLiteral("There is already something called \"%1\" in this folder.").arg(typedName + extension)
                           : QStringLiteral("%1 could not be renamed: %2.").arg(fileName, QString::fromLocal8Bit(std::strerror(error)));
    return false;
}

void TrashMediaFiles(const QStringList& paths, QStringList* notTrashed)
{
    // Qt's Trash needs the user's data folder to be there: without it, it puts the files into a
    // "files" folder of the current directory instead.
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (!data.isEmpty())
        QDir().mkpath(data);
    for (const QString& file : paths) {
        QString inTrash;
        if (QFile::moveToTrash(file, &inTrash) && QFileInfo(inTrash).isAbsolute())
            continue;
        // Not in a Trash after all: back where it was.
        if (!inTrash.isEmpty() && !QFileInfo(inTrash).isAbsolute() && !QFileInfo::exists(file))
            QFile::rename(inTrash, file);
        if (QFileInfo::exists(file))
            notTrashed->append(file);
    }
}

void DeleteMediaFiles(const QStringList& paths, QStringList* notDeleted)
{
    for (const QString& file : paths)
        if (!QFile::remove(file) && QFileInfo::exists(file) && notDeleted)
            notDeleted->append(file);
}

void ShowMediaFileProperties(QWidget* parent, const CMediaListItem& item)
{
    const QString path = item.path;
    const int kind = item.kind;
    const QDateTime date = item.date;

    // When the file cannot be analysed the dialog still shows what is known about it.
    ComPtr<IMediaInfo> info;
    double duration = 0;
    bool hasVideo = false, hasAudio = false;
    const bool known = !path.isEmpty() && SUCCEEDED(CoCreateInstance(CLSID_MediaInfo, &info))
        && SUCCEEDED(info->Open(FileNameBytes(path))) && SUCCEEDED(info->GetDuration(&duration))
        && SUCCEEDED(info->GetStreams(&hasVideo, &hasAudio));
    if (!known)
        hasVideo = hasAudio = false;

    CPropertiesDlg dialog(parent);
    const auto label = [](unsigned id) { return CStringTable::Text(id); };
    if (kind != kMediaListFolder) {
        int day, month, year;
        GetDateParts(date, &day, &month, &year);
        dialog.AddRow(label(IDS_LAST_MODIFIED), QString::asprintf("%.2d.%.2d.%.4d", day, month, year));
    }
    if (hasVideo) {
        dialog.AddRow(label(IDS_CONTAINS_VIDEO), label(IDS_YES));
        uint16_t width = 0, height = 0;
        if (SUCCEEDED(info->GetVideoSize(&width, &height))) {
            dialog.AddRow(label(IDS_VIDEO_WIDTH), QString::asprintf("%d", int(width)));
            dialog.AddRow(label(IDS_VIDEO_HEIGHT), QString::asprintf("%d", int(height)));
        }
        dialog.AddRow(label(IDS_LENGTH), QString::asprintf("%.2f", duration));
        double rate = 0;
        if (SUCCEEDED(info->GetFrameRate(&rate)))
            dialog.AddRow(label(IDS_FRAME_RATE), QString::asprintf("%.2f", rate));
    } else {
        dialog.AddRow(label(IDS_CONTAINS_VIDEO), label(IDS_NO));
    }
    if (hasAudio) {
        dialog.AddRow(label(IDS_CONTAINS_AUDIO), label(IDS_YES));
        uint32_t sampleRate = 0;
        uint16_t channels = 0, bits = 0;
        if (SUCCEEDED(info->GetAudioFormat(&sampleRate, &channels, &bits))) {
            dialog.AddRow(label(IDS_SAMPLE_RATE), QString::asprintf("%d", int(sampleRate)));
            dialog.AddRow(label(IDS_CHANNELS), QString::asprintf("%d", int(channels)));
            dialog.AddRow(label(IDS_RESOLUTION), QString::asprintf("%d", int(bits)));
        }
    } else {
        dialog.AddRow(label(IDS_CONTAINS_AUDIO), label(IDS_NO));
    }
    info.Reset();
    dialog.exec();
}

} // namespace vidlume

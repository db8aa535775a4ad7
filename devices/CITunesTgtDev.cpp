/*
 * Holds what the three player targets share. Building a conversion calls AddTargetPart and then
 * FinishGraph for one task, and m_building carries the chosen handler between the two: sound-only
 * tasks get the audio handler. When a task of this device finishes with a file, OnDocumentEvent
 * queues a CLibraryAddTask. That task's worker calls AddToITunes, and its Poll calls
 * ReportLibraryResult on the window's thread. The files not on the player are kept in the settings
 * as a compact JSON array, and the text of the last success is kept in a function-local static for
 * the pages.
 */
#include "CITunesTgtDev.h"

#include "conversion/CTranscodeTask.h"
#include "devices/CLibraryAddTask.h"
#include "devices/IDeviceDocument.h"
#include "devices/IDevicePage.h"
#include "platform/com/CClassRegistry.h"
#include "platform/errors/ErrorReporting.h"
#include "platform/files/FileNames.h"
#include "platform/graph/MediaLibraryInterfaces.h"
#include "platform/settings/CSettingsStore.h"
#include "platform/shell/CShell.h"
#include "res/CStringTable.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

#include <utility>

namespace vidlume {

namespace {
    // Identifiers of texts in CStringTable; IDS_ON_PLAYER has the same value in
    // CLibraryAddTask.cpp, which formats that text too.
    constexpr unsigned IDS_LIBRARY_MISSING = 303;
    constexpr unsigned IDS_NOT_ON_PLAYER = 310;
    constexpr unsigned IDS_NO_PLAYER = 311;
    constexpr unsigned IDS_DATABASE_UNREADABLE = 312;
    constexpr unsigned IDS_COPY_FAILED = 313;
    constexpr unsigned IDS_DATABASE_UNWRITABLE = 314;
    constexpr unsigned IDS_PLAYER_BUSY = 315;
    constexpr unsigned IDS_LIBRARY_UNAVAILABLE = 316;
    constexpr unsigned IDS_ON_PLAYER = 317;

    const char* const kPendingEntry = "FilesNotOnPlayer";

    // One string for the whole program, shared by all three devices: ReportLibraryResult writes it
    // and GetLastCopyReport reads it.
    QString& LastCopyReport()
    {
        static QString report;
        return report;
    }

    QStringList ReadPending()
    {
        // A missing or malformed entry parses as an empty array, which gives an empty list; an
        // element that is not a string becomes an empty path.
        const QString text = CSettingsStore::GetProfileString(QStringLiteral("Devices"), QLatin1String(kPendingEntry), {});
        QStringList paths;
        for (const QJsonValue& value : QJsonDocument::fromJson(text.toUtf8()).array())
            paths << value.toString();
        return paths;
    }

    void WritePending(const QStringList& paths)
    {
        // An empty list writes an empty string rather than "[]", and ReadPending reads that back
        // as empty.
        CSettingsStore::WriteProfileString(QStringLiteral("Devices"), QLatin1String(kPendingEntry),
            paths.isEmpty() ? QString() : QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(paths)).toJson(QJsonDocument::Compact)));
    }

    QString LibraryText(IMediaLibrary* library)
    {
        const std::string text = library->GetErrorText();
        return text.empty() ? QStringLiteral("unknown reason") : QString::fromStdString(text);
    }
} // namespace

// If the profile index is at or past the video handler's profile count, for example 2 when it has
// only profiles 0 and 1, the handler keeps its default.
CITunesTgtDev::CITunesTgtDev(IDeviceDocument* document, unsigned nameId, const Guid& id, int picture, int profile)
    : CTargetDevice(document), m_outputFolder(CShell::GetVideosFolder() + QStringLiteral("/iTunes"))
{
    SetIdentity(nameId, id, kTargetDevice, picture);
    m_page = CreateDevicePage(this);
    if (profile < m_videoHandler.GetProfileCount())
        m_videoHandler.SelectProfile(profile);
}

CITunesTgtDev::~CITunesTgtDev()
{
    // The page may ask the device while it goes.
    m_page.reset();
}

CMPEG4TargetHandler* CITunesTgtDev::HandlerFor(CTranscodeTask* task)
{
    if (task->IsAudioOnly())
        return &m_audioHandler;
    return &m_videoHandler;
}

HRESULT CITunesTgtDev::AddTargetPart(ITranscodeSource*, CTranscodeTask* task)
{
    CMPEG4TargetHandler* handler = HandlerFor(task);
    // Removed since (or never makeable): made again, or the task fails here, before any work.
    if (!QDir().mkpath(m_outputFolder) || !QFileInfo(m_outputFolder).isDir())
        return HResultFromWin32(ERROR_PATH_NOT_FOUND);
    // m_building is cleared first, so a failure anywhere below leaves FinishGraph with no handler,
    // and it returns E_UNEXPECTED.
    m_building = nullptr;
    // ReserveOutput must come before GetWritePath, whose result the encoders are given.
    HRESULT hr = task->ReserveOutput(m_outputFolder, handler->GetExtension());
    if (FAILED(hr))
        return hr;
    IGraphBuilder* graph = task->GetGraph();
    if (!graph)
        return E_FAIL;
    ComPtr<IPin> videoIn, audioIn;
    hr = handler->AddEncoders(task->GetWritePath(), graph, &videoIn, &audioIn);
    if (FAILED(hr))
        return hr;
    task->SetInputPins(videoIn.Get(), audioIn.Get());
    // Set only after every step has succeeded.
    m_building = handler;
    return S_OK;
}

HRESULT CITunesTgtDev::FinishGraph(ITranscodeSource*, CTranscodeTask* task)
{
    // The handler that was given the encoders completes them, also when the source found out
    // in between that the item holds sound alone.
    CMPEG4TargetHandler* handler = std::exchange(m_building, nullptr);
    // Reached with no handler when no AddTargetPart succeeded before it, or when FinishGraph runs
    // twice.
    if (!handler)
        return E_UNEXPECTED;
    HRESULT hr = handler->CompleteGraph();
    if (FAILED(hr))
        return hr;
    return task->InsertTimeGrabber();
}

void CITunesTgtDev::OnDocumentEvent(int code, CTranscodeTask* task)
{
    if (code != kTaskFinished || !task)
        return;
    // Every device sees every document event; comparing identities keeps only the tasks aimed at
    // this device.
    auto* target = dynamic_cast<CBaseDevice*>(task->GetTargetDevice());
    if (!target || target->GetId() != GetId())
        return;
    // A failed conversion left no file to hand over.
    if (!task->Succeeded() || task->GetOutputPath().isEmpty())
        return;
    if (IDeviceDocument* document = GetDocument())
        document->QueueTask(std::make_unique<CLibraryAddTask>(task->GetOutputPath()));
}

CITunesTgtDev::CLibraryResult CITunesTgtDev::AddToITunes(const QString& path, const std::function<bool(double)>& progress)
{
    CLibraryResult result;
    ComPtr<IMediaLibrary> library;
    if (FAILED(CoCreateInstance(CLSID_MediaLibrary, &library))) {
        // The value 1 is the marker for "no library", which ReportLibraryResult turns into the
        // missing-library message.
        result.result = 1;
        result.reason = CStringTable::Text(IDS_LIBRARY_UNAVAILABLE);
        return result;
    }
    ComPtr<ILibraryPlaylist> playlist;
    HRESULT hr = library->GetLibraryPlaylist(playlist.ReleaseAndGetAddressOf());
    if (FAILED(hr)) {
        result.result = 1;
        // No player gives its own text; any other failure counts as an unreadable database with
        // the library's text. Both use result 1.
        result.reason = hr == VFW_E_NOT_FOUND ? CStringTable::Text(IDS_NO_PLAYER) : CStringTable::Format(IDS_DATABASE_UNREADABLE, LibraryText(library.Get()));
        return result;
    }
    std::string folder, name;
    // The player's name is recorded even when a later step fails; if GetPlayer fails, the name
    // stays empty.
    if (SUCCEEDED(library->GetPlayer(&folder, &name)))
        result.player = QString::fromStdString(name);
    // When the progress callback stops the copy, the error code is passed through unchanged;
    // ReportLibraryResult ignores E_ABORT.
    hr = playlist->AddFile(FileNameBytes(path), progress);
    if (FAILED(hr)) {
        result.result = hr;
        if (hr == kErrorBusy)
            result.reason = CStringTable::Text(IDS_PLAYER_BUSY);
        else if (hr == VFW_E_INVALID_FILE_FORMAT)
            result.reason = CStringTable::Format(IDS_DATABASE_UNREADABLE, LibraryText(library.Get()));
        else
            result.reason = CStringTable::Format(IDS_COPY_FAILED, LibraryText(library.Get()));
        return result;
    }
    hr = library->UpdateIPod();
    if (hr != S_OK) {
        // Any answer but S_OK fails, including success codes such as S_FALSE; those become E_FAIL,
        // so the result is neither S_OK nor 1.
        result.result = FAILED(hr) ? hr : E_FAIL;
        result.reason = CStringTable::Format(IDS_DATABASE_UNWRITABLE, LibraryText(library.Get()));
    }
    return result;
}

void CITunesTgtDev::ReportLibraryResult(const CLibraryResult& result, const QString& path)
{
    // An aborted hand-over changes neither the list nor the report, and shows no error.
    if (result.result == E_ABORT)
        return;
    QStringList pending = ReadPending();
    // Removing first and appending on failure keeps each path once and moves a retried one to the
    // end. For example, with [a, b], a failing again gives [b, a].
    pending.removeAll(path);
    if (result.result == S_OK) {
        WritePending(pending);
        LastCopyReport() = CStringTable::Format(IDS_ON_PLAYER, QFileInfo(path).fileName(), result.player);
        return;
    }
    pending << path;
    WritePending(pending);
    const QString folder = QFileInfo(path).absolutePath();
    // Result 1 picks the missing-library message and every other failure the not-on-player one.
    // Each is formatted with the file's folder, gets the program's name put in, and has the reason
    // on the next line.
    const unsigned message = result.result == 1 ? IDS_LIBRARY_MISSING : IDS_NOT_ON_PLAYER;
    ShowError(CStringTable::ReplaceAppName(CStringTable::Format(message, folder)) + QLatin1Char('\n') + result.reason, false);
}

bool CITunesTgtDev::GetConnectedPlayer(QString* name, QString* folder)
{
    ComPtr<IMediaLibrary> library;
    std::string where, called;
    // On any failure the outputs are left untouched; the folder comes back as bytes and is decoded
    // as a file name.
    if (FAILED(CoCreateInstance(CLSID_MediaLibrary, &library)) || FAILED(library->GetPlayer(&where, &called)))
        return false;
    *name = QString::fromStdString(called);
    *folder = DecodeFileName(QByteArray::fromStdString(where));
    return true;
}

QStringList CITunesTgtDev::GetFilesNotOnPlayer()
{
    QStringList present;
    // Paths that are no longer regular files, and repeated paths, are left out of the answer but
    // stay in the settings.
    for (const QString& path : ReadPending())
        if (QFileInfo(path).isFile() && !present.contains(path))
            present << path;
    return present;
}

void CITunesTgtDev::QueueHandOvers(const QStringList& paths)
{
    IDeviceDocument* document = GetDocument();
    if (!document)
        return;
    // One task per path, in the order given, with no check for repeats.
    for (const QString& path : paths)
        document->QueueTask(std::make_unique<CLibraryAddTask>(path));
}

QString CITunesTgtDev::GetLastCopyReport()
{
    return LastCopyReport();
}

} // namespace vidlume

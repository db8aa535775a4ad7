#include "CITunesTgtDev.h"

#include "conversion/CTranscodeTask.h"
#include "devices/CLibraryAddTask.h"
#include "devices/IDeviceDocument.h"
#include "devices/IDevicePage.h"
#include "platform/com/CClassRegistry.h"
#include "platform/errors/ErrorReporting.h"
#include "platform/files/FileNames.h"
#include "platform/graph/MediaLibraryInterfaces.h"
#include "platform/shell/CShell.h"
#include "res/CStringTable.h"

#include <QDir>
#include <QFileInfo>

#include <utility>

namespace vidlume {

namespace {
    constexpr unsigned IDS_LIBRARY_MISSING = 303;
    constexpr unsigned IDS_LIBRARY_FAILED = 304;
} // namespace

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
    m_building = nullptr;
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
    m_building = handler;
    return S_OK;
}

HRESULT CITunesTgtDev::FinishGraph(ITranscodeSource*, CTranscodeTask* task)
{
    // The handler that was given the encoders completes them, also when the source found out
    // in between that the item holds sound alone.
    CMPEG4TargetHandler* handler = std::exchange(m_building, nullptr);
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
    auto* target = dynamic_cast<CBaseDevice*>(task->GetTargetDevice());
    if (!target || target->GetId() != GetId())
        return;
    // A failed conversion left no file to hand over.
    if (!task->Succeeded() || task->GetOutputPath().isEmpty())
        return;
    if (IDeviceDocument* document = GetDocument())
        document->QueueTask(std::make_unique<CLibraryAddTask>(task->GetOutputPath()));
}

HRESULT CITunesTgtDev::AddToITunes(const QString& path, const std::function<bool(double)>& progress)
{
    ComPtr<IMediaLibrary> library;
    if (FAILED(CoCreateInstance(CLSID_MediaLibrary, &library)))
        return 1;
    ComPtr<ILibraryPlaylist> playlist;
    HRESULT hr = library->GetLibraryPlaylist(playlist.ReleaseAndGetAddressOf());
    if (FAILED(hr))
        return hr;
    hr = playlist->AddFile(FileNameBytes(path), progress);
    if (FAILED(hr))
        return hr;
    return library->UpdateIPod() == S_OK ? S_OK : E_FAIL;
}

void CITunesTgtDev::ReportLibraryResult(HRESULT result, const QString& path)
{
    const QString folder = QFileInfo(path).absolutePath();
    if (result == 1)
        ShowError(CStringTable::ReplaceAppName(CStringTable::Format(IDS_LIBRARY_MISSING, folder)), false);
    else if (FAILED(result))
        ShowError(CStringTable::ReplaceAppName(CStringTable::Format(IDS_LIBRARY_FAILED, folder)), false);
}

} // namespace vidlume

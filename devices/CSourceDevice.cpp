/*
 * Builds the source end of a transfer for plain files. CreateTasks turns the chosen files into
 * tasks. When a task starts, AddVideoSource or AddAudioSource puts the source filters into the
 * task's graph and connects them to the target's input pins. A video file that holds only sound is
 * sent down the audio path instead. Media information objects opened per file give durations,
 * detect sound-only files and describe command-line items.
 */
#include "CSourceDevice.h"

#include "conversion/CTranscodeTask.h"
#include "conversion/GraphSteps.h"
#include "devices/CTargetDevice.h"
#include "devices/DeviceGraph.h"
#include "devices/IDevicePage.h"
#include "devices/MediaFileKinds.h"
#include "platform/com/CClassRegistry.h"
#include "platform/errors/ErrorReporting.h"
#include "platform/files/FileNames.h"
#include "platform/graph/MediaInfoInterfaces.h"
#include "res/CStringTable.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace vidlume {

namespace {
    constexpr unsigned IDS_FORMAT_NOT_SUPPORTED = 300;
}

HRESULT CSourceDevice::AddVideoSource(ITranscodeTarget* target, CTranscodeTask* task)
{
    // A video container holding nothing but sound converts as sound. Looked at when the task
    // starts, not for every item when the transfer is queued.
    if (HasSoundOnly(task->GetSourcePath())) {
        // The task is marked audio-only before the audio path builds its graph.
        task->SetAudioOnly();
        return AddAudioSource(target, task);
    }
    IGraphBuilder* graph = task->GetGraph();
    if (!graph)
        return E_FAIL;
    ComPtr<IPin> decoded;
    HRESULT hr = BuildVideoChain(task, &decoded);
    if (FAILED(hr))
        return hr;
    IPin* videoIn = task->GetVideoInputPin();
    IPin* audioIn = task->AudioInputPin();
    // Both target pins must exist, even though the sound connection below is allowed to fail.
    if (!videoIn || !audioIn)
        return E_FAIL;
    if (FAILED(hr = graph->Connect(decoded.Get(), videoIn)))
        return hr;
    // Runs only after the decoded video is connected, and with that pin.
    FindStreamSeeking(decoded.Get(), task);
    ConfigureAvcDecoder(task);
    // The sound comes from whichever filter offers it first; a video without sound still converts.
    for (const auto& filter : FiltersOf(graph)) {
        ComPtr<IPin> audio;
        if (SUCCEEDED(FindPin(filter.Get(), PINDIR_OUTPUT, MEDIATYPE_Audio, GUID_NULL, 0, &audio)) && SUCCEEDED(graph->Connect(audio.Get(), audioIn)))
            break;
    }
    return S_OK;
}

HRESULT CSourceDevice::AddAudioSource(ITranscodeTarget*, CTranscodeTask* task)
{
    IGraphBuilder* graph = task->GetGraph();
    if (!graph)
        return E_FAIL;
    const QString path = task->GetSourcePath();
    ComPtr<IBaseFilter> source;
    HRESULT hr;
    // A web address gets a network source filter, added by hand and loaded through
    // IFileSourceFilter. A local file lets the graph pick its own source filter.
    if (IsNetworkPath(path)) {
        if (FAILED(hr = CreateFilter(CLSID_NetworkSource, &source)) || FAILED(hr = graph->AddFilter(source.Get(), "")))
            return hr;
        ComPtr<IFileSourceFilter> load;
        if (FAILED(source.As(&load)))
            return E_FAIL;
        if (FAILED(hr = load->Load(FileNameBytes(path), nullptr)))
            return hr;
    } else if (FAILED(hr = graph->AddSourceFilter(FileNameBytes(path), "", source.ReleaseAndGetAddressOf()))) {
        return hr;
    }
    ComPtr<IPin> pin;
    // An audio output is preferred, with a raw stream pin as the fallback; Connect may then insert
    // whatever filters it needs in between. When both lookups fail, the second one's error is
    // returned.
    if (FAILED(FindPin(source.Get(), PINDIR_OUTPUT, MEDIATYPE_Audio, GUID_NULL, 0, &pin))
        && FAILED(hr = FindPin(source.Get(), PINDIR_OUTPUT, MEDIATYPE_Stream, GUID_NULL, 0, &pin)))
        return hr;
    ComPtr<IPin> audioIn;
    if (FAILED(hr = task->GetAudioInputPin(&audioIn)))
        return hr;
    if (FAILED(hr = graph->Connect(pin.Get(), audioIn.Get())))
        return hr;
    FindStreamSeeking(pin.Get(), task);
    return S_OK;
}

double CSourceDevice::GetSelectedDuration()
{
    // Without a page there are no files, and the total is 0.
    QStringList files;
    if (m_page)
        m_page->GetTransferFiles(&files);
    double total = 0;
    for (const QString& path : files) {
        ComPtr<IMediaInfo> info;
        // A file that cannot be opened, or whose duration is unknown, adds nothing rather than
        // failing the sum.
        if (FAILED(CoCreateInstance(CLSID_MediaInfo, &info)) || FAILED(info->Open(FileNameBytes(path))))
            continue;
        double seconds = 0;
        if (SUCCEEDED(info->GetDuration(&seconds)))
            total += seconds;
    }
    return total;
}

bool CSourceDevice::ReadsOverNetwork(CTranscodeTask* task)
{
    return IsNetworkPath(task->GetSourcePath());
}

bool CSourceDevice::HasSoundOnly(const QString& path)
{
    // A video container (.mp4, .mov, .3gp ...) holding nothing but sound converts as sound.
    ComPtr<IMediaInfo> info;
    bool hasVideo = true, hasAudio = false;
    // Network paths are never opened here. They, and any file whose streams cannot be read, count
    // as not sound-only.
    if (IsNetworkPath(path) || FAILED(CoCreateInstance(CLSID_MediaInfo, &info)) || FAILED(info->Open(FileNameBytes(path)))
        || FAILED(info->GetStreams(&hasVideo, &hasAudio)))
        return false;
    return !hasVideo && hasAudio;
}

bool CSourceDevice::GetCommandLineItems(const QString& drive, const QStringList& arguments, bool describe, QList<CSourceItem>* items, QString* error)
{
    if (!drive.isEmpty()) {
        *error = QStringLiteral("\"%1\" has no drives; name its files and folders").arg(GetName());
        return false;
    }
    QStringList video, audio;
    FillExtensionLists(video, audio);
    // Gives an empty text when describe is off, so the slow media reads happen only for
    // descriptions.
    auto text = [describe](const QString& path) {
        if (!describe)
            return QString();
        // The name, then what the media information tells, as the list shows it.
        QStringList parts { QFileInfo(path).fileName() };
        ComPtr<IMediaInfo> info;
        double seconds = 0;
        uint16_t width = 0, height = 0;
        if (SUCCEEDED(CoCreateInstance(CLSID_MediaInfo, &info)) && SUCCEEDED(info->Open(FileNameBytes(path)))) {
            if (SUCCEEDED(info->GetDuration(&seconds)))
                parts << QStringLiteral("Duration: %1:%2").arg(int(seconds) / 60).arg(int(seconds) % 60, 2, 10, QLatin1Char('0'));
            // A zero width, as in a sound file, leaves the resolution out.
            if (SUCCEEDED(info->GetVideoSize(&width, &height)) && width > 0)
                parts << QStringLiteral("Resolution: %1 x %2").arg(width).arg(height);
        } else {
            parts << QStringLiteral("Unknown format");
        }
        return parts.join(QLatin1Char('\t'));
    };
    for (const QString& argument : arguments) {
        // An argument that is not a folder is listed as given, without checking its kind. Inside a
        // folder, only files classified as media are listed.
        if (!IsFolder(argument)) {
            items->append({ text(argument), argument });
            continue;
        }
        const QString folder = QDir::cleanPath(argument);
        for (const QString& file : ListFolderFiles(folder))
            if (ClassifyFile(file, video, audio) != kNotMediaFile)
                items->append({ text(file), file });
    }
    return true;
}

bool CSourceDevice::CreateTasks(QList<CTranscodeTask*>* tasks, CTargetDevice* target, const QStringList* paths)
{
    QStringList video, audio;
    FillExtensionLists(video, audio);
    // A refused target gives false before the page is read, so its marks stay as they are.
    if (!target->AcceptsSource(this))
        return false;
    QStringList items;
    if (paths) {
        items = *paths;
    } else if (m_page) {
        m_page->GetTransferFiles(&items);
        // The marks are cleared once read, even when some items are skipped below.
        m_page->UncheckAll();
    }
    for (const QString& item : items) {
        const MediaFileKind kind = ClassifyFile(item, video, audio);
        if (kind == kNotMediaFile) {
            ShowError(CStringTable::ReplaceAppName(CStringTable::Format(IDS_FORMAT_NOT_SUPPORTED, item)), true);
            // An unsupported item is reported and skipped. The result stays true even when no task
            // is made.
            continue;
        }
        // Only the last extension is dropped: "clip.part1.mp4" gives the title "clip.part1".
        const QString title = QFileInfo(item).completeBaseName();
        tasks->append(new CTranscodeTask(this, target, title, item, kind == kAudioFile));
    }
    return true;
}

bool CSourceDevice::SetCommandLineSearch(const QString&, QString* error)
{
    *error = QStringLiteral("\"%1\" does not search: -search goes with a source that does, like -source=\"YouTube\"").arg(GetName());
    // Always false; a source that searches overrides this.
    return false;
}

} // namespace vidlume

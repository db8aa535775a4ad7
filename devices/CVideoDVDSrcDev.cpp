#include "CVideoDVDSrcDev.h"

#include "conversion/CTranscodeTask.h"
#include "devices/CTargetDevice.h"
#include "devices/DeviceGraph.h"
#include "devices/DvdInfoFile.h"
#include "devices/IDevicePage.h"
#include "platform/drives/CDriveTable.h"
#include "platform/errors/ErrorReporting.h"
#include "platform/files/FileNames.h"
#include "res/CStringTable.h"

#include <QFile>
#include <QFileInfo>

namespace vidlume {

namespace {
    constexpr unsigned IDS_VIDEO_DVD = 198, IDS_NO_DISC = 221, IDS_TITLE_ROW = 239, IDS_TASK_TITLE = 242;
    constexpr int kDevicePicture = 353;

    // A drive whose medium is there: a mounted disc, or a folder or image that exists.
    bool HasDisc(const Drive& drive)
    {
        return !drive.root.isEmpty() && QFileInfo::exists(drive.root);
    }

    QString DriveEntry(const Drive& drive)
    {
        return HasDisc(drive) ? QStringLiteral("%1: (%2)").arg(drive.letter, drive.label)
                              : CStringTable::Format(IDS_NO_DISC, drive.letter.toLatin1());
    }

    // The bytes of VIDEO_TS/VTS_nn_0.IFO; false when the title set has none.
    bool LoadInfoFile(const QString& videoTsPath, int titleSet, QByteArray* bytes)
    {
        QFile file(videoTsPath + QStringLiteral("/VTS_%1_0.IFO").arg(titleSet, 2, 10, QLatin1Char('0')));
        if (!file.open(QIODevice::ReadOnly))
            return false;
        *bytes = file.readAll();
        return true;
    }
} // namespace

CVideoDVDSrcDev::CVideoDVDSrcDev(IDeviceDocument* document) : CSourceDevice(document)
{
    SetIdentity(IDS_VIDEO_DVD, DEVICE_VideoDVD, kSourceDevice, kDevicePicture);
    m_page = CreateDevicePage(this);
    RefreshDrives();
    m_selectedDrive = 0;
}

CVideoDVDSrcDev::~CVideoDVDSrcDev() = default;

void CVideoDVDSrcDev::RefreshDrives()
{
    m_driveList.clear();
    m_driveLetters.clear();
    QList<Drive> drives = CDriveTable::Current();
    std::sort(drives.begin(), drives.end(), [](const Drive& a, const Drive& b) { return a.letter < b.letter; });
    for (const Drive& drive : drives) {
        if (drive.type != DriveType::Optical || drive.letter < QLatin1Char('D') || drive.letter > QLatin1Char('Z'))
            continue;
        m_driveList << DriveEntry(drive);
        m_driveLetters << drive.letter;
    }
}

QString CVideoDVDSrcDev::GetSelectedDrive() const
{
    return m_selectedDrive >= 0 && m_selectedDrive < m_driveList.size() ? m_driveList[m_selectedDrive].left(2) : QString();
}

QString CVideoDVDSrcDev::GetSelectedLabel() const
{
    if (m_selectedDrive < 0 || m_selectedDrive >= m_driveLetters.size())
        return {};
    const std::optional<Drive> drive = CDriveTable::FindByLetter(m_driveLetters[m_selectedDrive]);
    return drive && HasDisc(*drive) ? drive->label : QString();
}

bool CVideoDVDSrcDev::GetSelectedVideoTsPath(QString* videoTsPath) const
{
    if (m_selectedDrive < 0 || m_selectedDrive >= m_driveList.size())
        return false;
    const std::optional<Drive> drive = CDriveTable::FindByLetter(m_driveLetters[m_selectedDrive]);
    *videoTsPath = drive && HasDisc(*drive) ? drive->root + QStringLiteral("/VIDEO_TS") : QString();
    return true;
}

bool CVideoDVDSrcDev::ReadDisc()
{
    QString videoTsPath;
    if (!GetSelectedVideoTsPath(&videoTsPath))
        return false;
    SetDiscContents(ReadDiscContents(videoTsPath));
    return true;
}

CDvdDiscContents CVideoDVDSrcDev::ReadDiscContents(const QString& videoTsPath)
{
    CDvdDiscContents disc;
    disc.videoTsPath = videoTsPath;
    if (videoTsPath.isEmpty())
        return disc;
    for (int n = 1; n <= 99; ++n) {
        const QString infoName = QStringLiteral("VTS_%1_0.IFO").arg(n, 2, 10, QLatin1Char('0'));
        QByteArray bytes;
        if (!LoadInfoFile(videoTsPath, n, &bytes))
            break;
        auto titleSet = std::make_unique<CTitleSetInfo>(videoTsPath + QLatin1Char('/') + infoName);
        DvdTitleSet read;
        // A damaged information file loses its own titles only; the sets before and after it
        // are still listed.
        if (ReadDvdTitleSet(bytes, &read))
            MakeDvdTitles(read, titleSet.get(), &disc.titles);
        for (const QString& problem : read.problems)
            disc.problems << QStringLiteral("%1: %2").arg(infoName, problem);
        disc.titleSets.push_back(std::move(titleSet));
    }
    return disc;
}

void CVideoDVDSrcDev::SetDiscContents(CDvdDiscContents contents)
{
    // Titles first: each refers to a title set.
    m_titles = std::move(contents.titles);
    m_titleSets = std::move(contents.titleSets);
    m_videoTsPath = contents.videoTsPath;
    m_readProblems = contents.problems;
}

QString CVideoDVDSrcDev::DescribeTitle(const CTitleInfo& title, int index)
{
    const QString audio = title.m_titleSet ? title.m_titleSet->GetAudioName(title.m_audioStream) : QString();
    const QString subtitles = title.m_titleSet ? title.m_titleSet->GetSubtitleName(title.m_subtitleStream) : QString();
    return CStringTable::Format(IDS_TITLE_ROW, index + 1, title.m_duration / 60, title.m_duration % 60, audio, subtitles);
}

HRESULT CVideoDVDSrcDev::AddVideoSource(ITranscodeTarget*, CTranscodeTask* task)
{
    const CTitleInfo title(task->GetSourcePath());
    IGraphBuilder* graph = task->GetGraph();
    IPin* videoIn = task->GetVideoInputPin();
    IPin* audioIn = task->AudioInputPin();
    if (!graph || !videoIn || !audioIn)
        return E_FAIL;
    ComPtr<IPin> video, audio;
    HRESULT hr = BuildTitleGraph(graph, title, &video, &audio, task);
    if (FAILED(hr))
        return hr;
    if (FAILED(hr = graph->Connect(audio.Get(), audioIn)))
        return hr;
    return graph->Connect(video.Get(), videoIn);
}

HRESULT CVideoDVDSrcDev::FinishGraph(ITranscodeTarget*, CTranscodeTask* task)
{
    const CTitleInfo title(task->GetSourcePath());
    IGraphBuilder* graph = task->GetGraph();
    if (!graph)
        return E_FAIL;
    if (title.m_stopPosition != -1) {
        ComPtr<IMediaControl> control;
        ComPtr<IMediaSeeking> seeking;
        ComPtr<IGraphBuilder> held(graph);
        if (SUCCEEDED(held.As(&control)) && SUCCEEDED(held.As(&seeking))) {
            control->Pause();
            REFERENCE_TIME start = title.m_startPosition, stop = title.m_stopPosition;
            seeking->SetPositions(&start, AM_SEEKING_AbsolutePositioning, &stop, AM_SEEKING_AbsolutePositioning);
        }
    }
    return S_OK;
}

double CVideoDVDSrcDev::GetSelectedDuration()
{
    QList<int> rows;
    if (m_page)
        m_page->GetCheckedItems(&rows, true);
    double total = 0;
    for (int row : rows)
        if (const CTitleInfo* title = GetTitle(row))
            total += title->m_duration;
    return total;
}

bool CVideoDVDSrcDev::CreateTasks(QList<CTranscodeTask*>* tasks, CTargetDevice* target, const QStringList* paths)
{
    if (!target->AcceptsSource(this))
        return false;
    QList<int> rows;
    if (paths) {
        // From the command line: the locators of titles of the disc read last.
        for (const QString& locator : *paths)
            for (int index = 0; index < GetTitleCount(); ++index)
                if (GetTitle(index)->GetLocator() == locator) {
                    rows << index;
                    break;
                }
    } else if (m_page) {
        m_page->GetCheckedItems(&rows, true);
        m_page->UncheckAll();
    }
    const QString label = GetSelectedLabel();
    for (int index : rows) {
        const CTitleInfo* title = GetTitle(index);
        if (!title)
            continue;
        tasks->append(new CTranscodeTask(this, target, CStringTable::Format(IDS_TASK_TITLE, label, index + 1), title->GetLocator(), false));
    }
    return true;
}

bool CVideoDVDSrcDev::GetCommandLineItems(const QString& drive, const QStringList& arguments, bool describe, QList<CSourceItem>* items, QString* error)
{
    if (!arguments.isEmpty()) {
        *error = QStringLiteral("\"%1\" takes no file names; name its drive with -drive=E:").arg(GetName());
        return false;
    }
    RefreshDrives();
    if (m_driveList.isEmpty()) {
        *error = QStringLiteral("there is no optical drive");
        return false;
    }
    int index = 0;
    if (!drive.isEmpty()) {
        index = m_driveLetters.indexOf(drive.at(0).toUpper());
        if (drive.size() > 2 || (drive.size() == 2 && drive[1] != QLatin1Char(':')) || index < 0) {
            *error = QStringLiteral("\"%1\" is no optical drive; the drives are:\n  %2").arg(drive, m_driveList.join(QStringLiteral("\n  ")));
            return false;
        }
    }
    m_selectedDrive = index;
    ReadDisc();
    for (const QString& problem : m_readProblems)
        ShowError(problem, false);
    if (m_titles.empty()) {
        *error = QStringLiteral("the disc in %1 holds no video titles").arg(m_driveList[index]);
        return false;
    }
    for (int i = 0; i < GetTitleCount(); ++i)
        items->append({ describe ? DescribeTitle(*GetTitle(i), i) : QString(), GetTitle(i)->GetLocator() });
    return true;
}

HRESULT CVideoDVDSrcDev::BuildTitleGraph(IGraphBuilder* graph, const CTitleInfo& title, ComPtr<IPin>* videoOut, ComPtr<IPin>* audioOut, CTranscodeTask* task)
{
    return E_FAIL; // the DVD components come next
}

} // namespace vidlume

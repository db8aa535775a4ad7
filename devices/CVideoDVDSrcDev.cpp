/*
 * Lists the optical drives of the drive table, reads the title sets and titles of the disc in the
 * selected drive, and builds the DVD part of a conversion graph for each chosen title. The drive
 * list and m_driveLetters are filled together, so one index selects both an entry and its letter,
 * and m_selectedLetter keeps the choice across refreshes. A disc is read in two steps:
 * GetSelectedVideoTsPath, then ReadDiscContents. SetDiscContents takes the result over unless it
 * matches the disc already held. Tasks carry a title locator, from which AddVideoSource and
 * FinishGraph rebuild the title; they wire source, demultiplexer and decoders, then trim or seek
 * to the title's start and stop.
 */
#include "CVideoDVDSrcDev.h"

#include "components/codecs/CStartTrimmer.h"
#include "components/sources/CLavfDemultiplexer.h"
#include "conversion/CTranscodeTask.h"
#include "conversion/GraphSteps.h"
#include "devices/CTargetDevice.h"
#include "devices/DeviceGraph.h"
#include "devices/DvdInfoFile.h"
#include "devices/IDevicePage.h"
#include "platform/disc/CDvdVolume.h"
#include "platform/disc/IDvdTitleRanges.h"
#include "platform/drives/CDriveTable.h"
#include "platform/errors/ErrorReporting.h"
#include "platform/files/FileNames.h"
#include "res/CStringTable.h"

#include <QFile>
#include <QFileInfo>

namespace vidlume {

namespace {
    // String table identifiers, by their use below: the device's name, the entry of an empty
    // drive, a title's row and a task's name.
    constexpr unsigned IDS_VIDEO_DVD = 198, IDS_NO_DISC = 221, IDS_TITLE_ROW = 239, IDS_TASK_TITLE = 242;
    constexpr int kDevicePicture = 353;

    // A folder's name, a disc's label; an image's own volume identifier.
    QString DiscLabel(const Drive& drive, const QString& root)
    {
        // Only a regular file, an image, is opened to read its own label; a folder or anything
        // else keeps the drive table's label.
        if (!QFileInfo(root).isFile())
            return drive.label;
        QString error;
        const std::unique_ptr<CDvdVolume> volume = CDvdVolume::Open(root + QStringLiteral("/VIDEO_TS"), &error);
        // When the image cannot be opened, the drive table's label is used instead and the error
        // text is dropped.
        return volume ? volume->GetLabel() : drive.label;
    }

    QString DriveEntry(const Drive& drive)
    {
        const QString root = CVideoDVDSrcDev::DiscRoot(drive);
        // Example: drive E with a root and the label MOVIE gives "E: (MOVIE)"; without a root, the
        // no-disc string is formatted with the letter E.
        return !root.isEmpty() ? QStringLiteral("%1: (%2)").arg(drive.letter, DiscLabel(drive, root))
                               : CStringTable::Format(IDS_NO_DISC, drive.letter.toLatin1());
    }

    // Same place, same volume, same title sets and titles.
    bool SameDisc(const CDvdDiscContents& a, const QString& videoTsPath, const QString& volumeId,
        const std::vector<std::unique_ptr<CTitleSetInfo>>& titleSets, const std::vector<std::unique_ptr<CTitleInfo>>& titles)
    {
        // Sizes are compared first, so the loops below can index both sides with the same i.
        if (a.videoTsPath != videoTsPath || a.volumeId != volumeId || a.titleSets.size() != titleSets.size() || a.titles.size() != titles.size())
            return false;
        for (size_t i = 0; i < titleSets.size(); ++i) {
            const CTitleSetInfo &x = *a.titleSets[i], &y = *titleSets[i];
            // Only paths, streams, sector ranges and durations count. Per-title choices such as
            // the chosen sound or positions are not compared, so the user's settings survive a
            // re-read of the same disc.
            if (x.m_infoFilePath != y.m_infoFilePath || x.m_audioStreams != y.m_audioStreams || x.m_subtitles != y.m_subtitles)
                return false;
        }
        for (size_t i = 0; i < titles.size(); ++i) {
            const CTitleInfo &x = *a.titles[i], &y = *titles[i];
            if (x.m_vobPattern != y.m_vobPattern || x.m_sectorRanges != y.m_sectorRanges || x.m_duration != y.m_duration)
                return false;
        }
        return true;
    }

    // The first output pin whose identifier begins with the text ("Video" finds "Video 0xE0").
    HRESULT FindOutputPinById(IBaseFilter* filter, const std::string& prefix, ComPtr<IPin>* pin)
    {
        // Pins are tried in the order PinsOf gives, and a pin whose identifier cannot be read is
        // skipped. compare(0, n, prefix) == 0 holds only when the identifier starts with the whole
        // prefix, so a shorter identifier never matches.
        for (ComPtr<IPin>& candidate : PinsOf(filter, PINDIR_OUTPUT)) {
            std::string id;
            if (SUCCEEDED(candidate->QueryId(&id)) && id.compare(0, prefix.size(), prefix) == 0) {
                *pin = std::move(candidate);
                return S_OK;
            }
        }
        // When no pin matches, *pin is left as it was.
        return E_FAIL;
    }

    // Puts a start trimmer after the pin and hands back the trimmer's output.
    HRESULT AddStartTrimmer(IGraphBuilder* graph, REFERENCE_TIME start, ComPtr<IPin>* pin)
    {
        ComPtr<IBaseFilter> trimmer;
        ComPtr<IStartTrimmer> setting;
        // The start is set before the trimmer joins the graph and is connected.
        HRESULT hr = CreateFilter(CLSID_StartTrimmer, &trimmer);
        if (FAILED(hr))
            return hr;
        // When the interface query fails, hr still holds CreateFilter's success, so E_NOINTERFACE
        // is returned instead.
        if (FAILED(trimmer.As(&setting)) || FAILED(hr = setting->SetStart(start)))
            return FAILED(hr) ? hr : E_NOINTERFACE;
        ComPtr<IPin> in, out;
        // On any failure, *pin still names the earlier output.
        if (FAILED(hr = graph->AddFilter(trimmer.Get(), "")) || FAILED(hr = FindPinById(trimmer.Get(), "In", &in))
            || FAILED(hr = graph->ConnectDirect(pin->Get(), in.Get(), nullptr)) || FAILED(hr = FindPinById(trimmer.Get(), "Out", &out)))
            return hr;
        *pin = std::move(out);
        return S_OK;
    }

    HRESULT AddNewFilter(IGraphBuilder* graph, const CLSID& clsid, ComPtr<IBaseFilter>* filter)
    {
        HRESULT hr = CreateFilter(clsid, filter);
        // The created filter is handed back even when adding it to the graph fails.
        return FAILED(hr) ? hr : graph->AddFilter(filter->Get(), "");
    }
} // namespace

CVideoDVDSrcDev::CVideoDVDSrcDev(IDeviceDocument* document) : CSourceDevice(document)
{
    SetIdentity(IDS_VIDEO_DVD, DEVICE_VideoDVD, kSourceDevice, kDevicePicture);
    m_page = CreateDevicePage(this);
    RefreshDrives();
    // Starts on the first drive. With no optical drive, index 0 names nothing and the selected
    // letter becomes null.
    SetSelectedDriveIndex(0);
}

CVideoDVDSrcDev::~CVideoDVDSrcDev() = default;

void CVideoDVDSrcDev::RefreshDrives()
{
    // Both lists are rebuilt together, so entry i and letter i always describe the same drive.
    m_driveList.clear();
    m_driveLetters.clear();
    for (const Drive& drive : CDriveTable::OpticalDrives()) {
        m_driveList << DriveEntry(drive);
        m_driveLetters << drive.letter;
    }
    // Example: E and F are listed and F is selected. After F is removed, indexOf gives -1, so the
    // first drive, E, is selected.
    const int index = m_driveLetters.indexOf(m_selectedLetter);
    SetSelectedDriveIndex(index >= 0 ? index : 0);
}

void CVideoDVDSrcDev::SetSelectedDriveIndex(int index)
{
    m_selectedDrive = index;
    // An index outside the list leaves a null letter, which matches no drive on the next refresh.
    m_selectedLetter = index >= 0 && index < m_driveLetters.size() ? m_driveLetters[index] : QChar();
}

QString CVideoDVDSrcDev::DiscRoot(const Drive& drive)
{
    // A mount point counts only while it exists, so an unmounted or removed disc yields empty.
    if (!drive.root.isEmpty())
        return QFileInfo::exists(drive.root) ? drive.root : QString();
    // Not mounted (a desktop that does not mount optical discs): the video DVD reader reads the
    // device node itself. A disc with a file system has a label in the system's table even when
    // nobody mounted it; an empty drive has none.
    if (drive.type == DriveType::Optical && !drive.device.isEmpty() && !drive.label.isEmpty() && QFileInfo::exists(drive.device))
        return drive.device;
    return {};
}

QString CVideoDVDSrcDev::GetSelectedDrive() const
{
    // The first two characters of an entry such as "E: (MOVIE)": the letter and its colon.
    return m_selectedDrive >= 0 && m_selectedDrive < m_driveList.size() ? m_driveList[m_selectedDrive].left(2) : QString();
}

QString CVideoDVDSrcDev::GetSelectedLabel() const
{
    if (m_selectedDrive < 0 || m_selectedDrive >= m_driveLetters.size())
        return {};
    // The drive is looked up again by letter in the drive table rather than taken from the list's
    // text.
    const std::optional<Drive> drive = CDriveTable::FindByLetter(m_driveLetters[m_selectedDrive]);
    const QString root = drive ? DiscRoot(*drive) : QString();
    return !root.isEmpty() ? DiscLabel(*drive, root) : QString();
}

bool CVideoDVDSrcDev::GetSelectedVideoTsPath(QString* videoTsPath) const
{
    // False only for an index outside the list. A drive without a disc still returns true with an
    // empty path, which ReadDiscContents turns into an empty reading.
    if (m_selectedDrive < 0 || m_selectedDrive >= m_driveList.size())
        return false;
    const std::optional<Drive> drive = CDriveTable::FindByLetter(m_driveLetters[m_selectedDrive]);
    const QString root = drive ? DiscRoot(*drive) : QString();
    *videoTsPath = !root.isEmpty() ? root + QStringLiteral("/VIDEO_TS") : QString();
    return true;
}

bool CVideoDVDSrcDev::ReadDisc()
{
    QString videoTsPath;
    if (!GetSelectedVideoTsPath(&videoTsPath))
        return false;
    // Whether SetDiscContents found the same disc is not passed on; only a valid index makes this
    // true.
    SetDiscContents(ReadDiscContents(videoTsPath));
    return true;
}

CDvdDiscContents CVideoDVDSrcDev::ReadDiscContents(const QString& videoTsPath)
{
    CDvdDiscContents disc;
    disc.videoTsPath = videoTsPath;
    // With no disc, the reading is empty with no problems; SetDiscContents takes it over as a disc
    // without titles unless the empty path was already held.
    if (videoTsPath.isEmpty())
        return disc;
    // A folder, a mounted disc or an image: the volume's own reader finds the files.
    QString error;
    const std::unique_ptr<CDvdVolume> volume = CDvdVolume::Open(videoTsPath, &error);
    if (!volume) {
        // The volume's error text becomes the only problem, and no title sets are listed.
        disc.problems << error;
        return disc;
    }
    disc.volumeId = volume->GetLabel();
    // Title sets are numbered from 1 to 99. The first number whose information file cannot be read
    // ends the list, so sets after a gap are not read.
    for (int n = 1; n <= 99; ++n) {
        // Example: n = 3 gives "VTS_03_0.IFO".
        const QString infoName = QStringLiteral("VTS_%1_0.IFO").arg(n, 2, 10, QLatin1Char('0'));
        QByteArray bytes;
        if (!volume->ReadInfoFile(n, &bytes))
            break;
        auto titleSet = std::make_unique<CTitleSetInfo>(videoTsPath + QLatin1Char('/') + infoName);
        DvdTitleSet read;
        // A damaged information file loses its own titles only; the sets before and after it
        // are still listed.
        if (ReadDvdTitleSet(bytes, &read))
            MakeDvdTitles(read, titleSet.get(), &disc.titles);
        // Problems are recorded even when reading succeeded, each prefixed with the file's name,
        // as in "VTS_02_0.IFO: ...".
        for (const QString& problem : read.problems)
            disc.problems << QStringLiteral("%1: %2").arg(infoName, problem);
        // The set is kept even when its titles were lost, so entry i of titleSets is always set
        // number i + 1.
        disc.titleSets.push_back(std::move(titleSet));
    }
    return disc;
}

bool CVideoDVDSrcDev::SetDiscContents(CDvdDiscContents contents)
{
    // Problems are replaced on every call, even for the same disc, so they always describe the
    // latest reading.
    m_readProblems = contents.problems;
    // On the same disc, contents is discarded and the titles keep the user's choices.
    if (SameDisc(contents, m_videoTsPath, m_volumeId, m_titleSets, m_titles))
        return true;
    // Titles first: each refers to a title set.
    m_titles = std::move(contents.titles);
    // Assigning the titles first releases the old titles while the old title sets they refer to
    // still exist.
    m_titleSets = std::move(contents.titleSets);
    m_videoTsPath = contents.videoTsPath;
    m_volumeId = contents.volumeId;
    return false;
}

bool CVideoDVDSrcDev::HasValidStartAndStop(const CTitleInfo& title)
{
    // A stop of -1 means no stop and is always valid. Otherwise the stop must exceed the start,
    // with an unset start (-1) counted as 0: start -1 with stop 0 fails, while start 10 with stop
    // 11 passes.
    return title.m_stopPosition == -1 || title.m_stopPosition > std::max<int64_t>(title.m_startPosition, 0);
}

QString CVideoDVDSrcDev::FormatPosition(int64_t position)
{
    if (position < 0)
        return QStringLiteral("-");
    // Positions are in 100 ns units, so 1,000,000 of them make a tenth of a second; any remainder
    // is truncated. Example: 905,000,000 gives 905 tenths, 90 seconds, "1:30.5".
    const int64_t tenths = position / 1'000'000;
    const int64_t seconds = tenths / 10;
    return QStringLiteral("%1:%2.%3").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0')).arg(tenths % 10);
}

QString CVideoDVDSrcDev::DescribeTitle(const CTitleInfo& title, int index)
{
    // A title without a title set shows empty sound and subtitle names.
    const QString audio = title.m_titleSet ? title.m_titleSet->GetAudioName(title.m_audioStream) : QString();
    const QString subtitles = title.m_titleSet ? title.m_titleSet->GetSubtitleName(title.m_subtitleStream) : QString();
    // With neither position set, the row shows the whole title, and m_duration is read as seconds.
    if (title.m_startPosition == -1 && title.m_stopPosition == -1)
        return CStringTable::Format(IDS_TITLE_ROW, index + 1, title.m_duration / 60, title.m_duration % 60, audio, subtitles);
    // A part of the title: its length, and where it starts and stops.
    const int64_t from = std::max<int64_t>(title.m_startPosition, 0);
    // An unset stop means the title's end: its duration in seconds times 10,000,000, converted to
    // 100 ns units.
    const int64_t to = title.m_stopPosition != -1 ? title.m_stopPosition : int64_t(title.m_duration) * 10'000'000;
    // Example: start 300,000,000 (30 s), no stop, duration 120 s. Then to is 1,200,000,000 and the
    // length is 90 s, shown as 1 min 30 s. A negative difference is clamped to 0.
    const int seconds = int(std::max<int64_t>(to - from, 0) / 10'000'000);
    QStringList lines = CStringTable::Format(IDS_TITLE_ROW, index + 1, seconds / 60, seconds % 60, audio, subtitles).split(QLatin1Char('\n'));
    // The range is appended only when the formatted row has a second line, for example " (0:30.0 -
    // end)".
    if (lines.size() > 1)
        lines[1] += QStringLiteral(" (%1 - %2)").arg(FormatPosition(from), title.m_stopPosition != -1 ? FormatPosition(to) : QStringLiteral("end"));
    return lines.join(QLatin1Char('\n'));
}

HRESULT CVideoDVDSrcDev::AddVideoSource(ITranscodeTarget*, CTranscodeTask* task)
{
    // The task's source path is the title's locator. The title, with its sound, subtitles and
    // positions, is rebuilt from it.
    const CTitleInfo title(task->GetSourcePath());
    IGraphBuilder* graph = task->GetGraph();
    IPin* videoIn = task->GetVideoInputPin();
    IPin* audioIn = task->AudioInputPin();
    if (!graph || !videoIn || !audioIn)
        return E_FAIL;
    // A stop at or before the start leaves nothing to convert; the whole title (or its end) in
    // its place would be a file the user never asked for.
    if (!HasValidStartAndStop(title)) {
        task->SetErrorText(QStringLiteral("The title's stop (%1) is not after its start (%2).")
                               .arg(FormatPosition(title.m_stopPosition), FormatPosition(title.m_startPosition)));
        return E_INVALIDARG;
    }
    ComPtr<IPin> video, audio;
    // BuildTitleGraph sets the task's duration to the whole title; it is narrowed below once the
    // positions are known.
    HRESULT hr = BuildTitleGraph(graph, title, &video, &audio, task);
    if (FAILED(hr))
        return hr;
    // From a start position on, the output begins at the start: the title's streams come from
    // the key frame before it, with the title's own times.
    if (title.m_startPosition > 0) {
        // Video and audio each get their own trimmer. Each pin then names its trimmer's output, so
        // the connections below pass through the trimmers.
        for (ComPtr<IPin>* pin : { &video, &audio })
            if (FAILED(hr = AddStartTrimmer(graph, title.m_startPosition, pin)))
                return hr;
    }
    // Example: start 30 s, no stop, duration 120 s gives 90 s. When to is not after from, the
    // whole-title duration set by BuildTitleGraph stays.
    const REFERENCE_TIME from = std::max<REFERENCE_TIME>(title.m_startPosition, 0);
    const REFERENCE_TIME to = title.m_stopPosition != -1 ? title.m_stopPosition : REFERENCE_TIME(title.m_duration) * 10'000'000;
    if (to > from)
        task->SetDuration(to - from);
    // Audio is connected to the target before video, and the first failure is returned.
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
    // Only a title with a stop is seeked here; a start alone is handled by the trimmers of
    // AddVideoSource.
    if (title.m_stopPosition != -1) {
        ComPtr<IMediaControl> control;
        ComPtr<IMediaSeeking> seeking;
        ComPtr<IGraphBuilder> held(graph);
        // Both interfaces are needed. Without either, no positions are set, and the result is S_OK
        // regardless.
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
    // A target that refuses this source gets no tasks, and the result is false.
    if (!target->AcceptsSource(this))
        return false;
    // Each task: its place in the list (for its name) and its locator.
    QList<std::pair<int, QString>> items;
    if (paths) {
        // Locators, as the command line gives them: each names a title of the disc read last by
        // its files and sectors, whatever sound, subtitles or positions it asks for.
        for (const QString& locator : *paths) {
            const CTitleInfo asked(locator);
            int found = -1;
            // The first title with the same VOB pattern and sector ranges wins. With no titles
            // read, every locator goes unmatched.
            for (int index = 0; index < GetTitleCount() && found < 0; ++index)
                if (GetTitle(index)->m_vobPattern == asked.m_vobPattern && GetTitle(index)->m_sectorRanges == asked.m_sectorRanges)
                    found = index;
            // The given locator is kept, so its sound, subtitles and positions reach the task even
            // though matching ignores them.
            if (found >= 0)
                items.append({ found, locator });
            else
                ShowError(QStringLiteral("No title of the disc read last is %1; it was not transferred.").arg(asked.m_vobPattern), false);
        }
    } else if (m_page) {
        QList<int> rows;
        m_page->GetCheckedItems(&rows, true);
        // Checked rows are cleared once read, so a second call makes no duplicate tasks unless
        // rows are checked again.
        m_page->UncheckAll();
        for (int row : rows)
            if (const CTitleInfo* title = GetTitle(row))
                items.append({ row, title->GetLocator() });
    }
    // The label is read once for all tasks; it is empty when no disc can be read.
    const QString label = GetSelectedLabel();
    for (const auto& [index, locator] : items) {
        // "Disc - Title 2" names the file and is its title tag; the disc is its album.
        const QString name = CStringTable::Format(IDS_TASK_TITLE, label, index + 1);
        auto* task = new CTranscodeTask(this, target, name, locator, false);
        CMediaTags tags;
        tags.Set("title", name.toStdString());
        tags.Set("album", label.toStdString());
        tags.Set("track", std::to_string(index + 1));
        task->SetTags(tags);
        tasks->append(task);
    }
    return true;
}

bool CVideoDVDSrcDev::GetCommandLineItems(const QString& drive, const QStringList& arguments, bool describe, QList<CSourceItem>* items, QString* error)
{
    // Any file-name argument is refused; a drive can be chosen only through the drive parameter.
    if (!arguments.isEmpty()) {
        *error = QStringLiteral("\"%1\" takes no file names; name its drive with -drive=E:").arg(GetName());
        return false;
    }
    // The drive list is rebuilt, so the checks and the error text see the drives present now.
    RefreshDrives();
    if (m_driveList.isEmpty()) {
        *error = QStringLiteral("there is no optical drive");
        return false;
    }
    int index = 0;
    if (!drive.isEmpty()) {
        // Only the first character, upper-cased, picks the drive: "e", "E" and "e:" all select E.
        // The check below refuses anything longer than two characters, a second character other
        // than a colon, and unknown letters.
        index = m_driveLetters.indexOf(drive.at(0).toUpper());
        if (drive.size() > 2 || (drive.size() == 2 && drive[1] != QLatin1Char(':')) || index < 0) {
            *error = QStringLiteral("\"%1\" is no optical drive; the drives are:\n  %2").arg(drive, m_driveList.join(QStringLiteral("\n  ")));
            return false;
        }
    }
    m_selectedDrive = index;
    ReadDisc();
    // Read problems are shown as warnings, and titles that could be read are still listed.
    for (const QString& problem : m_readProblems)
        ShowError(problem, false);
    // An empty title list fails, including a disc that could not be read at all; its problems were
    // shown just above.
    if (m_titles.empty()) {
        *error = QStringLiteral("the disc in %1 holds no video titles").arg(m_driveList[index]);
        return false;
    }
    // Each item holds the described row (tabs turned into spaces) when describe is set, otherwise
    // empty text, together with the title's locator, which CreateTasks matches later.
    for (int i = 0; i < GetTitleCount(); ++i)
        // "Duration: 0:04" on a line, where the list has the label and the value in columns.
        items->append({ describe ? DescribeTitle(*GetTitle(i), i).replace(QLatin1Char('\t'), QLatin1Char(' ')) : QString(), GetTitle(i)->GetLocator() });
    return true;
}

HRESULT CVideoDVDSrcDev::BuildTitleGraph(IGraphBuilder* graph, const CTitleInfo& title, ComPtr<IPin>* videoOut, ComPtr<IPin>* audioOut, CTranscodeTask* task)
{
    // The source, loaded with the title set's VOB files and given the title's sectors.
    ComPtr<IBaseFilter> source;
    // Filters are created and added in this order: source, demultiplexer, then both decoders;
    // connections follow. The first failing result is returned at once.
    HRESULT hr = CreateFilter(CLSID_DVDTitleSource, &source);
    if (FAILED(hr))
        return hr;
    ComPtr<IFileSourceFilter> load;
    ComPtr<IDvdTitleRanges> ranges;
    if (FAILED(source.As(&load)) || FAILED(source.As(&ranges)))
        return E_NOINTERFACE;
    // The source gets the VOB pattern as file-name bytes, then each sector range in the title's
    // order.
    if (FAILED(hr = load->Load(FileNameBytes(title.GetVobPattern()), nullptr)))
        return hr;
    for (const CSectorRange& range : title.m_sectorRanges)
        if (FAILED(hr = ranges->AddRange(range.m_firstSector, range.m_lastSector)))
            return hr;
    if (FAILED(hr = graph->AddFilter(source.Get(), "")))
        return hr;

    // The demultiplexer, told that a DVD title's program stream comes.
    ComPtr<IBaseFilter> demux, ac3, mpeg2;
    if (FAILED(hr = CreateFilter(CLSID_Demultiplexer2, &demux)))
        return hr;
    // The demultiplexer's options are set before it joins the graph.
    if (FAILED(hr = ConfigureModule(demux.Get(), false,
                   { { DEMUX_ProgramStream, VARIANT::I4(1) }, { DEMUX_ProbeSize, VARIANT::I4(0x01000000) }, { DEMUX_SeekByIndex, VARIANT::I4(0) },
                       { DEMUX_KeepTimestamps, VARIANT::I4(0) }, { DEMUX_GenerateTimes, VARIANT::I4(1) }, { DEMUX_DropCorrupt, VARIANT::I4(1) } })))
        return hr;
    if (FAILED(hr = graph->AddFilter(demux.Get(), "")))
        return hr;
    // Both decoders are added up front. The AC-3 decoder stays unconnected when the chosen sound
    // is not AC-3.
    if (FAILED(hr = AddNewFilter(graph, CLSID_AC3Decoder, &ac3)) || FAILED(hr = AddNewFilter(graph, CLSID_MPEG2Decoder, &mpeg2)))
        return hr;

    ComPtr<IPin> output, input;
    // The demultiplexer's output pins are looked up only after its input is connected to the
    // source.
    if (FAILED(hr = FindPinById(source.Get(), "Output", &output)) || FAILED(hr = FindPinById(demux.Get(), "Input", &input))
        || FAILED(hr = graph->ConnectDirect(output.Get(), input.Get(), nullptr)))
        return hr;
    // The task's progress counts against the length the disc gives.
    if (task) {
        FindStreamSeeking(output.Get(), task);
        task->SetDuration(REFERENCE_TIME(title.m_duration) * 10'000'000);
    }

    ComPtr<IPin> video, videoIn;
    if (FAILED(hr = FindOutputPinById(demux.Get(), "Video", &video)) || FAILED(hr = FindPinById(mpeg2.Get(), "In", &videoIn))
        || FAILED(hr = graph->ConnectDirect(video.Get(), videoIn.Get(), nullptr)))
        return hr;

    // The chosen sound: AC-3 through its decoder, other kinds as the disc has them.
    ComPtr<IPin> audio;
    // The chosen sound's pin is found through title.m_audioStream. Without it the whole build
    // fails, unlike a missing subtitle pin.
    if (FAILED(hr = FindPin(demux.Get(), PINDIR_OUTPUT, MEDIATYPE_Audio, GUID_NULL, title.m_audioStream, &audio)))
        return hr;
    // Only S_OK counts as accepted; any other result leaves the sound as the disc has it.
    if (PinAcceptsType(audio.Get(), MEDIATYPE_Audio, MEDIASUBTYPE_DOLBY_AC3) == S_OK) {
        ComPtr<IPin> ac3In, ac3Out;
        if (FAILED(hr = FindPinById(ac3.Get(), "In", &ac3In)) || FAILED(hr = graph->ConnectDirect(audio.Get(), ac3In.Get(), nullptr))
            || FAILED(hr = FindPinById(ac3.Get(), "Out", &ac3Out)))
            return hr;
        audio = std::move(ac3Out);
    }

    // The subtitles drawn into the picture; a title without that subpicture stream converts
    // without subtitles.
    if (title.m_subtitleStream >= 0) {
        ComPtr<IPin> subpicture, subpictureIn;
        // Example: subtitle stream 1 looks for "Subpicture (ID 189/33 @ Prog# 0)".
        const std::string id = "Subpicture (ID 189/" + std::to_string(title.m_subtitleStream + 32) + " @ Prog# 0)";
        // A missing pin or a failed connection is ignored, so the title converts without
        // subtitles.
        if (SUCCEEDED(FindPinById(demux.Get(), id, &subpicture)) && SUCCEEDED(FindPinById(mpeg2.Get(), "SubPicture In", &subpictureIn)))
            graph->ConnectDirect(subpicture.Get(), subpictureIn.Get(), nullptr);
    }

    // The MPEG-2 decoder's output carries the decoded picture, with any connected subtitles drawn
    // in.
    if (FAILED(hr = FindPinById(mpeg2.Get(), "Out", videoOut)))
        return hr;
    *audioOut = std::move(audio);
    return S_OK;
}

} // namespace vidlume

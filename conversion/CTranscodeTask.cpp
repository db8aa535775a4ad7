#include "CTranscodeTask.h"

#include "conversion/GraphSteps.h"
#include "platform/com/CClassRegistry.h"
#include "platform/disc/CDvdVolume.h"
#include "platform/errors/ErrorReporting.h"
#include "platform/net/CNetworkCancel.h"
#include "platform/power/CSleepInhibitor.h"
#include "res/CStringTable.h"

#include <QFile>
#include <QCursor>
#include <QGuiApplication>

namespace vidlume {

namespace {
    constexpr unsigned IDS_TRANSFER_ERROR = 219;
    constexpr unsigned IDS_TRANSFERRING = 294;

    // The wait cursor while a graph is built, when there is a screen to show it on.
    class CWaitCursor {
    public:
        CWaitCursor()
        {
            if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
                QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
                m_shown = true;
            }
        }
        ~CWaitCursor()
        {
            if (m_shown)
                QGuiApplication::restoreOverrideCursor();
        }

    private:
        bool m_shown = false;
    };

    // Words for a failure that no library described: the user learns at least what kind of
    // trouble it was.
    QString DescribeFailure(HRESULT hr)
    {
        switch (hr) {
        case VFW_E_UNKNOWN_FILE_TYPE:
        case VFW_E_INVALID_FILE_FORMAT:
        case VFW_E_CANNOT_CONNECT:
        case VFW_E_NO_ACCEPTABLE_TYPES:
        case VFW_E_NOT_FOUND:
            return QStringLiteral("No video or sound in a format the program reads was found in it.");
        case E_ACCESSDENIED:
            return QStringLiteral("Permission denied.");
        case kErrorDiskFull:
            return QStringLiteral("The disk is full.");
        case kErrorFileTooLarge:
            return QStringLiteral("The file would be larger than the disk's file system allows.");
        case kErrorNameTooLong:
            return QStringLiteral("The file's name is too long for the disk.");
        case kErrorDevice:
            return QStringLiteral("The drive reported an input/output error.");
        case E_OUTOFMEMORY:
            return QStringLiteral("There is not enough memory.");
        case VFW_E_TIMEOUT:
            return QStringLiteral("The source did not answer in time.");
        default:
            break;
        }
        if (hr == HResultFromWin32(ERROR_FILE_NOT_FOUND) || hr == HResultFromWin32(ERROR_PATH_NOT_FOUND))
            return QStringLiteral("A file or folder it needs is not there.");
        return QStringLiteral("The conversion could not be set up (error %1).").arg(QString::fromStdString(HResultToString(hr)));
    }
} // namespace

void CPendingSourcePath::Fulfil(const QString& path, const QString& failure)
{
    if (m_known)
        return;
    m_path = path;
    m_failure = path.isEmpty() ? failure : QString();
    m_known = true;
    if (m_wakeUp)
        m_wakeUp();
}

CTranscodeTask::CTranscodeTask(ITranscodeSource* source, ITranscodeTarget* target, const QString& title, const QString& sourcePath,
    bool audioOnly, IGraphBuilder* graph)
    : m_graph(graph)
    , m_title(title)
    , m_sourcePath(sourcePath)
    , m_audioOnly(audioOnly)
    , m_source(source)
    , m_target(target)
{
    if (!m_graph)
        CoCreateInstance(CLSID_FilterGraph, &m_graph);
}

CTranscodeTask::~CTranscodeTask()
{
    if (m_pendingSource)
        m_pendingSource->m_wakeUp = nullptr;
    // A source still being opened gives up its network waits first.
    StopAddingSource();
    // A graph still running is stopped (its threads joined) before anything it uses goes away.
    if (m_graph) {
        SetGraphNotify(nullptr);
        ComPtr<IMediaControl> control;
        if (SUCCEEDED(m_graph.As(&control)))
            control->Stop();
    }
    // Nothing reads the fetched file any more.
    m_fetch.reset();
}

void CTranscodeTask::SetInputPins(IPin* video, IPin* audio)
{
    m_videoInput = video;
    m_audioInput = audio;
}

HRESULT CTranscodeTask::GetAudioInputPin(ComPtr<IPin>* pin) const
{
    if (!m_audioInput)
        return E_FAIL;
    *pin = m_audioInput;
    return S_OK;
}

QString CTranscodeTask::GetDescription()
{
    return CStringTable::Format(IDS_TRANSFERRING, m_title);
}

bool CTranscodeTask::Fail(HRESULT hr, const QString& reason)
{
    m_error = hr;
    if (!reason.isEmpty())
        m_errorText = reason;
    // Whatever the target had begun to write is not a conversion.
    if (m_graph) {
        ComPtr<IMediaControl> control;
        if (SUCCEEDED(m_graph.As(&control)))
            control->Stop();
    }
    m_output.NoteWriteFileCreated();
    KeepErrorText();
    ShowTransferError();
    DeleteOutput();
    return false;
}

void CTranscodeTask::ShowTransferError()
{
    // The message, then which item and why, in the failing library's own words when it said any:
    // the user can tell a dead address from a full disk.
    QString text = CStringTable::Text(IDS_TRANSFER_ERROR) + QStringLiteral("\n\n") + m_title;
    if (!m_errorText.isEmpty())
        text += QStringLiteral(": ") + m_errorText;
    ShowError(text, false);
}

std::shared_ptr<CPendingSourcePath> CTranscodeTask::WaitForSourcePath()
{
    m_pendingSource = std::make_shared<CPendingSourcePath>();
    return m_pendingSource;
}

bool CTranscodeTask::Start()
{
    if (m_fetch) {
        m_fetching = true;
        m_fetch->Start([wakeUp = m_wakeUp] {
            if (wakeUp)
                wakeUp();
        });
        return true;
    }
    if (m_pendingSource && !m_pendingSource->IsKnown()) {
        m_waitingForSource = true;
        m_pendingSource->m_wakeUp = m_wakeUp;
        return true;
    }
    return StartGraph();
}

bool CTranscodeTask::StartGraph()
{
    if (m_pendingSource) {
        m_pendingSource->m_wakeUp = nullptr;
        m_sourcePath = m_pendingSource->m_path;
        if (m_sourcePath.isEmpty())
            return Fail(E_FAIL, m_pendingSource->m_failure);
    }
    CWaitCursor wait;
    if (!m_graph || !m_source || !m_target)
        return Fail(E_FAIL);
    HRESULT hr = m_target->AddTargetPart(m_source, this);
    if (FAILED(hr))
        return Fail(hr);
    if (m_source->ReadsOverNetwork(this)) {
        // Connecting to the server and looking at its stream take what the network takes: on a
        // thread of the task's own, while the window goes on; Poll completes the graph.
        m_addingSource = true;
        m_sourceAdded.store(false);
        m_cancel = CNetworkCancel::MakeToken();
        m_sourceBuilder = std::thread([this, token = m_cancel, wakeUp = m_wakeUp] {
            CNetworkCancel::Scope scope(token);
            m_sourceResult = AddSourcePart();
            m_sourceAdded.store(true);
            if (wakeUp)
                wakeUp();
        });
        return true;
    }
    if (FAILED(hr = AddSourcePart()))
        return Fail(hr);
    return CompleteAndRun();
}

HRESULT CTranscodeTask::AddSourcePart()
{
    return m_audioOnly ? m_source->AddAudioSource(m_target, this) : m_source->AddVideoSource(m_target, this);
}

void CTranscodeTask::StopAddingSource()
{
    if (!m_addingSource)
        return;
    if (m_cancel)
        m_cancel->store(true);
    if (m_sourceBuilder.joinable())
        m_sourceBuilder.join();
    m_addingSource = false;
}

bool CTranscodeTask::CompleteAndRun()
{
    HRESULT hr;
    // The writers take their tags while the graph is stopped: before a source's finish, which
    // may pause the graph to seek to where the item starts.
    if (FAILED(hr = m_target->FinishGraph(m_source, this)) || FAILED(hr = HandOverTags()) || FAILED(hr = m_source->FinishGraph(m_target, this)))
        return Fail(hr);
    ComPtr<IMediaFilter> filter;
    ComPtr<IMediaControl> control;
    if (FAILED(m_graph.As(&filter)) || FAILED(m_graph.As(&control)))
        return Fail(E_FAIL);
    SetGraphNotify(m_wakeUp);
    // No clock: the conversion runs as fast as the filters allow.
    if (FAILED(hr = filter->SetSyncSource(nullptr)) || FAILED(hr = control->Run()))
        return Fail(hr);
    m_inhibitor = std::make_unique<CSleepInhibitor>(GetDescription());
    return true;
}

HRESULT CTranscodeTask::HandOverTags()
{
    CMediaTags tags;
    std::vector<ComPtr<IMediaTagSink>> sinks;
    for (const ComPtr<IBaseFilter>& filter : FiltersOf(m_graph.Get())) {
        ComPtr<IMediaTagSource> source;
        ComPtr<IMediaTagSink> sink;
        CMediaTags read;
        // The first source that knows any: a second demultiplexer reads the same item.
        if (tags.IsEmpty() && SUCCEEDED(filter.As(&source)) && source->GetTags(&read) == S_OK)
            tags = read;
        if (SUCCEEDED(filter.As(&sink)))
            sinks.push_back(sink);
    }
    tags.Merge(m_tags);
    for (const auto& sink : sinks)
        if (HRESULT hr = sink->SetTags(tags); FAILED(hr))
            return hr;
    return S_OK;
}

void CTranscodeTask::EndWithError(HRESULT hr)
{
    m_error = hr;
    m_succeeded = false;
    KeepErrorText();
    ShowTransferError();
    DeleteOutput();
}

void CTranscodeTask::KeepErrorText()
{
    ComPtr<IMediaEvent> events;
    std::string text;
    // A reason the task was given itself comes first.
    if (m_errorText.isEmpty() && m_graph && SUCCEEDED(m_graph.As(&events)) && events->GetErrorText(&text) == S_OK && !text.empty())
        m_errorText = QString::fromStdString(text);
    // Failures a user can do something about, in words, when the graph has none of its own.
    if (m_errorText.isEmpty() && m_error == kErrorScrambledDvd)
        m_errorText = QStringLiteral("The disc is encrypted (CSS); its video cannot be read without the disc's keys.");
    else if (m_errorText.isEmpty() && m_error == kErrorDvdDataDamaged)
        m_errorText = QStringLiteral("The disc's video data is damaged and cannot be read.");
    if (m_errorText.isEmpty() && FAILED(m_error) && m_error != E_ABORT)
        m_errorText = DescribeFailure(m_error);
}

bool CTranscodeTask::HandleEvents(IMediaControl* control, IMediaEvent* events)
{
    long code = 0;
    intptr_t param1 = 0, param2 = 0;
    while (events->GetEvent(&code, &param1, &param2, 0) == S_OK) {
        events->FreeEventParams(code, param1, param2);
        if (code == EC_COMPLETE) {
            control->StopWhenReady();
            m_succeeded = true;
            m_inhibitor.reset();
            FinishOutput();
            return true;
        }
        if (code == EC_ERRORABORT || code == EC_USERABORT) {
            // The graph has stopped itself; what it wrote is incomplete.
            control->Stop();
            EndWithError(code == EC_ERRORABORT ? HRESULT(param1) : E_ABORT);
            m_inhibitor.reset();
            return true;
        }
    }
    return false;
}

bool CTranscodeTask::Poll()
{
    const bool running = PollSteps();
    // The fetched file goes with the task's end, whichever it is.
    if (!running && m_fetch && !m_fetching)
        m_fetch.reset();
    return running;
}

bool CTranscodeTask::PollSteps()
{
    // The end is decided once: a later poll neither commits nor removes the output again.
    if (!m_graph || m_ended)
        return false;
    if (m_fetching) {
        if (!m_fetch->IsDone())
            return true;
        m_fetching = false;
        const QString path = m_fetch->GetPath();
        if (path.isEmpty()) {
            m_ended = true;
            return Fail(E_FAIL, m_fetch->GetFailure());
        }
        m_sourcePath = path;
        m_ended = !StartGraph();
        return !m_ended;
    }
    if (m_waitingForSource) {
        if (!m_pendingSource->IsKnown())
            return true;
        m_waitingForSource = false;
        m_ended = !StartGraph();
        return !m_ended;
    }
    if (m_addingSource) {
        if (!m_sourceAdded.load())
            return true;
        m_sourceBuilder.join();
        m_addingSource = false;
        m_ended = FAILED(m_sourceResult) ? !Fail(m_sourceResult) : !CompleteAndRun();
        return !m_ended;
    }
    m_ended = !PollGraph();
    return !m_ended;
}

bool CTranscodeTask::PollGraph()
{
    ComPtr<IMediaControl> control;
    ComPtr<IMediaEvent> events;
    if (FAILED(m_graph.As(&control)) || FAILED(m_graph.As(&events)))
        return false;
    // The writers have made their file by now: from here on it is ours to remove.
    m_output.NoteWriteFileCreated();
    if (HandleEvents(control.Get(), events.Get()))
        return false;
    FILTER_STATE state = State_Stopped;
    control->GetState(10, &state);
    if (state != State_Stopped)
        return true;
    // An error reported after the events were read has stopped the graph by now: its event
    // is queued.
    if (HandleEvents(control.Get(), events.Get()))
        return false;
    m_inhibitor.reset();
    // Stopped at the stop position (the progress check saw it), the output is complete; stopped
    // in any other way, it is not.
    if (m_succeeded)
        FinishOutput();
    else
        EndWithError(FAILED(m_error) ? m_error : E_FAIL);
    return false;
}

float CTranscodeTask::GetProgress()
{
    if (m_fetching)
        return m_fetch->GetProgress();
    if (m_waitingForSource || m_addingSource)
        return 0;
    ComPtr<IMediaSeeking> seeking = m_seeking;
    if (!seeking && (!m_graph || FAILED(m_graph.As(&seeking))))
        return 0;
    if (m_duration == -1) {
        REFERENCE_TIME duration = 0;
        if (FAILED(seeking->GetDuration(&duration)))
            return 0;
        m_duration = duration;
    }
    uint32_t caps = 0;
    seeking->GetCapabilities(&caps);
    REFERENCE_TIME current = 0;
    if (m_timeGrabber) {
        m_timeGrabber->GetLastSampleTime(&current);
    } else if (caps & AM_SEEKING_CanGetCurrentPos) {
        seeking->GetCurrentPosition(&current);
        REFERENCE_TIME stop = 0;
        if ((caps & AM_SEEKING_CanGetStopPos) && SUCCEEDED(seeking->GetStopPosition(&stop)) && stop <= current) {
            // The end is reached even when no completion event comes.
            ComPtr<IMediaControl> control;
            if (m_graph && SUCCEEDED(m_graph.As(&control))) {
                control->StopWhenReady();
                m_succeeded = true;
            }
        }
    }
    return float(double(current) / double(std::max<REFERENCE_TIME>(m_duration, 1)));
}

void CTranscodeTask::Abort()
{
    // A download under way ends at once, and what it fetched goes with it.
    if (m_fetching) {
        m_fetching = false;
        m_fetch.reset();
    }
    StopAddingSource();
    m_waitingForSource = false;
    if (m_pendingSource)
        m_pendingSource->m_wakeUp = nullptr;
    if (!m_graph)
        return;
    ComPtr<IMediaControl> control;
    if (FAILED(m_graph.As(&control)))
        return;
    SetGraphNotify(nullptr);
    control->Stop();
    m_inhibitor.reset();
    m_videoInput.Reset();
    m_audioInput.Reset();
    m_seeking.Reset();
    m_timeGrabber.Reset();
    m_streamChecks.clear();
    m_graph.Reset();
    DeleteOutput();
    m_fetch.reset();
}

void CTranscodeTask::SetWakeUp(std::function<void()> wakeUp)
{
    m_wakeUp = std::move(wakeUp);
}

void CTranscodeTask::SetGraphNotify(std::function<void()> notify)
{
    ComPtr<IMediaEvent> events;
    if (m_graph && SUCCEEDED(m_graph.As(&events)))
        events->SetNotifyCallback(std::move(notify));
}

void CTranscodeTask::DeleteOutput()
{
    m_output.Discard();
}

HRESULT CTranscodeTask::ReserveOutput(const QString& folder, const QString& extension)
{
    return m_output.Reserve(folder, m_title, extension);
}

void CTranscodeTask::FinishOutput()
{
    // A source whose index promised streams that never came gives a file without them.
    for (const auto& check : m_streamChecks) {
        REFERENCE_TIME last = 0;
        if (check->GetLastSampleTime(&last) == S_FALSE) {
            EndWithError(VFW_E_FILE_TOO_SHORT);
            return;
        }
    }
    if (!m_output.IsReserved())
        return;
    m_output.NoteWriteFileCreated();
    const HRESULT hr = m_output.Commit();
    if (FAILED(hr))
        EndWithError(hr);
}

HRESULT CTranscodeTask::InsertGrabberBefore(IPin* target, ComPtr<ITimeGrabber>* grabberTime)
{
    ComPtr<IPin> upstream;
    HRESULT hr = target->ConnectedTo(upstream.ReleaseAndGetAddressOf());
    if (FAILED(hr))
        return hr;
    if (FAILED(hr = m_graph->Disconnect(upstream.Get())) || FAILED(hr = m_graph->Disconnect(target)))
        return hr;
    ComPtr<IBaseFilter> grabber;
    if (FAILED(hr = CreateFilter(CLSID_TimeGrabber, &grabber)))
        return hr;
    if (FAILED(hr = m_graph->AddFilter(grabber.Get(), "Time Grabber")))
        return hr;
    ComPtr<ITimeGrabber> time;
    if (FAILED(hr = grabber.As(&time)))
        return hr;
    ComPtr<IPin> in, out;
    if (FAILED(hr = FirstPin(grabber.Get(), PINDIR_INPUT, &in)) || FAILED(hr = FirstPin(grabber.Get(), PINDIR_OUTPUT, &out)))
        return hr;
    if (FAILED(hr = m_graph->ConnectDirect(upstream.Get(), in.Get(), nullptr)) || FAILED(hr = m_graph->ConnectDirect(out.Get(), target, nullptr)))
        return hr;
    *grabberTime = time;
    return S_OK;
}

HRESULT CTranscodeTask::InsertTimeGrabber()
{
    IPin* target = m_audioOnly ? m_audioInput.Get() : m_videoInput.Get();
    if (!target || !m_graph)
        return E_FAIL;
    HRESULT hr = InsertGrabberBefore(target, &m_timeGrabber);
    if (FAILED(hr))
        return hr;
    m_streamChecks.clear();
    if (!FeedsNullSink(target))
        m_streamChecks.push_back(m_timeGrabber);
    // The other stream, when the output takes it, is watched as well: whether it arrives.
    IPin* other = m_audioOnly ? m_videoInput.Get() : m_audioInput.Get();
    ComPtr<IPin> peer;
    if (other && SUCCEEDED(other->ConnectedTo(peer.ReleaseAndGetAddressOf())) && !FeedsNullSink(other)) {
        ComPtr<ITimeGrabber> check;
        if (SUCCEEDED(InsertGrabberBefore(other, &check)))
            m_streamChecks.push_back(check);
    }
    return S_OK;
}

bool CTranscodeTask::FeedsNullSink(IPin* pin)
{
    ComPtr<IBaseFilter> filter = FilterOf(pin);
    CLSID clsid;
    return filter && SUCCEEDED(filter->GetClassID(&clsid)) && clsid == CLSID_NullVideoSink;
}

} // namespace vidlume

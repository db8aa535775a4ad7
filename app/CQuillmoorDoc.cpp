/*
 * Owns every device, the burner kept apart from them, and the transfer queue, which it runs one
 * task at a time. PollTasks moves the head of the queue into m_current, reports progress, and on
 * completion counts the outcome, broadcasts event 100 to the devices, their pages and the
 * observers, then starts the next task or turns the computer off if that was asked for. Running
 * tasks post wake-ups through the CTaskWaker, whose callback calls the poller registered with
 * SetPollRequest. The m_pollGuard flag keeps PollTasks and SkipCurrentTask from running inside
 * each other.
 */
#include "CQuillmoorDoc.h"

#include "app/CCloseAppDlg.h"
#include "app/CPowerOffWaitDlg.h"
#include "app/CTaskWaker.h"
#include "app/CTaskListDlg.h"
#include "conversion/CTranscodeTask.h"
#include "devices/CAudioCDSrcDev.h"
#include "devices/CBurnerDevice.h"
#include "devices/CComputerSrcDev.h"
#include "devices/CComputerTgtDev.h"
#include "devices/CIPadTgtDev.h"
#include "devices/CIPhoneTgtDev.h"
#include "devices/CIPodTgtDev.h"
#include "devices/CNetbookTgtDev.h"
#include "devices/CSlideShowSrcDev.h"
#include "devices/CVideoDVDSrcDev.h"
#include "devices/CYouTubeSrcDev.h"
#include "devices/IDevicePage.h"
#include "platform/disc/CBurnEngine.h"
#include "platform/errors/ErrorReporting.h"
#include "platform/files/FileNames.h"
#include "platform/power/CSleepInhibitor.h"
#include "res/CStringTable.h"
#include "ui/DevicePages.h"

#include <QDateTime>

#include <algorithm>
#include <cstdio>

namespace vidlume {

namespace {
    constexpr unsigned IDS_TRANSFERS_LEFT = 218;

    // Clears the poll guard on every way out.
    class CGuard {
    public:
        // Sets the flag for the guard's lifetime and clears it, rather than restoring it, on
        // destruction; both users create a guard only after checking that the flag is clear.
        explicit CGuard(bool& flag) : m_flag(flag) { m_flag = true; }
        ~CGuard() { m_flag = false; }

    private:
        bool& m_flag;
    };
} // namespace

CQuillmoorDoc::CQuillmoorDoc() : m_waker(std::make_unique<CTaskWaker>([this] { WakeUp(); }))
{
    // The devices make their pages, from the user interface's factories, as they are created.
    RegisterDevicePages();
    // Sources, then targets; each further device joins this table in its place when it exists.
    m_devices.push_back(std::make_unique<CComputerSrcDev>(this));
    m_devices.push_back(std::make_unique<CVideoDVDSrcDev>(this));
    m_devices.push_back(std::make_unique<CYouTubeSrcDev>(this));
    m_devices.push_back(std::make_unique<CSlideShowSrcDev>(this));
    m_devices.push_back(std::make_unique<CAudioCDSrcDev>(this));
    m_devices.push_back(std::make_unique<CComputerTgtDev>(this));
    m_devices.push_back(std::make_unique<CIPadTgtDev>(this));
    m_devices.push_back(std::make_unique<CIPodTgtDev>(this));
    m_devices.push_back(std::make_unique<CIPhoneTgtDev>(this));
    m_devices.push_back(std::make_unique<CNetbookTgtDev>(this));
    // Kept out of m_devices, so broadcasts and GetDevices never see it; only FindDeviceById looks
    // it up.
    m_burner = std::make_unique<CBurnerDevice>(this, CreateBurnEngine());
    m_powerOff = [](QString* why) { return PowerOffComputer(why); };
    m_closePrompt = [] {
        CCloseAppDlg dialog;
        dialog.exec();
        return dialog.GetChoice();
    };
    // While the modal dialog is open, m_endPowerOffWait can reject it; it is cleared when exec
    // returns, so it never refers to the dialog after that local is gone.
    m_powerOffWait = [this] {
        CPowerOffWaitDlg dialog;
        m_endPowerOffWait = [&dialog] { dialog.reject(); };
        dialog.exec();
        m_endPowerOffWait = nullptr;
    };
}

CQuillmoorDoc::~CQuillmoorDoc()
{
    // Devices go first, last created first; then the running task is aborted before deletion, and
    // the queued ones, which never ran, are deleted. All of this happens in the body, before the
    // member m_waker that the tasks' wake-up callbacks point to is destroyed.
    m_burner.reset();
    while (!m_devices.empty())
        m_devices.pop_back();
    if (m_current) {
        m_current->Abort();
        m_current.reset();
    }
    m_queue.clear();
}

// Either may be empty: with no close prompt, CanCloseFrame refuses to close while busy, and with
// no waiting function, PowerOffWhenDone returns at once.
void CQuillmoorDoc::SetDialogs(std::function<int()> closePrompt, std::function<void()> powerOffWait)
{
    m_closePrompt = std::move(closePrompt);
    m_powerOffWait = std::move(powerOffWait);
}

void CQuillmoorDoc::Report(const QString& line)
{
    if (m_consoleReport)
        // File names in the line come out as the bytes they are on disk.
        std::fprintf(stderr, "%s\n", EncodeFileName(line).constData());
}

void CQuillmoorDoc::QueueTransfer(CSourceDevice* source, const QStringList* paths, CTargetDevice* target)
{
    QList<CTranscodeTask*> tasks;
    source->CreateTasks(&tasks, target, paths);
    for (CTranscodeTask* task : tasks) {
        // Where it goes is decided now, not when its turn comes.
        target->FixDestination(task);
        m_queue.emplace_back(task);
    }
    RequestPoll();
}

void CQuillmoorDoc::Enqueue(std::unique_ptr<ITask> task)
{
    m_queue.push_back(std::move(task));
    RequestPoll();
}

void CQuillmoorDoc::RequestPoll()
{
    // As soon as the caller is done, not at the next tick: the new task starts at once.
    m_waker->Post();
}

// Returns true only when the head task started and now sits in m_current. A task that fails to
// start is counted, reported and deleted here without Finish, so no event 100 is broadcast for it,
// and m_current is left empty for the next poll.
bool CQuillmoorDoc::StartNext()
{
    if (m_queue.empty())
        return false;
    m_current = std::move(m_queue.front());
    m_queue.pop_front();
    Report(m_current->GetDescription());
    // On a streaming thread: only a message to the user-interface thread.
    m_current->SetWakeUp([waker = m_waker.get()] { waker->Post(); });
    if (m_current->Start()) {
        m_lastProgressReport = QDateTime::currentMSecsSinceEpoch();
        return true;
    }
    // The task has told the user why; it goes away without a notification.
    if (m_current->CountsAsTransfer())
        ++m_failed;
    const auto* failed = dynamic_cast<CTranscodeTask*>(m_current.get());
    Report(QStringLiteral("  failed to start") + (failed && !failed->GetErrorText().isEmpty() ? QStringLiteral(": ") + failed->GetErrorText() : QString()));
    m_current.reset();
    return false;
}

// A task succeeds only if it completed, did not report Failed and, for a transcode task,
// Succeeded. Transfers count into m_succeeded or m_failed; other tasks count only when they fail,
// into m_handOversFailed.
void CQuillmoorDoc::Finish(std::unique_ptr<ITask> task, bool completed)
{
    auto* transcode = dynamic_cast<CTranscodeTask*>(task.get());
    const bool ok = completed && !task->Failed() && (!transcode || transcode->Succeeded());
    if (task->CountsAsTransfer())
        ok ? ++m_succeeded : ++m_failed;
    else if (!ok)
        ++m_handOversFailed;
    const QString result = task->GetResultText();
    if (!transcode && ok)
        Report(result.isEmpty() ? QStringLiteral("  done") : QStringLiteral("  done: %1").arg(result));
    else if (transcode && ok)
        Report(QStringLiteral("  done: %1").arg(transcode->GetOutputPath()));
    else if (transcode && FAILED(transcode->GetError()))
        Report(QStringLiteral("  failed (error 0x%1)").arg(quint32(transcode->GetError()), 8, 16, QLatin1Char('0'))
            + (transcode->GetErrorText().isEmpty() ? QString() : QStringLiteral(": ") + transcode->GetErrorText()));
    else
        Report(result.isEmpty() ? QStringLiteral("  failed") : QStringLiteral("  failed: %1").arg(result));
    BroadcastEvent(100, transcode);
}

// Nested calls return false and write nothing. With nothing running, an empty queue yields idle,
// an empty status and zero progress; otherwise the head is started first, and a failed start
// returns false.
bool CQuillmoorDoc::PollTasks(QString* status, bool* idle, float* progress)
{
    if (m_pollGuard)
        return false;
    CGuard guard(m_pollGuard);
    if (!m_current) {
        if (m_queue.empty()) {
            *idle = true;
            status->clear();
            *progress = 0;
            return true;
        }
        if (!StartNext())
            return false;
    }
    *idle = false;
    *status = CStringTable::Format(IDS_TRANSFERS_LEFT, int(m_queue.size()) + 1, m_current->GetDescription());
    *progress = m_current->GetProgress();
    if (m_consoleReport) {
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        // At most one console line a second; progress is clamped to 0..1 and truncated, so 0.427
        // prints as 42%.
        if (now - m_lastProgressReport >= 1000) {
            m_lastProgressReport = now;
            Report(QStringLiteral("  %1%").arg(int(std::clamp(*progress, 0.0f, 1.0f) * 100)));
        }
    }
    if (m_current->Poll())
        return true;
    // Moved out first: during Finish's broadcast GetCurrentTask already returns null, and the task
    // is deleted when Finish returns.
    std::unique_ptr<ITask> finished = std::move(m_current);
    Finish(std::move(finished), true);
    // The next task starts in this same poll; a pending power-off is acted on only once the queue
    // has run empty.
    if (!m_queue.empty())
        StartNext();
    else if (m_powerOffPending && m_powerOff)
        TurnOff();
    return true;
}

void CQuillmoorDoc::SkipCurrentTask()
{
    // Inside a poll the running task may be in the middle of its start (a dialog of its own
    // lets the window's timers run): it must not be deleted under itself, nor may the next task
    // start while the poll is busy.
    if (!m_current || m_pollGuard)
        return;
    CGuard guard(m_pollGuard);
    // The aborted task counts as a failed transfer and is broadcast as 101 with no task, without
    // going through Finish; the next task then starts at once.
    m_current->Abort();
    if (m_current->CountsAsTransfer())
        ++m_failed;
    m_current.reset();
    Report(QStringLiteral("  aborted"));
    BroadcastEvent(101, nullptr);
    StartNext();
}

std::function<void()> CQuillmoorDoc::SetPollRequest(std::function<void()> poll)
{
    return std::exchange(m_pollRequest, std::move(poll));
}

void CQuillmoorDoc::WakeUp()
{
    if (m_pollRequest)
        m_pollRequest();
}

// Iterates a copy of the observer list, so observers added or removed during the broadcast do not
// disturb the loop; one removed mid-broadcast still receives this event.
void CQuillmoorDoc::BroadcastEvent(int code, CTranscodeTask* task)
{
    for (const auto& device : m_devices) {
        device->OnDocumentEvent(code, task);
        if (IDevicePage* page = device->GetPage())
            page->OnDocumentEvent(code, task);
    }
    for (IDocumentObserver* observer : std::vector<IDocumentObserver*>(m_observers))
        observer->OnDocumentEvent(code, task);
}

void CQuillmoorDoc::AddObserver(IDocumentObserver* observer)
{
    m_observers.push_back(observer);
}

void CQuillmoorDoc::RemoveObserver(IDocumentObserver* observer)
{
    std::erase(m_observers, observer);
}

CBaseDevice* CQuillmoorDoc::FindDeviceById(const Guid& id) const
{
    for (const auto& device : m_devices)
        if (device->GetId() == id)
            return device.get();
    return m_burner && m_burner->GetId() == id ? m_burner.get() : nullptr;
}

void CQuillmoorDoc::SetBurner(std::unique_ptr<CBurnerDevice> burner)
{
    m_burner = std::move(burner);
}

CBaseDevice* CQuillmoorDoc::FindDeviceByName(const QString& name, int kind) const
{
    for (const auto& device : m_devices)
        if (device->GetName() == name && int(device->GetKind()) == kind)
            return device.get();
    return nullptr;
}

bool CQuillmoorDoc::SendTo(const QString& targetName, const QStringList& paths, CSourceDevice* source)
{
    if (!source)
        source = static_cast<CSourceDevice*>(FindDeviceById(DEVICE_ComputerSource));
    auto* target = static_cast<CTargetDevice*>(FindDeviceByName(targetName, kTargetDevice));
    if (!source || !target)
        return false;
    // The queue size before lets items without tasks be counted: five paths producing three tasks
    // add two failures.
    const size_t before = m_queue.size();
    QueueTransfer(source, &paths, target);
    // Items that became no task (an unknown kind of file) count as failed transfers.
    CountFailures(int(paths.size()) - int(m_queue.size() - before));
    CTaskListDlg dialog(this, true);
    dialog.exec();
    return true;
}

// Positions refer to the queue as it is at the call; duplicates and positions out of range are
// ignored. For example, queue A B C D with {1, 3} leaves A C, and B and D are deleted with the old
// deque.
void CQuillmoorDoc::RemoveQueuedTasks(const QList<int>& positions)
{
    std::deque<std::unique_ptr<ITask>> kept;
    for (int i = 0; i < int(m_queue.size()); ++i)
        if (!positions.contains(i))
            kept.push_back(std::move(m_queue[size_t(i)]));
    m_queue = std::move(kept);
}

// Closes without asking when nothing is running or queued. Choosing to turn off afterwards blocks
// in the waiting dialog, and the window may close once that wait ends.
bool CQuillmoorDoc::CanCloseFrame()
{
    if (!IsBusy())
        return true;
    switch (m_closePrompt ? m_closePrompt() : CCloseAppDlg::kNo) {
    case CCloseAppDlg::kYes:
        return true;
    case CCloseAppDlg::kNoTurnOff:
        PowerOffWhenDone();
        return true;
    default:
        return false;
    }
}

void CQuillmoorDoc::TurnOff()
{
    QString why;
    if (m_powerOff(&why))
        return;
    // The waiting would never end: close it and say why.
    m_powerOffPending = false;
    if (m_endPowerOffWait)
        m_endPowerOffWait();
    ShowError(QStringLiteral("The transfers are done, but the computer could not be turned off: %1.").arg(why), false);
}

void CQuillmoorDoc::PowerOffWhenDone()
{
    // Nothing queued, nothing to wait for: the waiting dialog could never end.
    if (!IsBusy())
        return;
    // Set only while the waiting function runs, so that the poll finishing the last task calls
    // TurnOff; cleared afterwards whether the queue emptied or the wait was cancelled.
    m_powerOffPending = true;
    if (m_powerOffWait)
        m_powerOffWait();
    m_powerOffPending = false;
}

} // namespace vidlume

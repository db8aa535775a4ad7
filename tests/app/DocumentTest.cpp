// The transfer queue driven poll by poll with scripted tasks, and the dialogs that work on it.

#include "app/CCloseAppDlg.h"
#include "app/CQuillmoorDoc.h"
#include "app/CTaskListDlg.h"
#include "conversion/ITask.h"
#include "devices/CBaseDevice.h"
#include "devices/CComputerSrcDev.h"
#include "platform/errors/ErrorReporting.h"
#include "tests/app/RecordingErrorSink.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTimer>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace vidlume;

namespace {

// Drives the transfer queue of CQuillmoorDoc one PollTasks call at a time, using scripted tasks
// that write what happens to them into a shared Journal, so each test can compare the exact order
// of starts, aborts and deletions. CEventLog collects the codes the document announces to its
// observers. The Poll helper presets its outputs so that a poll that writes nothing can be told
// apart from one that does. Later tests drive the close prompt, the power-off wait and the task
// list dialog against the same queue, with callbacks given to SetDialogs and SetPowerOff taking
// the place of the real windows and the shutdown.
struct Journal {
    std::vector<std::string> lines;
    void Add(const std::string& s) { lines.push_back(s); }
};

// Starts (or not), runs for `polls` polls, records what happens to it.
class CScriptedTask final : public ITask {
public:
    // The journal must outlive the task, since the destructor writes to it. The starts flag
    // decides what Start returns, and polls is how many calls to Poll the task takes to finish.
    CScriptedTask(std::string name, Journal* journal, bool starts = true, int polls = 1)
        : m_name(std::move(name)), m_journal(journal), m_starts(starts), m_polls(polls)
    {
    }
    // Recording the deletion lets tests check when the queue frees a task, including pending tasks
    // that are freed without ever starting.
    ~CScriptedTask() override { m_journal->Add("delete " + m_name); }
    bool Start() override
    {
        m_journal->Add("start " + m_name);
        // onStart runs inside Start, before the result is returned, so a test can act while the
        // queue is in the middle of starting this task.
        if (onStart)
            onStart();
        return m_starts;
    }
    void Abort() override { m_journal->Add("abort " + m_name); }
    // Counts down before comparing. With polls 2 the first call returns true (1 left) and the
    // second returns false, which ends the task; with polls 1 the first call already ends it.
    bool Poll() override { return --m_polls > 0; }
    float GetProgress() override { return 0.25f; }
    QString GetDescription() override { return QStringLiteral("Transferring %1").arg(QString::fromStdString(m_name)); }
    std::function<void()> onStart;

private:
    std::string m_name;
    Journal* m_journal;
    bool m_starts;
    int m_polls;
};

class CEventLog final : public IDocumentObserver {
public:
    // Only the code is kept; the task pointer is ignored.
    void OnDocumentEvent(int code, CTranscodeTask*) override { codes.push_back(code); }
    std::vector<int> codes;
};

struct PollResult {
    bool reported;
    QString status;
    bool idle;
    float progress;
};

PollResult Poll(CQuillmoorDoc& doc)
{
    // A real poll of these tasks cannot produce the presets ("unset", idle false, progress -1), so
    // a test can tell when PollTasks left its outputs untouched.
    PollResult r { false, "unset", false, -1 };
    r.reported = doc.PollTasks(&r.status, &r.idle, &r.progress);
    return r;
}

} // namespace

TEST(DocumentTest, QueueRunsTasksOneAtATime)
{
    Journal journal;
    CEventLog events;
    {
        CQuillmoorDoc doc;
        doc.AddObserver(&events);
        // a needs two polls of its own, b refuses to start, and c finishes on its first poll.
        doc.Enqueue(std::make_unique<CScriptedTask>("a", &journal, true, 2));
        doc.Enqueue(std::make_unique<CScriptedTask>("b", &journal, false));
        doc.Enqueue(std::make_unique<CScriptedTask>("c", &journal, true, 1));

        PollResult r = Poll(doc);
        ASSERT_TRUE(r.reported);
        EXPECT_FALSE(r.idle);
        // The count includes the running task as well as the two that are waiting.
        EXPECT_EQ(r.status, "3 transfer(s) left\nTransferring a");
        EXPECT_FLOAT_EQ(r.progress, 0.25f);

        // "a" finishes: announced with 100, then "b" fails to start and is dropped at once.
        r = Poll(doc);
        EXPECT_TRUE(r.reported);
        // Only the finish of a is announced, with code 100. The failed start of b adds no code,
        // and the queue is left with nothing running.
        EXPECT_EQ(events.codes, std::vector<int>({ 100 }));
        EXPECT_EQ(doc.GetCurrentTask(), nullptr);

        // The next poll starts "c".
        r = Poll(doc);
        EXPECT_TRUE(r.reported);
        EXPECT_EQ(r.status, "1 transfer(s) left\nTransferring c");
        r = Poll(doc);
        EXPECT_TRUE(r.reported);
        r = Poll(doc);
        EXPECT_TRUE(r.idle);
        EXPECT_EQ(r.status, "");
        // a and c count as succeeded, b as failed.
        EXPECT_EQ(doc.GetSucceededCount(), 2);
        EXPECT_EQ(doc.GetFailedCount(), 1);
        doc.RemoveObserver(&events);
    }
    // Checked after the document is gone: each task is deleted before the next one starts, and
    // nothing is left over to delete at destruction.
    EXPECT_EQ(journal.lines, std::vector<std::string>({ "start a", "delete a", "start b", "delete b", "start c", "delete c" }));
}

TEST(DocumentTest, SkipAbortsAndAnnounces)
{
    Journal journal;
    CEventLog events;
    CQuillmoorDoc doc;
    doc.AddObserver(&events);
    doc.SkipCurrentTask(); // nothing running: nothing happens
    EXPECT_TRUE(events.codes.empty());

    doc.Enqueue(std::make_unique<CScriptedTask>("a", &journal, true, 100));
    Poll(doc);
    doc.SkipCurrentTask();
    // Skipping aborts the running task, announces code 101 and deletes the task at once, before
    // any further poll.
    EXPECT_EQ(events.codes, std::vector<int>({ 101 }));
    EXPECT_EQ(journal.lines, std::vector<std::string>({ "start a", "abort a", "delete a" }));
    EXPECT_TRUE(Poll(doc).idle);
    doc.RemoveObserver(&events);
}

TEST(DocumentTest, NestedPollsDoNothingAndDestructionAbortsTheRunningTask)
{
    Journal journal;
    {
        CQuillmoorDoc doc;
        auto task = std::make_unique<CScriptedTask>("a", &journal, true, 100);
        PollResult nested { true, "", false, 0 };
        // The nested poll happens while a is starting, that is, inside the outer PollTasks call.
        task->onStart = [&] { nested = Poll(doc); };
        doc.Enqueue(std::move(task));
        doc.Enqueue(std::make_unique<CScriptedTask>("b", &journal));
        EXPECT_TRUE(Poll(doc).reported);
        // The inner call reports nothing and leaves its outputs at their presets, while the outer
        // call still reports.
        EXPECT_FALSE(nested.reported);
        EXPECT_EQ(nested.status, "unset") << "a nested poll writes nothing";
    }
    EXPECT_EQ(journal.lines, std::vector<std::string>({ "start a", "abort a", "delete a", "delete b" })) << "queued tasks never start";
}

TEST(DocumentTest, PowerOffOnlyWhenTheQueueEmptiesWhileWaiting)
{
    Journal journal;
    for (bool cancelEarly : { false, true }) {
        CQuillmoorDoc doc;
        int powerOffs = 0;
        // The callback always returns true, so every call counts as a power-off that succeeded.
        doc.SetPowerOff([&](QString*) { return ++powerOffs > 0; });
        doc.Enqueue(std::make_unique<CScriptedTask>("a", &journal, true, 3));
        // The first argument, the close query, is not used here. The second stands for the waiting
        // dialog, and the wait ends when it returns.
        doc.SetDialogs(nullptr, [&] {
            // The waiting dialog: the view's timer keeps polling while it is open.
            for (int i = 0; i < (cancelEarly ? 1 : 5); ++i)
                Poll(doc);
        });
        // With cancelEarly, one poll is not enough for a task of three polls, so the wait ends
        // with the task still running and no power-off happens. Five polls empty the queue while
        // waiting, which triggers exactly one power-off.
        doc.PowerOffWhenDone();
        EXPECT_EQ(powerOffs, cancelEarly ? 0 : 1);
    }
    // With nothing to wait for, no waiting dialog opens: it could never end.
    CQuillmoorDoc idle;
    int waited = 0, powerOffs = 0;
    idle.SetPowerOff([&](QString*) { return ++powerOffs > 0; });
    idle.SetDialogs(nullptr, [&] { ++waited; });
    idle.PowerOffWhenDone();
    EXPECT_EQ(waited, 0);
    EXPECT_EQ(powerOffs, 0);
}

// A computer that cannot be turned off (no login manager, or it refuses) ends the waiting and
// says why; the waiting window never stays for ever.
TEST(DocumentTest, APowerOffThatCannotHappenEndsTheWaitAndSaysWhy)
{
    test::CRecordingErrorSink sink;
    // Errors go to the recording sink instead of being shown, until the sink is reset at the end
    // of the test.
    SetErrorSink(&sink);
    Journal journal;
    CQuillmoorDoc doc;
    doc.SetPowerOff([](QString* why) {
        *why = "the login manager (systemd-logind) cannot be reached";
        return false;
    });
    doc.Enqueue(std::make_unique<CScriptedTask>("a", &journal, true, 3));
    // The default waiting window; the view's timer polls meanwhile. A wait that never ends
    // fails the test instead of hanging it.
    QTimer poll;
    // Polls every 10 ms. These timers can fire only while PowerOffWhenDone runs an event loop for
    // its waiting window.
    QObject::connect(&poll, &QTimer::timeout, [&] { Poll(doc); });
    poll.start(10);
    bool stuck = false;
    // After 20 s, any window that is still modal is closed and the wait is marked as stuck, so the
    // call below returns instead of hanging.
    QTimer::singleShot(20000, [&] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            stuck = true;
            modal->close();
        }
    });
    doc.PowerOffWhenDone();
    EXPECT_FALSE(stuck);
    // The reason written by the power-off callback is carried into the reported message.
    EXPECT_EQ(sink.errors, QStringList { "The transfers are done, but the computer could not be turned off: the login manager (systemd-logind) cannot be reached." });
    SetErrorSink(nullptr);
}

TEST(DocumentTest, CloseQueryAsksOnlyWhileBusy)
{
    Journal journal;
    CQuillmoorDoc doc;
    int asked = 0;
    // Answering kNo keeps the application open while a transfer is queued.
    int answer = CCloseAppDlg::kNo;
    doc.SetDialogs([&] { ++asked; return answer; }, [] { });
    // With an empty queue the frame closes without asking.
    EXPECT_TRUE(doc.CanCloseFrame());
    EXPECT_EQ(asked, 0);
    doc.Enqueue(std::make_unique<CScriptedTask>("a", &journal, true, 100));
    EXPECT_FALSE(doc.CanCloseFrame());
    answer = CCloseAppDlg::kYes;
    EXPECT_TRUE(doc.CanCloseFrame());
    answer = CCloseAppDlg::kNoTurnOff;
    EXPECT_TRUE(doc.CanCloseFrame());
    // Only the three calls made while the queue was busy asked. kYes and kNoTurnOff both let the
    // frame close.
    EXPECT_EQ(asked, 3);
}

TEST(DocumentTest, DevicesAreFoundByIdAndExactName)
{
    CQuillmoorDoc doc;
    CBaseDevice* source = doc.FindDeviceById(DEVICE_ComputerSource);
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(source->GetKind(), kSourceDevice);
    CBaseDevice* target = doc.FindDeviceByName("My Computer", kTargetDevice);
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(target->GetKind(), kTargetDevice);
    // Names are compared case-sensitively. The other lookups give no device of the kind asked for,
    // and SendTo refuses a name that has no device.
    EXPECT_EQ(doc.FindDeviceByName("my computer", kTargetDevice), nullptr);
    EXPECT_EQ(doc.FindDeviceByName("Apple iPad", kSourceDevice), nullptr);
    EXPECT_EQ(doc.FindDeviceByName("Apple Watch", kTargetDevice), nullptr);
    EXPECT_FALSE(doc.SendTo("Apple Watch", { "a.mp4" }));
}

TEST(DocumentTest, TaskListAbortsTheSelectedPendingTasks)
{
    Journal journal;
    CQuillmoorDoc doc;
    for (const char* name : { "t0", "t1", "t2", "t3", "t4" })
        doc.Enqueue(std::make_unique<CScriptedTask>(name, &journal, true, 100));
    CTaskListDlg dialog(&doc, false);
    // The first tick starts t0 and lists the four pending tasks.
    dialog.OnTimer();
    ASSERT_EQ(dialog.PendingList()->count(), 4);
    // t1 is row 0, so rows 1 and 2 hold t2 and t3.
    dialog.PendingList()->item(1)->setSelected(true);
    dialog.PendingList()->item(2)->setSelected(true);
    dialog.OnAbortTasks();
    // The removed pending tasks are deleted without starting, and the running t0 stays current, so
    // the queue keeps t1 and t4.
    ASSERT_EQ(doc.GetQueue().size(), 2u);
    EXPECT_EQ(doc.GetQueue()[0]->GetDescription(), "Transferring t1");
    EXPECT_EQ(doc.GetQueue()[1]->GetDescription(), "Transferring t4");
    dialog.OnTimer();
    ASSERT_EQ(dialog.PendingList()->count(), 2);
    EXPECT_EQ(dialog.PendingList()->item(1)->text(), "Transferring t4");
    EXPECT_EQ(journal.lines, std::vector<std::string>({ "start t0", "delete t2", "delete t3" }));

    // OnAbort skips the running t0, so the queue moves on and starts t1.
    dialog.OnAbort();
    EXPECT_EQ(journal.lines.back(), "start t1") << "Abort skips to the next task";
}

// The rows stand for their tasks: a selection survives the queue moving on, and "Abort task(s)"
// removes the tasks the user selected, never the ones that moved into their rows. The buttons
// are usable only when there is something to abort.
TEST(DocumentTest, TaskListKeepsTheSelectionByTaskAcrossRefills)
{
    Journal journal;
    CQuillmoorDoc doc;
    for (const char* name : { "t0", "t1", "t2", "t3" })
        doc.Enqueue(std::make_unique<CScriptedTask>(name, &journal, true, 100));
    CTaskListDlg dialog(&doc, false);
    EXPECT_FALSE(dialog.AbortButton()->isEnabled()) << "nothing runs yet";
    EXPECT_FALSE(dialog.AbortTasksButton()->isEnabled());
    dialog.OnTimer();
    EXPECT_TRUE(dialog.AbortButton()->isEnabled());
    ASSERT_EQ(dialog.PendingList()->count(), 3);
    // Row 2 holds t3.
    dialog.PendingList()->item(2)->setSelected(true);
    EXPECT_TRUE(dialog.AbortTasksButton()->isEnabled());
    dialog.OnAbort(); // t0 ends, t1 starts: every row moves up
    dialog.OnTimer();
    ASSERT_EQ(dialog.PendingList()->count(), 2);
    // The refill keeps the selection on t3, now in row 1, rather than on whatever task moved into
    // row 2.
    EXPECT_FALSE(dialog.PendingList()->item(0)->isSelected());
    EXPECT_TRUE(dialog.PendingList()->item(1)->isSelected());
    EXPECT_EQ(dialog.PendingList()->item(1)->text(), "Transferring t3");
    dialog.OnAbortTasks();
    ASSERT_EQ(doc.GetQueue().size(), 1u);
    EXPECT_EQ(doc.GetQueue()[0]->GetDescription(), "Transferring t2");
    // t3 is deleted without ever starting. Nothing is selected afterwards, so the button is
    // disabled again.
    EXPECT_EQ(journal.lines.back(), "delete t3");
    EXPECT_FALSE(dialog.AbortTasksButton()->isEnabled());
}

TEST(DocumentTest, EscapeInTheClosePromptKeepsTheApplicationOpen)
{
    CCloseAppDlg dialog;
    dialog.show();
    // Escape hides the dialog and leaves the choice at kNo.
    QTest::keyClick(&dialog, Qt::Key_Escape);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.GetChoice(), CCloseAppDlg::kNo);

    CCloseAppDlg chosen;
    chosen.show();
    // Checking the child whose object name is "1117" and then accepting gives kNoTurnOff.
    chosen.findChild<QWidget*>("1117")->setProperty("checked", true);
    chosen.accept();
    EXPECT_EQ(chosen.GetChoice(), CCloseAppDlg::kNoTurnOff);
}

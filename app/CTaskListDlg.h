#pragma once
// The running task with its progress and the pending tasks, which the user can abort. Its 100 ms
// timer drives the queue too, so it is the only window the command-line transfer needs; with
// close-when-idle it ends itself once everything is done.

#include "ui/CBaseDialog.h"

#include <functional>
#include <vector>

class QLabel;
class QListWidget;
class QProgressBar;
class QPushButton;
class QTimer;

namespace vidlume {

class CQuillmoorDoc;
class ITask;

class CTaskListDlg final : public CBaseDialog {
    Q_OBJECT
public:
    CTaskListDlg(CQuillmoorDoc* document, bool closeWhenIdle, QWidget* parent = nullptr);
    ~CTaskListDlg() override;

    // One tick of the timer (public so the queue can be driven step by step).
    void OnTimer();
    // "Abort": the running task.
    void OnAbort();
    // "Abort task(s)": the selected pending tasks.
    void OnAbortTasks();

    QListWidget* PendingList() const { return m_pending; }
    QPushButton* AbortButton() const { return m_abort; }
    QPushButton* AbortTasksButton() const { return m_abortTasks; }

private:
    CQuillmoorDoc* m_document;
    bool m_closeWhenIdle;
    void ListQueue();
    std::vector<const ITask*> SelectedTasks() const;
    void EnableButtons();

    std::vector<const ITask*> m_listed; // the queue as the rows show it
    QProgressBar* m_progress;
    QLabel* m_current;
    QListWidget* m_pending;
    QPushButton* m_abort;
    QPushButton* m_abortTasks;
    QTimer* m_timer;
    std::function<void()> m_previousPoll;
};

} // namespace vidlume

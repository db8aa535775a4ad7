/*
 * Shows the document's running task, its progress and the pending queue, and drives the queue
 * itself: a 100 ms QTimer and the document's poll request both call OnTimer, which polls the
 * document and then refreshes the rows. Each row carries its task's pointer, so a selection
 * survives queue changes, and OnAbortTasks turns the selected pointers back into current queue
 * positions. The constructor installs its own poll callback and keeps the one it replaced, and the
 * destructor restores it, so the document must outlive the dialog.
 */
#include "CTaskListDlg.h"

#include "app/CQuillmoorDoc.h"
#include "conversion/ITask.h"
#include "res/CStringTable.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>

namespace vidlume {

namespace {
    constexpr unsigned IDD_TASK_LIST = 362;
    constexpr unsigned IDC_PENDING = 1055, IDC_ABORT_TASKS = 1056, IDC_ABORT = 1057, IDC_CURRENT = 1088, IDC_PROGRESS = 1089;
    constexpr int kTimerMs = 100;
}

CTaskListDlg::CTaskListDlg(CQuillmoorDoc* document, bool closeWhenIdle, QWidget* parent)
    : CBaseDialog(parent)
    , m_document(document)
    , m_closeWhenIdle(closeWhenIdle)
{
    setWindowTitle(CStringTable::DialogText(IDD_TASK_LIST, 0));
    auto* layout = new QVBoxLayout(this);

    auto* currentRow = new QHBoxLayout;
    currentRow->addWidget(new QLabel(CStringTable::DialogLabel(IDD_TASK_LIST, 0)));
    m_current = new QLabel;
    m_current->setObjectName(QString::number(IDC_CURRENT));
    currentRow->addWidget(m_current, 1);
    layout->addLayout(currentRow);

    auto* progressRow = new QHBoxLayout;
    m_progress = new QProgressBar;
    m_progress->setObjectName(QString::number(IDC_PROGRESS));
    m_progress->setRange(0, 100);
    m_progress->setValue(0);
    progressRow->addWidget(m_progress, 1);
    auto* abort = m_abort = new QPushButton(CStringTable::DialogText(IDD_TASK_LIST, IDC_ABORT));
    abort->setObjectName(QString::number(IDC_ABORT));
    progressRow->addWidget(abort);
    layout->addLayout(progressRow);

    layout->addWidget(new QLabel(CStringTable::DialogLabel(IDD_TASK_LIST, 1)));
    m_pending = new QListWidget;
    m_pending->setObjectName(QString::number(IDC_PENDING));
    // In multi-selection mode a click toggles a row, so several pending tasks can be marked for
    // removal at once.
    m_pending->setSelectionMode(QAbstractItemView::MultiSelection);
    layout->addWidget(m_pending, 1);

    auto* buttons = new QHBoxLayout;
    auto* abortTasks = m_abortTasks = new QPushButton(CStringTable::DialogText(IDD_TASK_LIST, IDC_ABORT_TASKS));
    abortTasks->setObjectName(QString::number(IDC_ABORT_TASKS));
    buttons->addWidget(abortTasks);
    buttons->addStretch(1);
    auto* ok = new QPushButton(CStringTable::DialogText(IDD_TASK_LIST, 1));
    ok->setObjectName(QStringLiteral("1"));
    ok->setDefault(true);
    buttons->addWidget(ok);
    layout->addLayout(buttons);

    connect(abort, &QPushButton::clicked, this, &CTaskListDlg::OnAbort);
    connect(abortTasks, &QPushButton::clicked, this, &CTaskListDlg::OnAbortTasks);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_pending, &QListWidget::itemSelectionChanged, this, &CTaskListDlg::EnableButtons);
    // Called once before the first tick so both abort buttons start in the right state.
    EnableButtons();

    resize(420, 320);
    m_timer = new QTimer(this);
    m_timer->setInterval(kTimerMs);
    connect(m_timer, &QTimer::timeout, this, &CTaskListDlg::OnTimer);
    m_timer->start();
    // SetPollRequest hands back the callback it replaces; keeping it lets the destructor put it
    // back.
    m_previousPoll = m_document->SetPollRequest([this] { OnTimer(); });
}

CTaskListDlg::~CTaskListDlg()
{
    m_document->SetPollRequest(std::move(m_previousPoll));
}

void CTaskListDlg::OnTimer()
{
    QString status;
    // Defaults for a poll that fills nothing: not idle, zero progress.
    bool idle = false;
    float progress = 0;
    const bool reported = m_document->PollTasks(&status, &idle, &progress);
    // Filled after the poll, so the rows match the queue the user then picks from.
    ListQueue();
    // A poll that reported nothing (nested, or a task that could not start) changes nothing more.
    if (!reported)
        return;
    if (idle) {
        if (m_closeWhenIdle) {
            // The timer stops before accept so no further tick runs against a dialog that is
            // closing.
            m_timer->stop();
            accept();
            return;
        }
        m_progress->setValue(0);
        m_current->clear();
        return;
    }
    // Example: progress 0.437 gives 43; values above 1 or below 0 are clamped to 100 or 0.
    m_progress->setValue(std::clamp(int(progress * 100), 0, 100));
    if (ITask* task = m_document->GetCurrentTask())
        m_current->setText(task->GetDescription());
}

void CTaskListDlg::ListQueue()
{
    // A row stands for its task: the tasks the user selected stay selected however the queue
    // moves on.
    const auto& queue = m_document->GetQueue();
    std::vector<const ITask*> tasks;
    for (const auto& task : queue)
        tasks.push_back(task.get());
    // The rows are rebuilt only when the sequence of task pointers differs, so on most 100 ms
    // ticks the list and its selection are left untouched.
    if (tasks != m_listed) {
        const std::vector<const ITask*> selected = SelectedTasks();
        // Blocking signals keeps clear and setSelected from calling EnableButtons for each row; it
        // runs once after the rebuild.
        const QSignalBlocker quiet(m_pending);
        m_pending->clear();
        for (const ITask* task : tasks) {
            // The cast only allows calling GetDescription; the stored pointer is used afterwards
            // just to compare identity.
            auto* row = new QListWidgetItem(const_cast<ITask*>(task)->GetDescription(), m_pending);
            row->setData(Qt::UserRole, QVariant::fromValue(quintptr(task)));
            row->setSelected(std::find(selected.begin(), selected.end(), task) != selected.end());
        }
        m_listed = std::move(tasks);
    }
    EnableButtons();
}

void CTaskListDlg::OnAbort()
{
    m_document->SkipCurrentTask();
}

std::vector<const ITask*> CTaskListDlg::SelectedTasks() const
{
    std::vector<const ITask*> selected;
    for (int row = 0; row < m_pending->count(); ++row)
        if (m_pending->item(row)->isSelected())
            selected.push_back(reinterpret_cast<const ITask*>(m_pending->item(row)->data(Qt::UserRole).value<quintptr>()));
    return selected;
}

void CTaskListDlg::EnableButtons()
{
    m_abort->setEnabled(m_document->GetCurrentTask() != nullptr);
    // "Abort task(s)" needs at least one selected row; "Abort" needs a running task.
    m_abortTasks->setEnabled(!SelectedTasks().empty());
}

void CTaskListDlg::OnAbortTasks()
{
    // The tasks the user selected, wherever they stand in the queue now.
    const std::vector<const ITask*> selected = SelectedTasks();
    QList<int> positions;
    int position = 0;
    for (const auto& task : m_document->GetQueue()) {
        // Positions are collected in queue order; a selected task that has already left the queue
        // simply yields no position.
        if (std::find(selected.begin(), selected.end(), task.get()) != selected.end())
            positions << position;
        ++position;
    }
    m_document->RemoveQueuedTasks(positions);
    // Refreshed at once so the removed rows disappear without waiting for the next tick.
    ListQueue();
}

} // namespace vidlume

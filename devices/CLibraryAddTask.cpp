/*
 * Wraps AddToITunes as a queue task running on its own std::thread. The worker's progress callback
 * stores the fraction and returns false once m_stop is set, which stops the copy. The worker
 * writes m_result, then sets m_done and calls the wake-up. Poll returns true until m_done is set;
 * then it joins the thread, reports the result once and returns false. Stop is used by both Abort
 * and the destructor: it sets m_stop, joins the thread and takes the wait cursor away.
 */
#include "CLibraryAddTask.h"

#include "devices/CITunesTgtDev.h"
#include "res/CStringTable.h"

#include <QCursor>
#include <QFileInfo>
#include <QGuiApplication>

namespace vidlume {

namespace {
    constexpr unsigned IDS_ON_PLAYER = 317;
}

CLibraryAddTask::CLibraryAddTask(const QString& path) : m_path(path) { }

CLibraryAddTask::~CLibraryAddTask()
{
    Stop();
}

QString CLibraryAddTask::GetDescription()
{
    return QStringLiteral("Adding %1 to the player").arg(QFileInfo(m_path).fileName());
}

void CLibraryAddTask::ShowWaitCursor(bool show)
{
    // Acts only in a GUI application and only on a change, so each setOverrideCursor is matched by
    // exactly one restoreOverrideCursor.
    if (show == m_cursor || !qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return;
    m_cursor = show;
    if (show)
        QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    else
        QGuiApplication::restoreOverrideCursor();
}

QString CLibraryAddTask::GetResultText() const
{
    // Empty until the worker is done; m_result is read only after m_done is seen.
    if (!m_done.load())
        return {};
    if (m_result.result == S_OK)
        return CStringTable::Format(IDS_ON_PLAYER, QFileInfo(m_path).fileName(), m_result.player);
    return QStringLiteral("%1 stays in %2. %3").arg(QFileInfo(m_path).fileName(), QFileInfo(m_path).absolutePath(), m_result.reason);
}

bool CLibraryAddTask::Start()
{
    ShowWaitCursor(true);
    m_worker = std::thread([this] {
        m_result = CITunesTgtDev::AddToITunes(m_path, [this](double fraction) {
            m_progress.store(float(fraction));
            return !m_stop.load();
        });
        m_done.store(true);
        if (m_wakeUp)
            m_wakeUp();
    });
    return true;
}

void CLibraryAddTask::Stop()
{
    m_stop.store(true);
    if (m_worker.joinable())
        m_worker.join();
    ShowWaitCursor(false);
}

void CLibraryAddTask::Abort()
{
    Stop();
}

bool CLibraryAddTask::Poll()
{
    if (!m_done.load())
        return true;
    Stop();
    CITunesTgtDev::ReportLibraryResult(m_result, m_path);
    return false;
}

} // namespace vidlume

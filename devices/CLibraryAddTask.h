#pragma once
// Hands one converted file to the player's media library (CITunesTgtDev::AddToITunes) as a task
// of the document's queue, so the window keeps running while the file is copied onto the player:
// the copy runs on a thread of the task's own, the queue shows its progress, and aborting the
// task stops the copy within one slice and removes what was copied. The wait cursor shows while
// it runs. When it ends, the result is told to the user on the window's thread (Poll).

#include "conversion/ITask.h"
#include "devices/CITunesTgtDev.h"
#include "platform/com/HResult.h"

#include <QString>

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>

namespace vidlume {

class CLibraryAddTask final : public ITask {
public:
    explicit CLibraryAddTask(const QString& path);
    // Stops and joins the copy if it still runs.
    ~CLibraryAddTask() override;

    bool Start() override;
    void Abort() override;
    bool Poll() override;
    float GetProgress() override { return m_progress.load(); }
    QString GetDescription() override;
    void SetWakeUp(std::function<void()> wakeUp) override { m_wakeUp = std::move(wakeUp); }
    bool CountsAsTransfer() const override { return false; }
    // Failed unless the file is on the player now; the text says where it is and why.
    bool Failed() const override { return m_done.load() && m_result.result != S_OK; }
    QString GetResultText() const override;

    // After the task ended: what the library answered (see CITunesTgtDev::AddToITunes).
    const CITunesTgtDev::CLibraryResult& GetResult() const { return m_result; }

private:
    void Stop();
    void ShowWaitCursor(bool show);

    QString m_path;
    std::function<void()> m_wakeUp;
    std::thread m_worker;
    std::atomic<bool> m_stop { false };
    std::atomic<bool> m_done { false };
    std::atomic<float> m_progress { 0.0f };
    CITunesTgtDev::CLibraryResult m_result; // written by the worker before m_done, read after it
    bool m_cursor = false;
};

} // namespace vidlume

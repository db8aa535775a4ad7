#pragma once

#include <QString>

#include <functional>

namespace vidlume {

// A transfer in the document's queue.
class ITask {
public:
    virtual ~ITask() = default;
    // Builds what the transfer needs and starts it; false (already reported to the user) when it
    // cannot start.
    virtual bool Start() = 0;
    // Stops the transfer and removes its partial output.
    virtual void Abort() = 0;
    // True while the transfer runs.
    virtual bool Poll() = 0;
    // The fraction done, normally 0 to 1.
    virtual float GetProgress() = 0;
    virtual QString GetDescription() = 0;
    // Given before Start: called from any thread when the task may have news (it may have
    // ended), so its owner polls at once instead of at its next tick. Must not block.
    virtual void SetWakeUp(std::function<void()> wakeUp) { }
    // False for work that follows a transfer (handing its file on), which the counts of
    // converted and failed items leave out.
    virtual bool CountsAsTransfer() const { return true; }
    // After the task ended by itself (Poll returned false): whether its work failed after all,
    // and what it has to say about how it ended (the reason of a failure, or where the result
    // went), in the user's words. A transcode task tells its own way (CTranscodeTask).
    virtual bool Failed() const { return false; }
    virtual QString GetResultText() const { return {}; }
};

} // namespace vidlume

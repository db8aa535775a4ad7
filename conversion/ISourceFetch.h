#pragma once
// What a task's item needs before it can be converted: the item fetched to a local file first (a
// web video downloaded by a helper program, say). The task owns it, starts it when its turn
// comes, reads its progress while it runs, and converts the file it names once it is done.
// Deleting it ends a fetch still under way at once and removes whatever it fetched: the task
// deletes it when it ends, whichever way.

#include <QString>

#include <functional>

namespace vidlume {

class ISourceFetch {
public:
    virtual ~ISourceFetch() = default;
    // Begins the fetch and returns at once. news runs (on the thread that called Start) when the
    // fetch has moved on or ended; it must not delete the fetch.
    virtual void Start(std::function<void()> news) = 0;
    virtual bool IsDone() const = 0;
    // Once done: the local file, or empty with the reason in GetFailure.
    virtual QString GetPath() const = 0;
    virtual QString GetFailure() const = 0;
    // The fraction fetched, 0 to 1 (0 while it is not known).
    virtual float GetProgress() const = 0;
};

} // namespace vidlume

#pragma once
// Brings a running task's news to the user-interface thread: Post may be called from any thread
// (a graph's streaming thread); Wake then runs on the thread the waker lives in. The posting goes
// through Qt's own queued call, so no object of ours crosses the threads.

#include <QObject>

#include <functional>

namespace vidlume {

class CTaskWaker final : public QObject {
    Q_OBJECT
public:
    explicit CTaskWaker(std::function<void()> wake) : m_wake(std::move(wake)) { }

    // Any thread; never blocks.
    void Post() { QMetaObject::invokeMethod(this, "Wake", Qt::QueuedConnection); }

public slots:
    void Wake()
    {
        if (m_wake)
            m_wake();
    }

private:
    std::function<void()> m_wake;
};

} // namespace vidlume

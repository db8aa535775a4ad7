#pragma once
// Reads a disc for a page off the window's thread: the reading runs on a worker under the busy
// cursor, and its result reaches the page on the window's thread - only the newest reading's, and
// only while the page lives. A disc that spins up or is scratched never holds the window.
// Window thread only; a member of the page it reads for.

#include <QApplication>
#include <QPointer>
#include <QThreadPool>

#include <functional>
#include <memory>
#include <mutex>

namespace vidlume {

// Qt's thread pool and posted events hand work over under locks of their own, which the thread
// sanitizer cannot see. Whoever hands a job or a result over holds this lock while doing so, and
// the job or the result takes it before it looks at what it was given.
inline std::mutex& HandOverLock()
{
    static auto* lock = new std::mutex; // never destroyed: posted calls may end after the statics
    return *lock;
}

class CDiscReading {
public:
    // read runs on a worker and touches nothing of the page; done runs on the window's thread.
    template <class Result>
    void Start(QObject* page, std::function<Result()> read, std::function<void(Result&)> done)
    {
        const int reading = ++m_latest;
        ++m_running;
        QApplication::setOverrideCursor(Qt::BusyCursor);
        QPointer<QObject> owner(page);
        std::function<void()> job = [this, owner, reading, read, done] {
            {
                std::lock_guard handedOver(HandOverLock());
            }
            auto result = std::make_shared<Result>(read());
            std::lock_guard handingOver(HandOverLock());
            QMetaObject::invokeMethod(qApp, [this, owner, reading, result, done] {
                {
                    std::lock_guard handedOver(HandOverLock());
                }
                QApplication::restoreOverrideCursor();
                if (!owner)
                    return; // and this with it
                --m_running;
                if (reading == m_latest)
                    done(*result);
            });
        };
        std::lock_guard handingOver(HandOverLock());
        QThreadPool::globalInstance()->start(std::move(job));
    }
    bool IsRunning() const { return m_running > 0; }

private:
    int m_latest = 0;
    int m_running = 0;
};

} // namespace vidlume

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

namespace vidlume {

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
        QThreadPool::globalInstance()->start([this, owner, reading, read, done] {
            auto result = std::make_shared<Result>(read());
            QMetaObject::invokeMethod(qApp, [this, owner, reading, result, done] {
                QApplication::restoreOverrideCursor();
                if (!owner)
                    return; // and this with it
                --m_running;
                if (reading == m_latest)
                    done(*result);
            });
        });
    }
    bool IsRunning() const { return m_running > 0; }

private:
    int m_latest = 0;
    int m_running = 0;
};

} // namespace vidlume

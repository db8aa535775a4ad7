#pragma once
// Runs a document's queue from a test as the window does.

#include "app/CQuillmoorDoc.h"

#include <QEventLoop>
#include <QTimer>

namespace vidlume::test {

// Polls until the queue is idle: at once when the running task has news, and at least every
// second.
inline void RunToIdle(CQuillmoorDoc& doc)
{
    QEventLoop loop;
    auto previous = doc.SetPollRequest([&] { loop.quit(); });
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, &loop, &QEventLoop::quit);
    tick.start(1000);
    QString status;
    float progress = 0;
    for (bool idle = false; doc.PollTasks(&status, &idle, &progress), !idle;)
        loop.exec();
    doc.SetPollRequest(std::move(previous));
}

} // namespace vidlume::test

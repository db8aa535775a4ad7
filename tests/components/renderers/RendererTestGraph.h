#pragma once
// A graph of a test source (or a media file through the demultiplexer) and the renderers, and a
// record of the pictures the video renderer presented with the stream time at that moment.

#include "platform/com/CClassRegistry.h"
#include "platform/graph/GraphInterfaces.h"
#include "platform/graph/RendererInterfaces.h"

#include <condition_variable>
#include <functional>
#include <mutex>
#include <vector>

namespace vidlume::test {

struct Presented {
    REFERENCE_TIME time;       // of the picture
    REFERENCE_TIME streamTime; // the clock's, when it was presented
    QImage frame;
};

// Records what the renderer presents; every wait is bounded (ten seconds).
class CPresentedLog {
public:
    // streamTime: the stream time now, read when a picture comes.
    void Attach(IVideoRenderer* renderer, std::function<REFERENCE_TIME()> streamTime)
    {
        m_streamTime = std::move(streamTime);
        renderer->SetFrameSink([this](const QImage& frame, REFERENCE_TIME time) {
            const REFERENCE_TIME now = m_streamTime ? m_streamTime() : 0;
            {
                std::lock_guard lock(m_lock);
                m_presented.push_back({ time, now, frame });
            }
            m_changed.notify_all();
        });
    }
    std::vector<Presented> All() const
    {
        std::lock_guard lock(m_lock);
        return m_presented;
    }
    size_t Count() const
    {
        std::lock_guard lock(m_lock);
        return m_presented.size();
    }
    bool WaitFor(const std::function<bool(const std::vector<Presented>&)>& done)
    {
        std::unique_lock lock(m_lock);
        return m_changed.wait_for(lock, std::chrono::seconds(10), [&] { return done(m_presented); });
    }

private:
    std::function<REFERENCE_TIME()> m_streamTime;
    mutable std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<Presented> m_presented;
};

} // namespace vidlume::test

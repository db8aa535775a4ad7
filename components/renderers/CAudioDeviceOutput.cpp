/*
 * Plays 16-bit PCM on the default Qt output device from a thread of its own. Write, Clear and
 * SetPlaying change a byte queue and flags under m_lock. Every 10 ms, Feed on the thread applies
 * play or pause, moves queued bytes into the sink and records the played time that PlayedTime
 * hands out. Open must come before Write. Close sets m_closing and waits for the thread to end.
 */
#include "CAudioDeviceOutput.h"

#include "platform/graph/CSystemClock.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QEventLoop>
#include <QMediaDevices>
#include <QThread>
#include <QTimer>

#include <algorithm>

namespace vidlume {

namespace {

    constexpr int kFeedIntervalMs = 10;
    constexpr size_t kQueueHundredths = 150; // a second and a half

} // namespace

CAudioDeviceOutput::CAudioDeviceOutput() = default;

CAudioDeviceOutput::~CAudioDeviceOutput()
{
    Close();
}

void CAudioDeviceOutput::Open(int sampleRate, int channels)
{
    Close();
    // Readers see "undecided" until Play has tried the device; without a device the state is
    // decided at once with m_hasDevice false.
    m_decided.store(false);
    m_hasDevice.store(false);
    // Each sample is two bytes per channel, with fewer than one channel counted as one; for
    // example, 48 kHz stereo gives 4-byte frames and 192000 bytes a second.
    m_frameBytes = size_t(std::max(channels, 1)) * 2;
    m_bytesPerSecond = size_t(sampleRate) * m_frameBytes;
    {
        std::lock_guard lock(m_lock);
        m_closing = false;
        m_started = false;
        m_queue.clear();
    }
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (device.isNull()) {
        m_decided.store(true);
        return;
    }
    // The sink is created and used only on this thread, inside its own event loop.
    m_thread.reset(QThread::create([this, device, sampleRate, channels] { Play(device, sampleRate, channels); }));
    m_thread->setObjectName(QStringLiteral("Sound output"));
    m_thread->start();
}

void CAudioDeviceOutput::Play(const QAudioDevice& device, int sampleRate, int channels)
{
    QAudioFormat format;
    format.setSampleRate(sampleRate);
    format.setChannelCount(channels);
    format.setSampleFormat(QAudioFormat::Int16);
    std::unique_ptr<QAudioSink> sink;
    QIODevice* io = nullptr;
    if (device.isFormatSupported(format)) {
        sink = std::make_unique<QAudioSink>(device, format);
        // The device buffer is a fifth of a second, for example 38400 bytes at 48 kHz stereo.
        sink->setBufferSize(qsizetype(m_bytesPerSecond / 5));
        io = sink->start();
        if (!io || sink->error() != QAudio::NoError)
            sink.reset();
    }
    if (!sink) {
        m_decided.store(true);
        return;
    }
    // The sink starts suspended, and Feed resumes it once m_playing is set.
    sink->suspend();
    m_hasDevice.store(true);
    m_decided.store(true);
    QEventLoop loop;
    QTimer timer;
    bool applied = false; // whether the sink plays
    QObject::connect(&timer, &QTimer::timeout, &loop, [&] {
        if (!Feed(sink.get(), io, &applied))
            loop.quit();
    });
    timer.start(kFeedIntervalMs);
    loop.exec();
    timer.stop();
    sink->stop();
}

bool CAudioDeviceOutput::Feed(QAudioSink* sink, QIODevice* io, bool* applied)
{
    std::lock_guard lock(m_lock);
    // Returning false quits the loop; Play then stops the sink and the thread ends, which is what
    // Close waits for.
    if (m_closing)
        return false;
    if (sink->error() != QAudio::NoError && sink->error() != QAudio::UnderrunError) {
        // The device went away: the clock goes on with the system's, the sound is dropped.
        m_queue.clear();
        m_started = false;
        return true;
    }
    // applied follows the sink's real state, so resume and suspend are called only on a change.
    if (m_playing != *applied) {
        *applied = m_playing;
        if (m_playing)
            sink->resume();
        else
            sink->suspend();
    }
    const qsizetype free = sink->bytesFree();
    if (m_playing && free > 0 && !m_queue.empty()) {
        // Only as much as the sink has room for is written, and the rest stays queued.
        const size_t n = std::min(size_t(free), m_queue.size());
        const qint64 written = io->write(reinterpret_cast<const char*>(m_queue.data()), qint64(n));
        if (written > 0) {
            m_queue.erase(m_queue.begin(), m_queue.begin() + std::ptrdiff_t(written));
            m_started = true;
        }
    }
    // Microseconds times 10 give 100-ns units, and m_readAt records when they were read so the
    // time can be carried forward.
    m_played = REFERENCE_TIME(sink->processedUSecs()) * 10;
    m_readAt = CSystemClock::Now();
    return true;
}

void CAudioDeviceOutput::Close()
{
    if (m_thread) {
        {
            std::lock_guard lock(m_lock);
            m_closing = true;
        }
        m_thread->wait();
        m_thread.reset();
    }
    std::lock_guard lock(m_lock);
    m_queue.clear();
    m_playing = false;
    m_started = false;
}

void CAudioDeviceOutput::Write(const uint8_t* data, size_t bytes)
{
    std::lock_guard lock(m_lock);
    m_queue.insert(m_queue.end(), data, data + bytes);
    // For example, at 192000 bytes a second the limit is 288000. A queue of 288006 bytes drops 6,
    // rounded up to 8 for 4-byte frames, all taken from the oldest bytes.
    const size_t limit = m_bytesPerSecond * kQueueHundredths / 100;
    if (m_queue.size() > limit) {
        size_t drop = m_queue.size() - limit;
        drop += (m_frameBytes - drop % m_frameBytes) % m_frameBytes; // whole sample frames
        m_queue.erase(m_queue.begin(), m_queue.begin() + std::ptrdiff_t(std::min(drop, m_queue.size())));
    }
}

void CAudioDeviceOutput::Clear()
{
    std::lock_guard lock(m_lock);
    m_queue.clear();
}

void CAudioDeviceOutput::SetPlaying(bool playing)
{
    std::lock_guard lock(m_lock);
    m_playing = playing;
}

bool CAudioDeviceOutput::PlayedTime(REFERENCE_TIME* played, REFERENCE_TIME* readAt) const
{
    std::lock_guard lock(m_lock);
    // The result is false while paused or before any bytes have reached the device.
    if (!m_playing || !m_started)
        return false;
    *played = m_played;
    *readAt = m_readAt;
    return true;
}

size_t CAudioDeviceOutput::Queued() const
{
    std::lock_guard lock(m_lock);
    return m_queue.size();
}

} // namespace vidlume

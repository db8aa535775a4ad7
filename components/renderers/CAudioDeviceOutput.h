#pragma once
// The sound renderer's way to the default output device: a thread of its own with an event loop,
// where a QAudioSink is opened and fed every 10 ms from a queue the streaming thread fills. The
// callers only exchange state with that thread under a short lock; nothing waits for the device
// but Close, which joins the thread (it ends within one feeding interval).
//
// Open looks the default output up (a null device means silence) and starts the thread;
// HasDevice tells, once the thread has tried to open it (Decided), whether sound goes out. Write appends 16-bit PCM to the queue (bounded: the oldest sound is dropped past a
// second and a half). PlayedTime is the device's processed time since Open, with the system time
// at which it was read, for the renderer's clock.

#include "platform/graph/MediaType.h"


#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

class QAudioDevice;
class QAudioSink;
class QIODevice;
class QThread;

namespace vidlume {

class CAudioDeviceOutput final {
public:
    CAudioDeviceOutput();
    ~CAudioDeviceOutput();
    CAudioDeviceOutput(const CAudioDeviceOutput&) = delete;
    CAudioDeviceOutput& operator=(const CAudioDeviceOutput&) = delete;

    // Starts the thread that opens the default output for 16-bit PCM of the rate and channels.
    void Open(int sampleRate, int channels);
    // Closes the device and joins the thread.
    void Close();

    bool Decided() const { return m_decided.load(); }
    bool HasDevice() const { return m_hasDevice.load(); }
    void Write(const uint8_t* data, size_t bytes);
    // Drops what is queued (a flush).
    void Clear();
    void SetPlaying(bool playing);
    // False while nothing plays; otherwise the processed time and when it was read.
    bool PlayedTime(REFERENCE_TIME* played, REFERENCE_TIME* readAt) const;
    // Bytes queued and not yet handed to the device.
    size_t Queued() const;

private:
    // On the output thread.
    void Play(const QAudioDevice& device, int sampleRate, int channels);
    // False once Close asks the thread to end.
    bool Feed(QAudioSink* sink, QIODevice* io, bool* applied);

    std::unique_ptr<QThread> m_thread;
    std::atomic<bool> m_decided { false };
    std::atomic<bool> m_hasDevice { false };
    size_t m_bytesPerSecond = 0;
    size_t m_frameBytes = 2;

    mutable std::mutex m_lock;
    std::vector<uint8_t> m_queue;
    bool m_playing = false;
    bool m_closing = false;
    bool m_started = false; // the device has taken sound since Open or Clear
    REFERENCE_TIME m_played = 0;
    REFERENCE_TIME m_readAt = 0;
};

} // namespace vidlume

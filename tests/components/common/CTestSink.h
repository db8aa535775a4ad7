#pragma once
// The component tests' recording renderer: one input pin "In" that takes what its predicate
// accepts (any video, audio or subtitle type unless told otherwise) and records every sample that
// arrives - times, flags, a packet's decoding time and size, a frame's format - and the data of
// every packet (shared with what was delivered) and of the first frame; pictures are not all kept,
// they would pin the decoders' memory. It ends like every renderer (EC_COMPLETE once its input
// ended), counts flushes, and can run a hook on the streaming thread after each sample.
//
// What it recorded is read from the test's thread at any time; WaitForSamples and WaitUntilEnded
// wait with a bound.

#include "components/ffmpeg/FFmpegHolders.h"
#include "platform/graph/CBaseFilter.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <vector>

namespace vidlume::test {

class CTestSink final : public CBaseFilter {
public:
    static constexpr CLSID kClsid = MakeGuid("5E1F2C3A-7B4D-4E6F-9A0B-1C2D3E4F5A6B");
    using Predicate = std::function<bool(const CMediaType&)>;

    struct Sample {
        REFERENCE_TIME start = kNoTime, stop = kNoTime;
        REFERENCE_TIME dts = kNoTime; // of a packet
        int size = 0;                 // of a packet
        bool syncPoint = false;
        bool discontinuity = false;
        int flushesBefore = 0; // flushes seen when it arrived
        // Of a frame.
        int format = -1;
        int width = 0, height = 0;
        int samples = 0, channels = 0, sampleRate = 0;
        int colorspace = 0;
        CMediaSample data; // the packet as it arrived (its data shared); empty for a frame

        const AVPacket* Packet() const { return data.Packet(); }
    };

    explicit CTestSink(Predicate accepts = AnyMedia());

    // What arrived so far.
    std::vector<Sample> Samples() const;
    size_t Count() const;
    bool Ended() const;
    int Flushes() const;
    const AVFrame* FirstFrame() const { return m_first.get(); }
    // Also keeps the first frame whose start is at or after t (set before the run), for
    // FrameFrom.
    void KeepFrameFrom(REFERENCE_TIME t);
    const AVFrame* FrameFrom() const { return m_kept.get(); }
    // Audio samples per channel over every frame that arrived.
    int64_t TotalSamples() const;
    CMediaType ConnectedType() const;
    IPin* Input() const;
    // Runs after each received sample with the number received so far.
    void SetHook(std::function<void(size_t)> hook);
    // Runs with each received sample itself, on the streaming thread, before it is recorded:
    // for a test that looks into the data (pixels, sound) of every sample.
    void SetInspector(std::function<void(const CMediaSample&)> inspector);

    // Wait until that many samples arrived, or the input ended; false (and a test failure) after
    // the limit.
    bool WaitForSamples(size_t count, std::chrono::milliseconds limit = std::chrono::seconds(30));
    bool WaitUntilEnded(std::chrono::milliseconds limit = std::chrono::seconds(30));

    // Predicates.
    static Predicate AnyMedia();
    static Predicate MajorType(const Guid& major);
    static Predicate AnyRawVideo();
    static Predicate AnyRawAudio();
    static Predicate VideoSubtype(const Guid& subtype);
    static Predicate AudioOf(AVSampleFormat format, int channels);

private:
    class CInput;
    void Record(const CMediaSample& sample);

    CInput* m_input;
    mutable std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<Sample> m_samples;
    AVFramePtr m_first;
    AVFramePtr m_kept;
    REFERENCE_TIME m_keepFrom = INT64_MAX;
    bool m_ended = false;
    int m_flushes = 0;
    std::function<void(size_t)> m_hook;
    std::function<void(const CMediaSample&)> m_inspector;
};

} // namespace vidlume::test

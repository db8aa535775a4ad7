#pragma once
// Where the demultiplexer's output begins when streaming starts at a position: at the last key
// frame of the main video stream at or before the start, the other streams with the packet
// playing at that picture. Packets are held from the latest such key frame on (within a bound,
// for a stream with no key frame in sight) and released once the video passes the start. Without
// video every packet decodes on its own: what ends before the start is dropped. After the start
// is found, packets of the other streams from before the key frame (muxed late) are dropped too.
// One per run of the streaming thread (a seek starts afresh).

#include "components/ffmpeg/FFmpegHolders.h"
#include "platform/graph/FilterAuthoring.h"

#include <vector>

namespace vidlume {

class CStartSkipper {
public:
    // start: where streaming begins (0 or less: at the beginning, nothing to skip); mainVideo:
    // the stream whose key frames decide (-1: no video); seeked: the input was placed by a seek,
    // so a start passed without a key frame before it means the seek landed too late.
    // subtitleStreams: streams whose packets do not tell how long they show (a DVD subpicture
    // shown from before the start is still on the screen at it); theirs are never dropped for
    // lying before the key frame - the decoder knows when each ends.
    CStartSkipper(REFERENCE_TIME start, int mainVideo, bool seeked, std::vector<int> subtitleStreams = {});

    enum class Verdict {
        Drop,     // nothing to deliver
        Held,     // taken (the packet moved in), to be released with the key frame
        Deliver,  // deliver it - after the packets TakeReleased hands out
        Overshot, // the seek landed past the key frame before the start: seek further back
    };
    // A packet (times in reference time) in the order the container gives them.
    Verdict Take(AVPacketPtr& packet);
    // The held packets that go out before the packet Take just said Deliver to, in order.
    std::vector<AVPacketPtr> TakeReleased();
    // At the end of the data: held packets of the other streams that play past the start (the
    // video ended before it; the sound may go on).
    std::vector<AVPacketPtr> TakeLeftOver();

private:
    bool BeforeKey(const AVPacket* packet) const;

    const REFERENCE_TIME m_start;
    const int m_mainVideo;
    const bool m_seeked;
    const std::vector<int> m_subtitleStreams;
    bool m_skipping;
    std::vector<AVPacketPtr> m_held;
    size_t m_heldBytes = 0;
    bool m_heldKey = false;
    REFERENCE_TIME m_keyTime = kNoTime; // where the other streams begin
    std::vector<AVPacketPtr> m_released;
};

} // namespace vidlume

// Where streaming from a position begins, packet by packet: the key frame before the start and
// what plays with it, nothing earlier, and a seek that landed too late is noticed.

#include "components/sources/CStartSkipper.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace vidlume;

namespace {

constexpr int kVideo = 0, kAudio = 1, kSubtitle = 2;
// REFERENCE_TIME counts 100 ns, so one millisecond is 10,000 units.
constexpr REFERENCE_TIME kMs = 10'000;

struct Packet {
    int stream;
    REFERENCE_TIME ms; // pts
    bool key = false;
};

AVPacketPtr Make(const Packet& p)
{
    AVPacketPtr packet(av_packet_alloc());
    packet->stream_index = p.stream;
    packet->pts = packet->dts = p.ms * kMs;
    // Subtitle packets get duration 0, so the skipper cannot drop them for ending before the
    // start.
    packet->duration = p.stream == kSubtitle ? 0 : 40 * kMs; // a subpicture's length is inside it
    packet->size = 100;
    if (p.key)
        packet->flags |= AV_PKT_FLAG_KEY;
    return packet;
}

std::string Name(const AVPacket& p)
{
    return (p.stream_index == kVideo ? "v" : p.stream_index == kSubtitle ? "s" : "a") + std::to_string(p.pts / kMs);
}

// What goes out, in order, as the demultiplexer delivers it; "overshot" when the skipper says so.
std::vector<std::string> Feed(CStartSkipper& skipper, const std::vector<Packet>& packets)
{
    std::vector<std::string> out;
    for (const Packet& p : packets) {
        AVPacketPtr packet = Make(p);
        // Anything other than Overshot or Deliver leaves the packet with the skipper, held or
        // dropped. Held ones come out later through TakeReleased or TakeLeftOver.
        const auto verdict = skipper.Take(packet);
        if (verdict == CStartSkipper::Verdict::Overshot) {
            out.push_back("overshot");
            return out;
        }
        if (verdict != CStartSkipper::Verdict::Deliver)
            continue;
        // Packets held earlier are released ahead of the delivered one, keeping their order.
        for (const AVPacketPtr& early : skipper.TakeReleased())
            out.push_back(Name(*early));
        out.push_back(Name(*packet));
    }
    // What is still held when the input ends comes out last, marked " at the end".
    for (const AVPacketPtr& late : skipper.TakeLeftOver())
        out.push_back(Name(*late) + " at the end");
    return out;
}

} // namespace

TEST(StartSkipperTest, BeginsAtTheKeyFrameBeforeTheStart)
{
    struct Case {
        const char* name;
        REFERENCE_TIME startMs;
        int mainVideo;
        bool seeked;
        std::vector<Packet> packets;
        std::vector<std::string> expected;
    };
    // With start 1000 and the key frame at 800, a700 ends at 740 and is dropped. a790 ends at 830,
    // past the picture, so it plays. a500 arrives late but ends before the start and is dropped.
    // Without video, a960 ends exactly at 1000 and is dropped, while a970 ends at 1010 and is
    // kept.
    const Case cases[] = {
        { "from the beginning everything goes", 0, kVideo, false,
            { { kVideo, 0, true }, { kAudio, 0 }, { kVideo, 40 } }, { "v0", "a0", "v40" } },
        { "the later key frame wins; sound from its picture on", 1000, kVideo, false,
            { { kVideo, 0, true }, { kAudio, 0 }, { kVideo, 800, true }, { kAudio, 700 }, { kAudio, 790 }, { kVideo, 840 },
                { kAudio, 1000 }, { kVideo, 1040 }, { kAudio, 500 }, { kVideo, 1080 } },
            { "v800", "a790", "v840", "a1000", "v1040", "v1080" } },
        { "data that begins past the start begins at its first key frame", 1000, kVideo, false,
            { { kVideo, 1200 }, { kVideo, 1240, true }, { kVideo, 1280 } }, { "v1240", "v1280" } },
        { "a seek that landed past the key frame", 1000, kVideo, true,
            { { kAudio, 1100 }, { kVideo, 1200 } }, { "overshot" } },
        { "without video, what ends before the start is dropped", 1000, -1, false,
            { { kAudio, 900 }, { kAudio, 960 }, { kAudio, 970 }, { kAudio, 1000 } }, { "a970", "a1000" } },
        { "video that ends before the start leaves the sound that plays past it", 1000, kVideo, false,
            { { kVideo, 0, true }, { kAudio, 900 }, { kAudio, 1000 } }, { "a1000 at the end" } },
        { "a subtitle from before the key frame may still show at the start", 1000, kVideo, false,
            { { kVideo, 0, true }, { kSubtitle, 300 }, { kAudio, 300 }, { kVideo, 800, true }, { kSubtitle, 500 }, { kVideo, 1040 },
                { kSubtitle, 700 }, { kAudio, 700 } },
            { "s300", "v800", "s500", "v1040", "s700" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Arguments: the start time, the main video stream (-1 for none), whether a seek led here,
        // and the subtitle streams.
        CStartSkipper skipper(c.startMs * kMs, c.mainVideo, c.seeked, { kSubtitle });
        EXPECT_EQ(Feed(skipper, c.packets), c.expected);
    }
}

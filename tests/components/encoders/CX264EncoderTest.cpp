// The H.264 encoder in a graph, configured as the MPEG-4 format handler does it, its output
// decoded back with libavcodec.

#include "TestEncoderGraph.h"
#include "TestMedia.h"

#include "platform/graph/ModuleParameterIds.h"

#include <gtest/gtest.h>

using namespace vidlume;
using namespace vidlume::test;

namespace {

// 333'333 units of 100 ns is slightly under 1/30 s, so 30 frames span 9'999'990 units rather than
// a full second.
constexpr REFERENCE_TIME kFrameDuration = 333'333; // 30 frames per second
// 60 frames × 333'333 = 19'999'980 units, which is the roughly two-second span BitRate divides by.
constexpr int kFrames = 60;

// Setting PARAM_AvcStream to 1 asks for length-prefixed output with an avcC header;
// WritesAnnexBWhenNotForMp4 sets 0 instead. EXPECT is used rather than ASSERT, so a rejected
// setting is recorded but the remaining settings are still applied.
void ConfigureAsHandler(IModuleConfig* config, int device, int kbitPerSecond)
{
    EXPECT_EQ(config->SetValue(PARAM_EncoderDeviceOption, VARIANT::I4(device)), S_OK);
    EXPECT_EQ(config->SetValue(PARAM_AvcStream, VARIANT::I4(1)), S_OK);
    EXPECT_EQ(config->CommitChanges(), S_OK);
    EXPECT_EQ(config->SetValue(PARAM_RateControl, VARIANT::I4(0)), S_OK);
    EXPECT_EQ(config->SetValue(PARAM_BitRate, VARIANT::I4(kbitPerSecond * 1000)), S_OK);
    EXPECT_EQ(config->CommitChanges(), S_OK);
}

} // namespace

TEST(CX264Encoder, EncodesForEachDevice)
{
    struct Case {
        const char* name;
        int device;
        int width, height;
        int kbit;
        // 66, 77 and 100 are the H.264 profile_idc values for Baseline, Main and High.
        int profile; // profile_idc
        // When the level is 0, the avcC level byte is not checked, but the decoder's level is
        // still compared with it.
        int level;   // 0: x264's choice
    };
    // The fourth case keeps the iPod device but uses 640×480, and expects level_idc 30 instead of
    // the 13 of the 320×240 iPod case.
    const Case cases[] = {
        { "iPod", 15, 320, 240, 600, 66, 13 },
        { "iPhone", 0, 480, 360, 970, 66, 30 },
        { "iPad", 2, 1024, 768, 2000, 77, 31 },
        { "iPod profile, picture beyond its level", 15, 640, 480, 600, 66, 30 },
        { "no device", 7, 640, 480, 1000, 100, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CTestEncoderGraph graph(CLSID_H264Encoder, I420Type(c.width, c.height, kFrameDuration), kFrames,
            [&](int i) { return MovingPicture(c.width, c.height, i, kFrameDuration); });
        graph.Encode([&](IModuleConfig* config) { ConfigureAsHandler(config, c.device, c.kbit); });
        if (HasFatalFailure())
            return;

        const CMediaType type = graph.OutputType();
        EXPECT_EQ(type.subtype, MEDIASUBTYPE_AVC1);
        ASSERT_NE(type.VideoInfo2(), nullptr);
        EXPECT_EQ(type.VideoInfo2()->bmiHeader.biWidth, c.width);
        EXPECT_EQ(type.VideoInfo2()->bmiHeader.biHeight, c.height);
        EXPECT_EQ(type.VideoInfo2()->AvgTimePerFrame, kFrameDuration);
        const std::vector<uint8_t> avcC = type.ExtraData();
        // In avcC, byte 0 is the configuration version, byte 1 the profile and byte 3 the level;
        // seven bytes reach the SPS count.
        ASSERT_GE(avcC.size(), 7u);
        EXPECT_EQ(avcC[0], 1);
        EXPECT_EQ(avcC[1], c.profile);
        if (c.level) {
            EXPECT_EQ(avcC[3], c.level);
        }

        const auto samples = graph.Samples();
        EXPECT_EQ(samples.size(), size_t(kFrames)) << "every delayed frame drained";
        const Decoded decoded = DecodeAll(type, samples);
        EXPECT_TRUE(decoded.opened);
        EXPECT_EQ(decoded.failures, 0);
        EXPECT_EQ(decoded.frames, kFrames);
        EXPECT_EQ(decoded.width, c.width);
        EXPECT_EQ(decoded.height, c.height);
        // libavcodec may add constraint bits above the low byte, for example 578 for constrained
        // Baseline; masking with 0xFF leaves 66.
        EXPECT_EQ(decoded.profile & 0xFF, c.profile) << "the SPS's profile";
        EXPECT_EQ(decoded.level, avcC[3]) << "the SPS's level";
        // One-pass rate control over two seconds lands within 30% of the target.
        EXPECT_NEAR(BitRate(samples, kFrames * kFrameDuration / 1e7) / (c.kbit * 1000), 1.0, 0.3);

        // Only the Baseline cases expect no B-frames; the Main and High cases expect them.
        EXPECT_EQ(ExpectVideoTimes(samples, kFrames, kFrameDuration), c.profile != 66) << "B-frames only outside Baseline";
    }
}

TEST(CX264Encoder, WritesAnnexBWhenNotForMp4)
{
    constexpr int kShort = 30;
    CTestEncoderGraph graph(CLSID_H264Encoder, I420Type(320, 240, kFrameDuration), kShort,
        [](int i) { return MovingPicture(320, 240, i, kFrameDuration); });
    // Only the stream form is set here; the device and rate settings keep their defaults.
    graph.Encode([](IModuleConfig* config) {
        EXPECT_EQ(config->SetValue(PARAM_AvcStream, VARIANT::I4(0)), S_OK);
        EXPECT_EQ(config->CommitChanges(), S_OK);
    });
    if (HasFatalFailure())
        return;
    const CMediaType type = graph.OutputType();
    EXPECT_EQ(type.subtype, MEDIASUBTYPE_H264);
    const std::vector<uint8_t> extra = type.ExtraData();
    ASSERT_GE(extra.size(), 5u);
    // The header begins with a four-byte start code followed by NAL header 0x67, whose low five
    // bits give type 7, an SPS.
    EXPECT_EQ(std::vector<uint8_t>(extra.begin(), extra.begin() + 5), (std::vector<uint8_t> { 0, 0, 0, 1, 0x67 }));
    const auto samples = graph.Samples();
    ASSERT_EQ(samples.size(), size_t(kShort));
    for (const auto& s : samples) {
        const AVPacket* p = s.Packet();
        ASSERT_GE(p->size, 5);
        // In a 00 00 00 01 start code the fourth byte is 1, so p->data[4] is the first NAL's
        // header.
        EXPECT_EQ(std::vector<uint8_t>(p->data, p->data + 3), (std::vector<uint8_t> { 0, 0, 0 })) << "a start code, not a length";
        if (s.syncPoint) {
            // A key frame begins with an SPS, so decoding can start at any sync point.
            EXPECT_EQ(p->data[4] & 0x1F, 7) << "key frames repeat the SPS";
        }
    }
    const Decoded decoded = DecodeAll(type, samples);
    EXPECT_EQ(decoded.failures, 0);
    EXPECT_EQ(decoded.frames, kShort);
}

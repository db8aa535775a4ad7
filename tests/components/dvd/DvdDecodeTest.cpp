// A DVD title from the fixture through the whole reading part, built by the video DVD device: DVD
// title source -> second demultiplexer (DVD settings) -> MPEG-2 video decoder (with the
// subpicture drawn in) and, for AC-3, the AC-3 decoder.

#include "components/ComponentGroups.h"
#include "devices/CVideoDVDSrcDev.h"
#include "platform/com/CClassRegistry.h"
#include "platform/graph/CFilterGraph.h"
#include "tests/components/Fixtures.h"
#include "tests/components/common/CTestSink.h"
#include "tests/components/common/GraphRun.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavutil/log.h>
}

#include <mutex>

using namespace vidlume;
using namespace vidlume::test;

namespace {

constexpr REFERENCE_TIME kSecond = kUnitsPerSecond;

void RegisterGroups()
{
    static std::once_flag once;
    std::call_once(once, [] {
        av_log_set_level(AV_LOG_FATAL);
        CFilterGraph::Register();
        RegisterSourceComponents();
        RegisterDecoderComponents();
    });
}

struct TitleGraph {
    ComPtr<IGraphBuilder> graph;
    ComPtr<CTestSink> video, audio;
    std::string audioPin; // the demultiplexer's pin taken for the audio
};

// The demultiplexer's pin a sound output comes from: the pin itself, or the one feeding its
// decoder.
std::string DemultiplexerPinOf(IPin* out)
{
    PIN_INFO info;
    if (FAILED(out->QueryPinInfo(&info)) || !info.pFilter)
        return {};
    std::string id;
    out->QueryId(&id);
    ComPtr<IPin> in, upstream;
    if (SUCCEEDED(info.pFilter->FindPin("In", in.ReleaseAndGetAddressOf())) && SUCCEEDED(in->ConnectedTo(upstream.ReleaseAndGetAddressOf())))
        upstream->QueryId(&id);
    return id;
}

// Builds a title of the fixture's disc as the video DVD device builds it - title 1 (the first
// chain) or title 3 (chains 1, 2 and 1 again) - with sinks on the decoded video and the chosen
// sound.
HRESULT BuildTitle(int titleIndex, int audio, int subtitle, TitleGraph* t)
{
    RegisterGroups();
    qputenv("VIDLUME_DRIVES", ("E=optical:" + FixturePath("dvd")).c_str());
    CVideoDVDSrcDev device(nullptr);
    const bool read = device.ReadDisc();
    qunsetenv("VIDLUME_DRIVES");
    if (!read || !device.GetTitle(titleIndex))
        return E_FAIL;
    CTitleInfo title = *device.GetTitle(titleIndex);
    title.m_audioStream = audio;
    title.m_subtitleStream = subtitle;
    HRESULT hr;
    ComPtr<IPin> videoOut, audioOut;
    if (FAILED(hr = CoCreateInstance(CLSID_FilterGraph, &t->graph)) || FAILED(hr = device.BuildTitleGraph(t->graph.Get(), title, &videoOut, &audioOut, nullptr)))
        return hr;
    t->audioPin = DemultiplexerPinOf(audioOut.Get());
    t->video = MakeComObject<CTestSink>(CTestSink::AnyRawVideo());
    t->audio = MakeComObject<CTestSink>();
    if (FAILED(hr = t->graph->AddFilter(t->video.Get(), "Video")) || FAILED(hr = t->graph->ConnectDirect(videoOut.Get(), t->video->Input(), nullptr))
        || FAILED(hr = t->graph->AddFilter(t->audio.Get(), "Audio")) || FAILED(hr = t->graph->ConnectDirect(audioOut.Get(), t->audio->Input(), nullptr)))
        return hr;
    return S_OK;
}

// Presentation times never go back, and the last one lies at the end of the title.
void CheckContinuous(const CTestSink& sink, REFERENCE_TIME duration)
{
    const auto samples = sink.Samples();
    ASSERT_FALSE(samples.empty());
    REFERENCE_TIME last = kNoTime;
    int backwards = 0;
    for (const auto& s : samples) {
        if (s.start == kNoTime)
            continue;
        backwards += last != kNoTime && s.start < last;
        last = s.start;
    }
    EXPECT_EQ(backwards, 0);
    EXPECT_GT(last, duration - kSecond / 2);
    EXPECT_LT(last, duration + kSecond / 10);
}

} // namespace

// The audio stream is chosen by its place among the audio pins: 0 is the AC-3 stream, decoded by
// the AC-3 decoder; 1 the MPEG stream, left to the target's own connection. A title that goes
// back to an earlier program chain decodes on continuously for its whole length.
TEST(DvdDecodeTest, TitleDecodesWithTheChosenAudio)
{
    struct Case {
        int title;
        int audio;
        const char* pin;
        bool decoded;
        REFERENCE_TIME duration;
        size_t pictures;
    };
    const Case cases[] = {
        { 0, 0, "Audio 0x80", true, 4 * kSecond, 100 },
        { 2, 0, "Audio 0x80", true, 10 * kSecond, 250 },
        { 2, 1, "Audio 0xC0", false, 10 * kSecond, 250 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.pin) + " of title " + std::to_string(c.title + 1));
        TitleGraph t;
        ASSERT_EQ(BuildTitle(c.title, c.audio, 0, &t), S_OK);
        EXPECT_EQ(t.audioPin, c.pin);
        const RunResult run = RunToEnd(t.graph.Get());
        ASSERT_EQ(run.event, EC_COMPLETE) << HResultToString(run.error);
        EXPECT_EQ(t.video->Samples().size(), c.pictures);
        CheckContinuous(*t.video, c.duration);
        CheckContinuous(*t.audio, c.duration);
        if (c.decoded) {
            EXPECT_EQ(t.audio->ConnectedType().majortype, MEDIATYPE_Audio);
            EXPECT_GT(t.audio->TotalSamples(), 48000 * (c.duration / kSecond) - 48000 / 2);
        } else {
            EXPECT_EQ(t.audio->ConnectedType().subtype, MEDIASUBTYPE_MPEG1AudioPayload);
        }
    }
}

// The subpicture stream is drawn into the pictures where the subtitle is, in the colour of the
// disc's palette (the box is yellow: Y 210, Cb 16 in the program chain's palette), and nowhere
// else.
TEST(DvdDecodeTest, SubpictureIsDrawnIntoThePicture)
{
    const AVFrame* frames[2] = {};
    TitleGraph graphs[2];
    for (int subtitle : { 0, -1 }) {
        TitleGraph& t = graphs[subtitle < 0];
        ASSERT_EQ(BuildTitle(0, 0, subtitle, &t), S_OK);
        t.video->KeepFrameFrom(2 * kSecond);
        const RunResult run = RunToEnd(t.graph.Get());
        ASSERT_EQ(run.event, EC_COMPLETE);
        frames[subtitle < 0] = t.video->FrameFrom();
        ASSERT_TRUE(frames[subtitle < 0]);
    }
    const AVFrame* with = frames[0];
    const AVFrame* without = frames[1];
    ASSERT_EQ(with->format, AV_PIX_FMT_YUV420P);
    ASSERT_EQ(without->format, AV_PIX_FMT_YUV420P);
    int differOutside = 0, inside = 0, yellow = 0;
    for (int y = 0; y < with->height; ++y)
        for (int x = 0; x < with->width; ++x) {
            const uint8_t a = with->data[0][y * with->linesize[0] + x];
            const uint8_t b = without->data[0][y * without->linesize[0] + x];
            const uint8_t cb = with->data[1][(y / 2) * with->linesize[1] + x / 2];
            const bool box = x >= 96 && x < 256 && y >= 200 && y < 248;
            inside += box;
            if (box) {
                yellow += std::abs(a - 210) <= 3 && cb < 40;
            } else {
                differOutside += a != b;
            }
        }
    EXPECT_GT(yellow, inside * 95 / 100);
    EXPECT_EQ(differOutside, 0);
}

// The DVD device's start and stop positions: Pause, then absolute positions through the graph's
// seeking, the start possibly unset (-1). The title's own timeline counts, across the place where
// its third range starts its times over.
TEST(DvdDecodeTest, StartAndStopPositionsOfATitle)
{
    struct Case {
        REFERENCE_TIME start, stop;
    };
    for (const Case& c : { Case { 7 * kSecond, 9 * kSecond }, Case { -1, 3 * kSecond } }) {
        SCOPED_TRACE(std::to_string(c.start) + " to " + std::to_string(c.stop));
        TitleGraph t;
        ASSERT_EQ(BuildTitle(2, 0, 0, &t), S_OK);
        ComPtr<IMediaControl> control;
        ComPtr<IMediaSeeking> seeking;
        ASSERT_EQ(t.graph.As(&control), S_OK);
        ASSERT_EQ(t.graph.As(&seeking), S_OK);
        ASSERT_EQ(control->Pause(), S_OK);
        REFERENCE_TIME start = c.start, stop = c.stop;
        ASSERT_EQ(seeking->SetPositions(&start, AM_SEEKING_AbsolutePositioning, &stop, AM_SEEKING_AbsolutePositioning), S_OK);
        const RunResult run = RunToEnd(t.graph.Get());
        ASSERT_EQ(run.event, EC_COMPLETE) << HResultToString(run.error);
        const auto pictures = t.video->Samples();
        ASSERT_FALSE(pictures.empty());
        // From the key frame before the start (a group of pictures is 0.6 s here) to the stop
        // (which the demultiplexer applies to decoding times: the last picture shown may lie
        // one picture, 40 ms, past it).
        const REFERENCE_TIME from = std::max<REFERENCE_TIME>(c.start, 0);
        const REFERENCE_TIME picture = kSecond / 25;
        EXPECT_LE(pictures.front().start, from + picture / 2);
        EXPECT_GT(pictures.front().start, from - kSecond);
        EXPECT_LE(pictures.back().start, c.stop + picture);
        EXPECT_GT(pictures.back().start, c.stop - kSecond / 5);
        CheckContinuous(*t.video, pictures.back().start + 1);
        const auto sound = t.audio->Samples();
        ASSERT_FALSE(sound.empty());
        EXPECT_LT(sound.back().start, c.stop + picture);
    }
}

// A DVD title from the fixture through the whole reading part, built the way the video DVD
// device builds it: DVD title source -> second demultiplexer (DVD settings) -> MPEG-2 video
// decoder (with the subpicture drawn in) and, for AC-3, the AC-3 decoder.

#include "components/ComponentGroups.h"
#include "components/sources/CLavfDemultiplexer.h"
#include "platform/com/CClassRegistry.h"
#include "platform/disc/CDvdVolume.h"
#include "platform/disc/IDvdTitleRanges.h"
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

// The sectors of the fixture's title set 1 program chains, read from its information file.
std::pair<uint32_t, uint32_t> ChainSectors(int pgc)
{
    QString error;
    auto volume = CDvdVolume::Open(QString::fromStdString(FixturePath("dvd/VIDEO_TS")), &error);
    QByteArray ifo;
    if (!volume || !volume->ReadInfoFile(1, &ifo))
        return {};
    auto be = [&ifo](int at, int size) {
        uint32_t v = 0;
        for (int i = 0; i < size; ++i)
            v = v << 8 | uint8_t(ifo[at + i]);
        return v;
    };
    const int table = int(be(0xCC, 4)) * 2048;
    const int chain = table + int(be(table + 8 + 8 * (pgc - 1) + 4, 4));
    const int cells = chain + int(be(chain + 0xE8, 2));
    const int count = uint8_t(ifo[chain + 3]);
    return { be(cells + 8, 4), be(cells + (count - 1) * 24 + 20, 4) };
}

struct TitleGraph {
    ComPtr<IGraphBuilder> graph;
    ComPtr<IBaseFilter> source, demux, audioDecoder, videoDecoder;
    ComPtr<CTestSink> video, audio;
    std::string audioPin; // the demultiplexer's pin taken for the audio
};

HRESULT FindPin(IBaseFilter* filter, const std::string& id, ComPtr<IPin>* pin)
{
    return filter->FindPin(id, pin->ReleaseAndGetAddressOf());
}

// Builds the title's graph with sinks on the decoded video and the chosen audio.
HRESULT BuildTitle(const std::vector<int>& chains, int audio, int subtitle, TitleGraph* t)
{
    RegisterGroups();
    HRESULT hr;
    if (FAILED(hr = CoCreateInstance(CLSID_FilterGraph, &t->graph)) || FAILED(hr = CoCreateInstance(CLSID_DVDTitleSource, &t->source))
        || FAILED(hr = CoCreateInstance(CLSID_Demultiplexer2, &t->demux)) || FAILED(hr = CoCreateInstance(CLSID_AC3Decoder, &t->audioDecoder))
        || FAILED(hr = CoCreateInstance(CLSID_MPEG2Decoder, &t->videoDecoder)))
        return hr;
    ComPtr<IFileSourceFilter> file;
    ComPtr<IDvdTitleRanges> ranges;
    if (FAILED(hr = t->source.As(&file)) || FAILED(hr = file->Load(FixturePath("dvd/VIDEO_TS") + "/VTS_01_?.VOB", nullptr))
        || FAILED(hr = t->source.As(&ranges)))
        return hr;
    for (int pgc : chains)
        if (FAILED(hr = ranges->AddRange(ChainSectors(pgc).first, ChainSectors(pgc).second)))
            return hr;
    ComPtr<IModuleConfig> config;
    if (FAILED(hr = t->demux.As(&config)))
        return hr;
    const std::pair<Guid, int32_t> settings[] = { { DEMUX_ProgramStream, 1 }, { DEMUX_ProbeSize, 0x01000000 }, { DEMUX_SeekByIndex, 0 },
        { DEMUX_KeepTimestamps, 0 }, { DEMUX_GenerateTimes, 1 }, { DEMUX_DropCorrupt, 1 } };
    for (const auto& [id, value] : settings)
        if (FAILED(hr = config->SetValue(id, VARIANT::I4(value))))
            return hr;
    if (FAILED(hr = config->CommitChanges()))
        return hr;
    for (IBaseFilter* f : { t->source.Get(), t->demux.Get(), t->audioDecoder.Get(), t->videoDecoder.Get() })
        if (FAILED(hr = t->graph->AddFilter(f, "")))
            return hr;
    ComPtr<IPin> out, in;
    if (FAILED(hr = FindPin(t->source.Get(), "Output", &out)) || FAILED(hr = FindPin(t->demux.Get(), "Input", &in))
        || FAILED(hr = t->graph->ConnectDirect(out.Get(), in.Get(), nullptr)))
        return hr;

    // The video pin by the beginning of its identifier, the audio pin by its place among the
    // audio pins.
    ComPtr<IPin> videoPin, audioPin;
    ComPtr<IEnumPins> pins;
    t->demux->EnumPins(pins.ReleaseAndGetAddressOf());
    IPin* raw = nullptr;
    int audioIndex = 0;
    while (pins->Next(1, &raw, nullptr) == S_OK) {
        ComPtr<IPin> pin;
        pin.Attach(raw);
        PIN_DIRECTION dir;
        std::string id;
        pin->QueryDirection(&dir);
        pin->QueryId(&id);
        if (dir != PINDIR_OUTPUT)
            continue;
        if (id.rfind("Video", 0) == 0 && !videoPin)
            videoPin = pin;
        ComPtr<IEnumMediaTypes> types;
        pin->EnumMediaTypes(types.ReleaseAndGetAddressOf());
        CMediaType type;
        if (types->Next(1, &type, nullptr) == S_OK && type.majortype == MEDIATYPE_Audio && audioIndex++ == audio) {
            audioPin = pin;
            t->audioPin = id;
        }
    }
    if (!videoPin || !audioPin)
        return E_FAIL;
    ComPtr<IPin> decoderIn, decoderOut;
    if (FAILED(hr = FindPin(t->videoDecoder.Get(), "In", &decoderIn)) || FAILED(hr = t->graph->ConnectDirect(videoPin.Get(), decoderIn.Get(), nullptr)))
        return hr;
    ComPtr<IPin> audioOut = audioPin;
    CMediaType audioType;
    ComPtr<IEnumMediaTypes> types;
    audioPin->EnumMediaTypes(types.ReleaseAndGetAddressOf());
    if (types->Next(1, &audioType, nullptr) == S_OK && audioType.subtype == MEDIASUBTYPE_DOLBY_AC3) {
        ComPtr<IPin> ac3In;
        if (FAILED(hr = FindPin(t->audioDecoder.Get(), "In", &ac3In)) || FAILED(hr = t->graph->ConnectDirect(audioPin.Get(), ac3In.Get(), nullptr))
            || FAILED(hr = FindPin(t->audioDecoder.Get(), "Out", &audioOut)))
            return hr;
    }
    if (subtitle >= 0) {
        ComPtr<IPin> subPin, subIn;
        if (FAILED(hr = FindPin(t->demux.Get(), "Subpicture (ID 189/" + std::to_string(subtitle + 32) + " @ Prog# 0)", &subPin))
            || FAILED(hr = FindPin(t->videoDecoder.Get(), "SubPicture In", &subIn)) || FAILED(hr = t->graph->ConnectDirect(subPin.Get(), subIn.Get(), nullptr)))
            return hr;
    }
    t->video = MakeComObject<CTestSink>(CTestSink::AnyRawVideo());
    t->audio = MakeComObject<CTestSink>();
    if (FAILED(hr = FindPin(t->videoDecoder.Get(), "Out", &decoderOut)) || FAILED(hr = t->graph->AddFilter(t->video.Get(), "Video"))
        || FAILED(hr = t->graph->ConnectDirect(decoderOut.Get(), t->video->Input(), nullptr)) || FAILED(hr = t->graph->AddFilter(t->audio.Get(), "Audio"))
        || FAILED(hr = t->graph->ConnectDirect(audioOut.Get(), t->audio->Input(), nullptr)))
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
        std::vector<int> chains;
        int audio;
        const char* pin;
        bool decoded;
        REFERENCE_TIME duration;
        size_t pictures;
    };
    const Case cases[] = {
        { { 1 }, 0, "Audio 0x80", true, 4 * kSecond, 100 },
        { { 1, 2, 1 }, 0, "Audio 0x80", true, 10 * kSecond, 250 },
        { { 1, 2, 1 }, 1, "Audio 0xC0", false, 10 * kSecond, 250 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.pin) + " over " + std::to_string(c.chains.size()) + " chains");
        TitleGraph t;
        ASSERT_EQ(BuildTitle(c.chains, c.audio, 0, &t), S_OK);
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
        ASSERT_EQ(BuildTitle({ 1 }, 0, subtitle, &t), S_OK);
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
        ASSERT_EQ(BuildTitle({ 1, 2, 1 }, 0, 0, &t), S_OK);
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

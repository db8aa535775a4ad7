// The MP4 multiplexer writing through the file writer, fed with the packets of real files: what
// it writes must open in libavformat with every stream whole, start at 0, and honour its options.

#include "platform/graph/ModuleParameterIds.h"
#include "tests/components/Fixtures.h"
#include "tests/components/Probe.h"
#include "tests/components/common/CTestSource.h"
#include "tests/components/writers/WriterTestGraph.h"

#include <QStringList>

using namespace vidlume;
using namespace vidlume::test;

namespace {


// H.264 with B-frames: its first decoding time is before 0.
std::string BFramesFixture()
{
    // The lambda runs once per process through the static's initialisation, so ffmpeg encodes the
    // fixture at most once. A failure is reported to whichever test asks first, and every later
    // call gets the empty string, which the test's check for an empty fixture path then rejects.
    static std::string path = [] {
        std::string out = ScratchFolder() + "/bframes.mp4";
        std::string error;
        // Two seconds at 25 fps with up to two B-frames makes the first video packet decode before
        // it is shown, which the B-frames case checks before muxing.
        if (!RunFfmpeg({ "-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25:duration=2", "-f", "lavfi", "-i",
                           "sine=frequency=440:sample_rate=44100:duration=2", "-ac", "2", "-c:v", "libx264", "-preset", "veryfast", "-bf",
                           "2", "-pix_fmt", "yuv420p", "-c:a", "aac", QString::fromStdString(out) },
                &error)) {
            ADD_FAILURE() << "ffmpeg could not make the B-frame fixture: " << error;
            return std::string();
        }
        return out;
    }();
    return path;
}

// An MP4 starts with a box whose 4-byte size is followed by its 4-byte type, and for an "ftyp" box
// the next 4 bytes, offsets 8 to 11, are the major brand. A file shorter than 12 bytes, or one
// that does not start with "ftyp", gives an empty string, which matches no expected brand.
std::string MajorBrand(const std::string& path)
{
    std::vector<uint8_t> head = ReadBytes(path);
    if (head.size() < 12 || std::string(head.begin() + 4, head.begin() + 8) != "ftyp")
        return {};
    return std::string(head.begin() + 8, head.begin() + 12);
}

// The latest start of any stream, in seconds: every track of a file that plays from 0 starts there.
double LatestStreamStart(const std::string& path)
{
    AVFormatContext* raw = nullptr;
    if (avformat_open_input(&raw, path.c_str(), nullptr, nullptr) < 0)
        return -1;
    AVInputFormatContextPtr input(raw);
    if (avformat_find_stream_info(input.get(), nullptr) < 0)
        return -1;
    // Starting at -1 and returning -1 on any failure keeps failures out of the 0 ± 0.001 check: a
    // file that cannot be opened, or a stream without a start time, reads as -1 and not as 0.
    double latest = -1;
    for (unsigned i = 0; i < input->nb_streams; ++i) {
        const AVStream* st = input->streams[i];
        if (st->start_time == AV_NOPTS_VALUE)
            return -1;
        // Each start is converted from its stream's time base to seconds, e.g. 1024 in 1/44100 is
        // about 0.023 s, and the maximum keeps the latest, so one late track is enough to fail the
        // check.
        latest = std::max(latest, st->start_time * av_q2d(st->time_base));
    }
    return latest;
}

// ASSERT_EQ returns only from this helper and not from the calling test; the EXPECTs let the test
// go on and show what the file looks like.
void Configure(IBaseFilter* mux, int brand, int flags)
{
    ComPtr<IModuleConfig> config;
    ASSERT_EQ(ComPtr<IBaseFilter>(mux).As(&config), S_OK);
    // SetDefState before the two values puts every other option at its default; none of it takes
    // effect until CommitChanges, as OptionsTakeEffectAtCommit checks.
    EXPECT_EQ(config->SetDefState(), S_OK);
    EXPECT_EQ(config->SetValue(PARAM_Mp4Brand, VARIANT::I4(brand)), S_OK);
    EXPECT_EQ(config->SetValue(PARAM_Mp4Flags, VARIANT::I4(flags)), S_OK);
    EXPECT_EQ(config->CommitChanges(), S_OK);
}

} // namespace

TEST(Mp4MultiplexerTest, WritesFilesPlayersOpen)
{
    struct Case {
        const char* name;
        std::string fixture;
        bool video, audio; // which of the fixture's streams go in
        int brand, flags;
        const char* majorBrand;
        bool indexAtFront;
        const char* videoCodec; // null: none expected
        const char* audioCodec;
    };
    // The rows fix the expected brands: brand 0 gives "isom" with flags 0 and "mp42" with flags 2
    // or 3, brand 1 gives "mp42", and brand 2 gives "M4A " without video and "M4V " with it. The
    // index is expected at the front exactly for the odd flags 1 and 3.
    const Case cases[] = {
        { "device profile", FixturePath("h264_aac.mp4"), true, true, 0, 3, "mp42", true, "h264", "aac" },
        { "plain", FixturePath("h264_aac.mp4"), true, true, 0, 0, "isom", false, "h264", "aac" },
        { "sound only through Input 0", FixturePath("h264_aac.mp4"), false, true, 2, 0, "M4A ", false, nullptr, "aac" },
        { "B-frames", BFramesFixture(), true, true, 2, 1, "M4V ", true, "h264", "aac" },
        { "MPEG-4 Part 2 and MP3", FixturePath("mpeg4_mp3.avi"), true, true, 1, 1, "mp42", true, "mpeg4", "mp3" },
        { "video only", FixturePath("video_only.mp4"), true, false, 0, 2, "mp42", false, "h264", nullptr },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.fixture.empty());
        ComPtr<CTestSource> source = CTestSource::FromFile(c.fixture);
        ASSERT_TRUE(source);
        // This guards the fixture itself: if libx264 made no packet with a negative decoding time,
        // the start-at-0 check would not exercise that case.
        if (std::string(c.name) == "B-frames") {
            ASSERT_LT(source->SamplesOn("Video").front().Packet()->dts, 0) << "the fixture should start decoding before 0";
        }
        // Every case writes the same path, and each run replaces the previous file.
        const std::string out = ScratchFolder() + "/out.mp4";

        CTestGraph graph;
        ComPtr<IBaseFilter> mux = CreateFilter(CLSID_MP4Multiplexer);
        ComPtr<IBaseFilter> writer = CreateFilter(CLSID_FileWriter);
        ComPtr<IFileSinkFilter> sink;
        ASSERT_EQ(writer.As(&sink), S_OK);
        ASSERT_EQ(sink->SetFileName(out, nullptr), S_OK);
        graph.Add(source.Get());
        graph.Add(mux.Get());
        graph.Add(writer.Get());
        Configure(mux.Get(), c.brand, c.flags);
        // Inputs are numbered in the order they are connected, so the sound-only case puts its
        // audio on Input 0 and the other cases put video on 0 and audio on 1.
        int input = 0;
        if (c.video) {
            ASSERT_EQ(graph.Connect(source->Pin("Video"), PinOf(mux.Get(), "Input " + std::to_string(input++)).Get()), S_OK);
        }
        if (c.audio) {
            ASSERT_EQ(graph.Connect(source->Pin("Audio"), PinOf(mux.Get(), "Input " + std::to_string(input++)).Get()), S_OK);
        }
        ASSERT_EQ(graph.Connect(PinOf(mux.Get(), "Output").Get(), PinOf(writer.Get(), "in").Get()), S_OK);

        RunResult run = graph.RunToEnd();
        ASSERT_EQ(run.run, S_OK);
        ASSERT_EQ(run.event, EC_COMPLETE) << HResultToString(run.error);

        ProbedFile probe = Probe(out);
        ASSERT_TRUE(probe.opened) << probe.error;
        EXPECT_EQ(probe.error, "");
        EXPECT_NE(probe.container.find("mp4"), std::string::npos);
        // The expected 2 s matches the duration=2 the B-frame fixture is made with.
        EXPECT_NEAR(probe.duration, 2.0, 0.1);
        EXPECT_NEAR(LatestStreamStart(out), 0.0, 0.001);
        EXPECT_EQ(probe.indexAtFront, c.indexAtFront);
        EXPECT_EQ(MajorBrand(out), c.majorBrand);
        // The expected count is one per non-null codec, e.g. the sound-only case expects 0 + 1 = 1
        // stream.
        EXPECT_EQ(probe.streams.size(), size_t(c.videoCodec != nullptr) + size_t(c.audioCodec != nullptr));
        if (c.videoCodec) {
            ASSERT_NE(probe.Video(), nullptr);
            EXPECT_EQ(probe.Video()->codec, c.videoCodec);
            EXPECT_EQ(probe.Video()->frames, 50) << "every frame of the two seconds at 25 fps";
        }
        if (c.audioCodec) {
            ASSERT_NE(probe.Audio(), nullptr);
            EXPECT_EQ(probe.Audio()->codec, c.audioCodec);
            EXPECT_EQ(probe.Audio()->sampleRate, 44100);
            EXPECT_EQ(probe.Audio()->channels, 2);
        }
    }
}

TEST(Mp4MultiplexerTest, OptionsTakeEffectAtCommit)
{
    ComPtr<IBaseFilter> mux = CreateFilter(CLSID_MP4Multiplexer);
    ComPtr<IModuleConfig> config;
    ASSERT_EQ(mux.As(&config), S_OK);
    VARIANT v;
    // UI4 is accepted here while Configure passes I4, so both integer kinds are taken; the R8
    // below is not.
    EXPECT_EQ(config->SetValue(PARAM_Mp4Flags, VARIANT::UI4(3)), S_OK);
    ASSERT_EQ(config->GetValue(PARAM_Mp4Flags, &v), S_OK);
    // Until CommitChanges, GetValue still reads the committed value, which is 0 on a new filter.
    EXPECT_EQ(v.lVal, 0) << "pending until committed";
    EXPECT_EQ(config->CommitChanges(), S_OK);
    ASSERT_EQ(config->GetValue(PARAM_Mp4Flags, &v), S_OK);
    EXPECT_EQ(v.lVal, 3);
    // SetDefState is committed before the read, so this shows that the defaults reach the
    // committed state through CommitChanges, not whether SetDefState alone changes what GetValue
    // returns.
    EXPECT_EQ(config->SetDefState(), S_OK);
    EXPECT_EQ(config->CommitChanges(), S_OK);
    ASSERT_EQ(config->GetValue(PARAM_Mp4Flags, &v), S_OK);
    EXPECT_EQ(v.lVal, 0);

    // Unknown parameters, other kinds of value and values without a meaning are refused.
    EXPECT_EQ(config->SetValue(PARAM_EncoderDeviceOption, VARIANT::I4(0)), E_INVALIDARG);
    // IsSupported gives the same E_INVALIDARG for the unknown id, so support can be asked without
    // trying a set.
    EXPECT_EQ(config->IsSupported(PARAM_EncoderDeviceOption), E_INVALIDARG);
    EXPECT_EQ(config->SetValue(PARAM_Mp4Flags, VARIANT::R8(1)), E_INVALIDARG);
    // Flags 0 to 3 are used above and accepted, so 4 is the first refused value; brands 0 to 2 are
    // accepted likewise, with 3 and -1 just outside.
    EXPECT_EQ(config->SetValue(PARAM_Mp4Flags, VARIANT::I4(4)), E_INVALIDARG);
    EXPECT_EQ(config->SetValue(PARAM_Mp4Brand, VARIANT::I4(3)), E_INVALIDARG);
    EXPECT_EQ(config->SetValue(PARAM_Mp4Brand, VARIANT::I4(-1)), E_INVALIDARG);
}

// What each writer's and sink's input takes: graph building relies on a refusal (an MP3 writer
// refusing six channels is what brings in the audio converter), so acceptance is checked type by
// type.

#include "tests/components/Fixtures.h"
#include "tests/components/common/CTestSource.h"
#include "tests/components/writers/WriterTestGraph.h"

using namespace vidlume;
using namespace vidlume::test;

namespace {

// Returns the pin's first offered type, or a default CMediaType when the pin is null, cannot
// enumerate or offers nothing. The result of Next is not checked, so callers assert the subtypes
// they need.
CMediaType FirstType(IPin* pin)
{
    CMediaType type;
    ComPtr<IEnumMediaTypes> types;
    if (pin && SUCCEEDED(pin->EnumMediaTypes(types.ReleaseAndGetAddressOf())))
        types->Next(1, &type, nullptr);
    return type;
}

// Rebuilds the format from only the VideoInfo2 or WaveFormat struct of the type; a type with
// neither comes back as a plain copy. The rows built from it expect the multiplexer to refuse what
// it accepts when the same type keeps its full format.
CMediaType WithoutSetupData(const CMediaType& type)
{
    CMediaType bare = type;
    if (auto* v2 = type.VideoInfo2())
        bare.SetVideoInfo2(*v2);
    else if (auto* wfx = type.WaveFormat())
        bare.SetWaveFormat(*wfx);
    return bare;
}

// Raw audio in the given sample format and channel count, at 44100 Hz unless a rate is given.
CMediaType Pcm(AVSampleFormat format, int channels, int rate = 44100)
{
    return MediaTypeFromAudioFormat({ format, rate, channels });
}

} // namespace

TEST(SinkInputsTest, EachInputTakesWhatItCanWrite)
{
    ComPtr<CTestSource> mp4 = CTestSource::FromFile(FixturePath("h264_aac.mp4"));
    ComPtr<CTestSource> avi = CTestSource::FromFile(FixturePath("mpeg4_mp3.avi"));
    ASSERT_TRUE(mp4 && avi);
    // The MP4 fixture supplies the H.264 and AAC types and the AVI fixture the MPEG-4 Part 2 and
    // MP3 types, each with whatever format data its source pin offers.
    const CMediaType avc1 = FirstType(mp4->Pin("Video"));
    const CMediaType aac = FirstType(mp4->Pin("Audio"));
    const CMediaType mp4v = FirstType(avi->Pin("Video"));
    const CMediaType mp3 = FirstType(avi->Pin("Audio"));
    // These two types are also the base of the without-configuration rows below.
    ASSERT_EQ(avc1.subtype, MEDIASUBTYPE_AVC1);
    ASSERT_EQ(aac.subtype, MEDIASUBTYPE_AAC);
    // An uncompressed 320x240 I420 type, used to show which inputs refuse raw video.
    const CMediaType i420 = MediaTypeFromVideoFormat({ AV_PIX_FMT_YUV420P, 320, 240 });

    struct Case {
        const char* name;
        CLSID filter;
        const char* pin;
        CMediaType type;
        HRESULT expected;
    };
    // S_OK means accepted and S_FALSE refused. MP3 takes 16-bit and float in these rows, at one or
    // two channels; Wave takes 8, 16 and 32-bit integer up to eight channels but not float.
    const Case cases[] = {
        { "mux: H.264 with configuration", CLSID_MP4Multiplexer, "Input 0", avc1, S_OK },
        { "mux: AAC with configuration", CLSID_MP4Multiplexer, "Input 1", aac, S_OK },
        { "mux: MPEG-4 Part 2", CLSID_MP4Multiplexer, "Input 0", mp4v, S_OK },
        { "mux: MP3", CLSID_MP4Multiplexer, "Input 1", mp3, S_OK },
        { "mux: H.264 without configuration", CLSID_MP4Multiplexer, "Input 0", WithoutSetupData(avc1), S_FALSE },
        { "mux: AAC without configuration", CLSID_MP4Multiplexer, "Input 1", WithoutSetupData(aac), S_FALSE },
        { "mux: raw video", CLSID_MP4Multiplexer, "Input 0", i420, S_FALSE },
        { "mux: raw audio", CLSID_MP4Multiplexer, "Input 1", Pcm(AV_SAMPLE_FMT_S16, 2), S_FALSE },
        { "mux output: a byte stream", CLSID_MP4Multiplexer, "Output", CMediaType(MEDIATYPE_Stream, GUID_NULL), S_OK },
        { "null sink: compressed video", CLSID_NullVideoSink, "In", avc1, S_OK },
        { "null sink: raw video", CLSID_NullVideoSink, "In", i420, S_OK },
        { "null sink: audio", CLSID_NullVideoSink, "In", aac, S_FALSE },
        { "file writer: a byte stream", CLSID_FileWriter, "in", CMediaType(MEDIATYPE_Stream, GUID_NULL), S_OK },
        { "file writer: video", CLSID_FileWriter, "in", avc1, S_FALSE },
        { "wave: 8-bit", CLSID_WaveWriter, "In", Pcm(AV_SAMPLE_FMT_U8, 2), S_OK },
        { "wave: 16-bit", CLSID_WaveWriter, "In", Pcm(AV_SAMPLE_FMT_S16, 2), S_OK },
        { "wave: 32-bit", CLSID_WaveWriter, "In", Pcm(AV_SAMPLE_FMT_S32, 2), S_OK },
        { "wave: 32-bit, eight channels", CLSID_WaveWriter, "In", Pcm(AV_SAMPLE_FMT_S32, 8), S_OK },
        { "wave: float is converted first", CLSID_WaveWriter, "In", Pcm(AV_SAMPLE_FMT_FLT, 2), S_FALSE },
        { "wave: AAC", CLSID_WaveWriter, "In", aac, S_FALSE },
        { "mp3: 16-bit stereo", CLSID_MP3Writer, "In", Pcm(AV_SAMPLE_FMT_S16, 2), S_OK },
        { "mp3: float mono", CLSID_MP3Writer, "In", Pcm(AV_SAMPLE_FMT_FLT, 1, 8000), S_OK },
        { "mp3: six channels", CLSID_MP3Writer, "In", Pcm(AV_SAMPLE_FMT_S16, 6), S_FALSE },
        { "mp3: 8-bit", CLSID_MP3Writer, "In", Pcm(AV_SAMPLE_FMT_U8, 2), S_FALSE },
        { "mp3: 32-bit integer", CLSID_MP3Writer, "In", Pcm(AV_SAMPLE_FMT_S32, 2), S_FALSE },
        { "mp3: double", CLSID_MP3Writer, "In", Pcm(AV_SAMPLE_FMT_DBL, 2), S_FALSE },
        { "mp3: AAC", CLSID_MP3Writer, "In", aac, S_FALSE },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row gets a new filter, so no earlier connection or setting changes what the pin
        // accepts.
        ComPtr<IBaseFilter> filter = CreateFilter(c.filter);
        ComPtr<IPin> pin = PinOf(filter.Get(), c.pin);
        ASSERT_TRUE(pin);
        // QueryAccept on an unconnected pin judges the type alone; no connection is made.
        EXPECT_EQ(pin->QueryAccept(c.type), c.expected);
    }
}

TEST(SinkInputsTest, NullSinkTakesTheVideoItIsToldTo)
{
    ComPtr<IBaseFilter> sink = CreateFilter(CLSID_NullVideoSink);
    ComPtr<IMediaTypeConfig> config;
    ASSERT_EQ(sink.As(&config), S_OK);
    ComPtr<IPin> in = PinOf(sink.Get(), "In");
    const CMediaType i420 = MediaTypeFromVideoFormat({ AV_PIX_FMT_YUV420P, 320, 240 });
    const CMediaType nv12 = MediaTypeFromVideoFormat({ AV_PIX_FMT_NV12, 320, 240 });

    // The sink takes only video settings: an audio major type is refused with E_INVALIDARG instead
    // of narrowing what the pin accepts.
    EXPECT_EQ(config->SetMediaType(MEDIATYPE_Audio, GUID_NULL), E_INVALIDARG);
    // A subtype narrows the input to that subtype, so NV12 of the same size is then refused.
    EXPECT_EQ(config->SetMediaType(MEDIATYPE_Video, MEDIASUBTYPE_I420), S_OK);
    EXPECT_EQ(in->QueryAccept(i420), S_OK);
    EXPECT_EQ(in->QueryAccept(nv12), S_FALSE);
    // GUID_NULL as the subtype removes that narrowing, and any video subtype is taken again.
    EXPECT_EQ(config->SetMediaType(MEDIATYPE_Video, GUID_NULL), S_OK);
    EXPECT_EQ(in->QueryAccept(nv12), S_OK);
}

TEST(SinkInputsTest, MultiplexerOutputNeedsAFileStream)
{
    // The Time Grabber's input takes a byte stream but cannot be written at positions.
    CTestGraph graph;
    ComPtr<IBaseFilter> mux = CreateFilter(CLSID_MP4Multiplexer);
    ComPtr<IBaseFilter> grabber = CreateFilter(CLSID_TimeGrabber);
    ComPtr<IBaseFilter> writer = CreateFilter(CLSID_FileWriter);
    graph.Add(mux.Get());
    graph.Add(grabber.Get());
    graph.Add(writer.Get());
    ComPtr<IPin> output = PinOf(mux.Get(), "Output");
    // Only that the connection fails is checked, not which error it gives.
    EXPECT_TRUE(FAILED(graph.Connect(output.Get(), PinOf(grabber.Get(), "In").Get())));
    ComPtr<IPin> peer;
    // The failed attempt leaves the output unconnected, so the writer can take it next without a
    // disconnect.
    EXPECT_EQ(output->ConnectedTo(peer.ReleaseAndGetAddressOf()), VFW_E_NOT_CONNECTED);
    EXPECT_EQ(graph.Connect(output.Get(), PinOf(writer.Get(), "in").Get()), S_OK);
}

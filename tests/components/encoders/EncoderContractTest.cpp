// What the three encoders share: parameters that apply only when committed, what they refuse at
// connection, and input that does not match the connection.

#include "TestEncoderGraph.h"
#include "TestMedia.h"

#include "platform/graph/ModuleParameterIds.h"
#include "platform/com/CClassRegistry.h"

#include <gtest/gtest.h>

#include <functional>

using namespace vidlume;
using namespace vidlume::test;

namespace {

// REFERENCE_TIME counts 100-nanosecond units, so each generated picture lasts 40 ms, which is 25
// frames per second.
constexpr REFERENCE_TIME kFrameDuration = 400'000;
// Signed 16-bit interleaved stereo at 44100 Hz. It is both the AAC encoder's connected input and
// the format its tone generator writes, so the two agree.
constexpr AudioFormat kStereo { AV_SAMPLE_FMT_S16, 44100, 2 };

// One encoder under test: the type offered to its input pin, how the source makes frame or block
// i, and how to read the bit rate back from the connected output type.
struct Encoder {
    const char* name;
    CLSID clsid;
    CMediaType input;
    CTestSource::Generator generate;
    // The bit rate the connected output type states.
    std::function<int64_t(const CMediaType&)> statedRate;
};

// The order H.264, MPEG-4 Part 2, AAC is relied on, because ParametersApplyOnlyWhenCommitted pairs
// each entry with the row of its values table at the same index.
std::vector<Encoder> Encoders()
{
    // Returns -1 when the type carries no VIDEOINFOHEADER2, so a wrong format fails the comparison
    // instead of dereferencing null.
    auto video = [](const CMediaType& t) -> int64_t { return t.VideoInfo2() ? t.VideoInfo2()->dwBitRate : -1; };
    auto picture = [](int i) { return MovingPicture(160, 120, i, kFrameDuration); };
    // The AAC generator gives 1000 samples per call starting at sample i * 1000, so blocks follow
    // on from each other. Its stated rate is nAvgBytesPerSec in bits, so 4000 bytes/s states
    // 32'000.
    return {
        { "H.264", CLSID_H264Encoder, I420Type(160, 120, kFrameDuration), picture, video },
        { "MPEG-4 Part 2", CLSID_MPEG4Encoder, I420Type(160, 120, kFrameDuration), picture, video },
        { "AAC", CLSID_AACEncoder, MediaTypeFromAudioFormat(kStereo), [](int i) { return ToneSamples(kStereo, i * 1000, 1000, 0); },
            [](const CMediaType& t) -> int64_t { return t.WaveFormat() ? int64_t(t.WaveFormat()->nAvgBytesPerSec) * 8 : -1; } },
    };
}

// Reads what GetValue reports, which the test treats as the committed value. EXPECT rather than
// ASSERT records a wrong result or type and lets the test go on.
int32_t Committed(IModuleConfig* config, const Guid& parameter)
{
    VARIANT v;
    EXPECT_EQ(config->GetValue(parameter, &v), S_OK);
    EXPECT_EQ(v.vt, VT_I4);
    return v.lVal;
}

} // namespace

TEST(EncoderContract, ParametersApplyOnlyWhenCommitted)
{
    // For the AAC row the bit rate parameter is a table index, not bits per second, which is why
    // its firstRate differs from first.
    struct Values {
        int32_t defaultValue, first, second; // of the bit rate parameter
        int64_t firstRate;                  // what the output type then states
    };
    const Values values[] = {
        { 1'000'000, 300'000, 700'000, 300'000 },
        { 1'000'000, 300'000, 700'000, 300'000 },
        { 18, 10, 14, 32'000 },
    };
    const std::vector<Encoder> encoders = Encoders();
    for (size_t e = 0; e < encoders.size(); ++e) {
        const Encoder& enc = encoders[e];
        const Values& v = values[e];
        SCOPED_TRACE(enc.name);
        // Five frames are enough to start the run. The graph is built here, but nothing is
        // connected yet.
        CTestEncoderGraph graph(enc.clsid, enc.input, 5, enc.generate);
        IModuleConfig* config = graph.Config();
        ASSERT_NE(config, nullptr);
        EXPECT_EQ(Committed(config, PARAM_BitRate), v.defaultValue);
        // SetValue only stages the value: GetValue keeps reporting the default until
        // CommitChanges.
        ASSERT_EQ(config->SetValue(PARAM_BitRate, VARIANT::I4(v.first)), S_OK);
        EXPECT_EQ(Committed(config, PARAM_BitRate), v.defaultValue) << "pending until committed";
        ASSERT_EQ(config->CommitChanges(), S_OK);
        EXPECT_EQ(Committed(config, PARAM_BitRate), v.first);

        // A value set but not committed does not reach the stream.
        ASSERT_EQ(config->SetValue(PARAM_BitRate, VARIANT::I4(v.second)), S_OK);
        // The second value is staged but not committed here, so the output type negotiated by the
        // two connections must still state the first rate.
        ASSERT_EQ(graph.ConnectInput(), S_OK);
        ASSERT_EQ(graph.ConnectOutput(), S_OK);
        EXPECT_EQ(enc.statedRate(graph.OutputType()), v.firstRate);

        // Committed after the output was connected, it no longer fits the connection.
        ASSERT_EQ(config->CommitChanges(), S_OK);
        // Committing now changes the encoder's settings while the output stays connected with a
        // type stating the first rate. Running is then expected to be refused with
        // VFW_E_TYPE_NOT_ACCEPTED.
        EXPECT_EQ(Committed(config, PARAM_BitRate), v.second);
        long completion = 0;
        EXPECT_EQ(graph.Run(&completion), VFW_E_TYPE_NOT_ACCEPTED);

        // SetDefState stages the defaults like any SetValue. The committed value stays at the
        // second value until the following CommitChanges.
        ASSERT_EQ(config->SetDefState(), S_OK);
        EXPECT_EQ(Committed(config, PARAM_BitRate), v.second) << "defaults are pending too";
        ASSERT_EQ(config->CommitChanges(), S_OK);
        EXPECT_EQ(Committed(config, PARAM_BitRate), v.defaultValue);
    }
}

TEST(EncoderContract, RefusesUnknownParametersAndBadValues)
{
    struct Case {
        const char* name;
        CLSID clsid;
        // A parameter valid on a different encoder. This encoder must refuse it just like an
        // unknown GUID.
        Guid foreign; // another encoder's parameter
        Guid parameter;
        int32_t badValue;
    };
    const Case cases[] = {
        { "H.264 stream kind", CLSID_H264Encoder, PARAM_Mpeg4Stream, PARAM_AvcStream, 2 },
        { "H.264 rate mode", CLSID_H264Encoder, PARAM_Mpeg4Stream, PARAM_RateControl, 1 },
        { "H.264 bit rate", CLSID_H264Encoder, PARAM_Mpeg4Stream, PARAM_BitRate, 0 },
        { "MPEG-4 profile flag", CLSID_MPEG4Encoder, PARAM_AvcStream, PARAM_Mpeg4Stream, 2 },
        { "AAC index past the table", CLSID_AACEncoder, PARAM_EncoderDeviceOption, PARAM_BitRate, 28 },
        { "AAC negative index", CLSID_AACEncoder, PARAM_RateControl, PARAM_BitRate, -1 },
    };
    // An arbitrary GUID taken to be supported by none of the encoders.
    constexpr Guid kUnknown = MakeGuid("12345678-9ABC-4DEF-8123-456789ABCDEF");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // No input type and no frames: the graph only serves to get the encoder's IModuleConfig
        // and is never connected.
        CTestEncoderGraph graph(c.clsid, CMediaType(), 0, {});
        IModuleConfig* config = graph.Config();
        ASSERT_NE(config, nullptr);
        VARIANT out;
        // Both the unknown and the foreign parameter are refused by SetValue and GetValue with
        // E_INVALIDARG and reported as S_FALSE by IsSupported.
        for (const Guid& unknown : { kUnknown, c.foreign }) {
            EXPECT_EQ(config->SetValue(unknown, VARIANT::I4(1)), E_INVALIDARG);
            EXPECT_EQ(config->GetValue(unknown, &out), E_INVALIDARG);
            EXPECT_EQ(config->IsSupported(unknown), S_FALSE);
        }
        EXPECT_EQ(config->IsSupported(c.parameter), S_OK);
        // Remembers the committed value, so the check after CommitChanges shows that the refused
        // values were never staged.
        const int32_t before = Committed(config, c.parameter);
        EXPECT_EQ(config->SetValue(c.parameter, VARIANT::I4(c.badValue)), E_INVALIDARG);
        // The parameters take VT_I4 only, so a double is refused even when it holds a whole
        // number.
        EXPECT_EQ(config->SetValue(c.parameter, VARIANT::R8(1.0)), E_INVALIDARG) << "a number of the wrong kind";
        EXPECT_EQ(config->CommitChanges(), S_OK);
        EXPECT_EQ(Committed(config, c.parameter), before) << "a refused value leaves the parameter as it was";
    }
}

TEST(EncoderContract, RefusesRawFormatsItCannotEncode)
{
    // Starts from an I420 type and swaps only the subtype, so the format block still describes the
    // given size while the subtype names another layout.
    auto video = [](const Guid& subtype, int width, int height) {
        CMediaType t = I420Type(width, height, kFrameDuration);
        t.subtype = subtype;
        return t;
    };
    struct Case {
        const char* name;
        CLSID clsid;
        CMediaType input;
    };
    const Case cases[] = {
        { "H.264 from NV12", CLSID_H264Encoder, video(MEDIASUBTYPE_NV12, 320, 240) },
        { "H.264 from RGB32", CLSID_H264Encoder, video(MEDIASUBTYPE_RGB32, 320, 240) },
        { "H.264 from an odd size", CLSID_H264Encoder, video(MEDIASUBTYPE_I420, 321, 241) },
        { "MPEG-4 from NV12", CLSID_MPEG4Encoder, video(MEDIASUBTYPE_NV12, 320, 240) },
        { "AAC from 9 channels", CLSID_AACEncoder, MediaTypeFromAudioFormat({ AV_SAMPLE_FMT_S16, 48000, 9 }) },
        { "AAC from 12345 Hz", CLSID_AACEncoder, MediaTypeFromAudioFormat({ AV_SAMPLE_FMT_S16, 12345, 2 }) },
        { "AAC from video", CLSID_AACEncoder, video(MEDIASUBTYPE_I420, 320, 240) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CTestEncoderGraph graph(c.clsid, c.input, 0, {});
        // Any failing code counts; which failure each encoder returns is not part of the contract.
        EXPECT_TRUE(FAILED(graph.ConnectInput()));
    }
    // CoCreateInstance below goes to the class registry directly. std::call_once in
    // RegisterClasses makes the repeated call harmless.
    CTestEncoderGraph::RegisterClasses();
    for (const CLSID& clsid : { CLSID_H264Encoder, CLSID_MPEG4Encoder }) {
        ComPtr<IMediaTypeConfig> types;
        ASSERT_EQ(CoCreateInstance(clsid, &types), S_OK);
        // On the video encoders, GUID_NULL and I420 are accepted as the video subtype. NV12 is
        // refused as a type, and an audio major type is refused as an argument.
        EXPECT_EQ(types->SetMediaType(MEDIATYPE_Video, GUID_NULL), S_OK);
        EXPECT_EQ(types->SetMediaType(MEDIATYPE_Video, MEDIASUBTYPE_I420), S_OK);
        EXPECT_EQ(types->SetMediaType(MEDIATYPE_Video, MEDIASUBTYPE_NV12), VFW_E_TYPE_NOT_ACCEPTED);
        EXPECT_EQ(types->SetMediaType(MEDIATYPE_Audio, GUID_NULL), E_INVALIDARG);
    }
}

TEST(EncoderContract, InputThatBreaksTheConnectionAbortsTheGraph)
{
    for (Encoder& enc : Encoders()) {
        SCOPED_TRACE(enc.name);
        // The frames arriving do not match what was connected: a bigger picture, float samples.
        CTestSource::Generator wrong = enc.input.majortype == MEDIATYPE_Video
            ? CTestSource::Generator([](int i) { return MovingPicture(320, 240, i, kFrameDuration); })
            : CTestSource::Generator([](int i) { return ToneSamples({ AV_SAMPLE_FMT_FLT, 44100, 2 }, i * 1000, 1000, 0); });
        // The connected input type is the proper one; only the generated frames differ from it.
        CTestEncoderGraph graph(enc.clsid, enc.input, 5, wrong);
        ASSERT_EQ(graph.ConnectInput(), S_OK);
        ASSERT_EQ(graph.ConnectOutput(), S_OK);
        long completion = 0;
        // Run still reports S_OK because an event ended the run. That event must be EC_ERRORABORT,
        // and no sample may reach the sink.
        ASSERT_EQ(graph.Run(&completion), S_OK);
        EXPECT_EQ(completion, EC_ERRORABORT);
        EXPECT_TRUE(graph.Samples().empty());
    }
}

/*
 * Decodes the audio of each fixture, and of clips made with ffmpeg, through one decoder into a
 * sink that takes any raw audio, then checks the agreed format, the total sample count and that
 * frame times run on without gaps. DecodeAudio builds the chain source → decoder → sink, runs it
 * and gathers what the sink saw into a Decoded. ExpectContinuous then walks that result frame by
 * frame. The last test connects the source straight to each decoder without running, to see which
 * stream types each one accepts.
 */
#include "TestGraph.h"

#include "components/ffmpeg/CodecMediaTypes.h"
#include "tests/components/Fixtures.h"

#include <gtest/gtest.h>

using namespace vidlume;
using namespace vidlume::test;

namespace {

// Result of one decode run. When the source or decoder could not be made, event stays 0 and output
// stays default, so the callers' EC_COMPLETE checks fail.
struct Decoded {
    long event = 0;
    std::vector<CTestSink::Sample> frames;
    int64_t samples = 0;
    AudioFormat output;
};

// Chains the source's Audio pin into the decoder and the decoder into the sink, runs to the end
// and reads back what the sink got. The options go to the source, which lets a test edit the
// announced media type before the decoder sees it.
Decoded DecodeAudio(const std::string& path, const CLSID& decoder, FileSourceOptions options = {})
{
    Decoded d;
    TestGraph g;
    CTestSource* source = g.AddSource(path, std::move(options));
    ComPtr<IBaseFilter> filter = g.Add(decoder);
    CTestSink* sink = g.AddSink(CTestSink::AnyRawAudio());
    // Returning here keeps a missing source or filter from being used through a null pointer.
    // AddSource and Add have already recorded the test failure.
    if (!source || !filter)
        return d;
    EXPECT_EQ(g.Chain(source, "Audio", { filter.Get(), sink }), S_OK);
    d.event = g.Run();
    d.frames = sink->Samples();
    d.samples = sink->TotalSamples();
    // The sink's connected type is what the decoder agreed to deliver, so later checks compare
    // against it rather than against the stream's own parameters.
    EXPECT_TRUE(AudioFormatFromMediaType(sink->ConnectedType(), &d.output));
    return d;
}

// Every frame in the agreed format, each starting where the previous one stopped.
void ExpectContinuous(const Decoded& d)
{
    for (size_t i = 0; i < d.frames.size(); ++i) {
        const CTestSink::Sample& f = d.frames[i];
        ASSERT_EQ(f.format, d.output.sampleFormat) << "frame " << i;
        ASSERT_EQ(f.channels, d.output.channels) << "frame " << i;
        ASSERT_EQ(f.sampleRate, d.output.sampleRate) << "frame " << i;
        // A frame's span must match its sample count in 100 ns units, within one unit: 1024
        // samples at 48000 Hz span 1024 * 1e7 / 48000 ≈ 213333.
        ASSERT_NEAR(double(f.stop - f.start), f.samples * 1e7 / f.sampleRate, 1.0) << "frame " << i;
        if (i > 0) {
            // Each start may be up to two units from the previous stop, to absorb rounding. An
            // ASSERT failure here ends only this helper, not the calling test.
            ASSERT_NEAR(double(f.start), double(d.frames[i - 1].stop), 2.0) << "frame " << i;
        }
    }
}

} // namespace

// Every audio stream of the fixtures decodes to two seconds of interleaved sound (give or take
// the encoders' padding), in the right format, without gaps.
TEST(AudioDecoderTest, DecodesEveryFixture)
{
    struct Case {
        const char* fixture;
        CLSID decoder;
        int rate;
        AVSampleFormat format;
    };
    // The expected sample format is each decoder's output for that codec; within this table, only
    // the MPEG program stream is expected in 16-bit integers.
    const Case cases[] = {
        { "h264_aac.mp4", CLSID_AACDecoder, 44100, AV_SAMPLE_FMT_FLT },
        { "hd.mp4", CLSID_AACDecoder, 48000, AV_SAMPLE_FMT_FLT },
        { "tone.m4a", CLSID_AACDecoder, 48000, AV_SAMPLE_FMT_FLT },
        { "tone.mp3", CLSID_GenericAudioDecoder, 44100, AV_SAMPLE_FMT_FLT },
        { "mpeg4_mp3.avi", CLSID_GenericAudioDecoder, 44100, AV_SAMPLE_FMT_FLT },
        { "flv1.flv", CLSID_GenericAudioDecoder, 44100, AV_SAMPLE_FMT_FLT },
        { "mpeg2.mpg", CLSID_GenericAudioDecoder, 44100, AV_SAMPLE_FMT_S16 },
        { "wmv2.wmv", CLSID_GenericAudioDecoder, 44100, AV_SAMPLE_FMT_FLT },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fixture);
        Decoded d = DecodeAudio(FixturePath(c.fixture), c.decoder);
        EXPECT_EQ(d.event, EC_COMPLETE);
        EXPECT_EQ(d.output.sampleFormat, c.format);
        EXPECT_EQ(d.output.sampleRate, c.rate);
        EXPECT_EQ(d.output.channels, 2);
        // Allows 6% of a second on either side of two seconds: at 44100 Hz, 88200 ± 2646 samples,
        // which covers the encoders' padding.
        EXPECT_NEAR(double(d.samples), 2.0 * c.rate, 0.06 * c.rate);
        ASSERT_FALSE(d.frames.empty());
        // The decoder's first output frame must carry the discontinuity flag.
        EXPECT_TRUE(d.frames.front().discontinuity);
        ExpectContinuous(d);
    }
}

// Codecs beyond the fixtures: AC-3 for DVD titles, PCM that is not already a raw format.
TEST(AudioDecoderTest, DecodesAc3AndPcmVariants)
{
    // Builds ffmpeg arguments for a one-second stereo 440 Hz tone at 48 kHz in the given codec,
    // then appends any extra arguments; MakeClip adds the output path.
    auto tone = [](const char* codec, std::initializer_list<QString> more = {}) {
        QStringList args { "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000:duration=1", "-ac", "2", "-c:a", codec };
        for (const QString& a : more)
            args << a;
        return args;
    };
    struct Case {
        std::string path;
        CLSID decoder;
        AVSampleFormat format;
    };
    // 24-bit PCM is expected as 32-bit integer samples, since FFmpeg has no packed 24-bit sample
    // format. Big-endian 16-bit AIFF is expected as native S16.
    const Case cases[] = {
        { MakeClip("tone.ac3", tone("ac3")), CLSID_AC3Decoder, AV_SAMPLE_FMT_FLT },
        { MakeClip("tone24.wav", tone("pcm_s24le")), CLSID_GenericAudioDecoder, AV_SAMPLE_FMT_S32 },
        { MakeClip("tone.aiff", tone("pcm_s16be")), CLSID_GenericAudioDecoder, AV_SAMPLE_FMT_S16 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        ASSERT_FALSE(c.path.empty());
        Decoded d = DecodeAudio(c.path, c.decoder);
        EXPECT_EQ(d.event, EC_COMPLETE);
        EXPECT_EQ(d.output.sampleFormat, c.format);
        // One second at 48 kHz is 48000 samples; 1600 gives about 33 ms of slack either way.
        EXPECT_NEAR(double(d.samples), 48000, 1600);
        ExpectContinuous(d);
    }
}

// The decoder delivers what the connection says even when the stream says otherwise: a type
// announcing one channel at 22.05 kHz gets the stereo 44.1 kHz AAC mixed and resampled to it.
TEST(AudioDecoderTest, ConvertsFramesToTheAgreedFormat)
{
    // Announces mono at 22050 Hz but passes the existing extradata back. The AAC decoder still
    // opens the real stereo 44.1 kHz stream, but must convert it to what the connection agreed.
    FileSourceOptions lying;
    lying.editAudioType = [](CMediaType& t) {
        WAVEFORMATEX wfx = *t.WaveFormat();
        const std::vector<uint8_t> extra = t.ExtraData();
        wfx.nChannels = 1;
        wfx.nSamplesPerSec = 22050;
        t.SetWaveFormat(wfx, extra);
    };
    Decoded d = DecodeAudio(FixturePath("h264_aac.mp4"), CLSID_AACDecoder, lying);
    EXPECT_EQ(d.event, EC_COMPLETE);
    EXPECT_EQ(d.output.channels, 1);
    EXPECT_EQ(d.output.sampleRate, 22050);
    // Two seconds at 22050 Hz is 44100 samples, ± 1323.
    EXPECT_NEAR(double(d.samples), 2.0 * 22050, 0.06 * 22050);
    ExpectContinuous(d);
}

// Each decoder connects only to the stream types it handles. A direct connection from the source's
// audio pin succeeds or fails as the table says; the graph is never run.
TEST(AudioDecoderTest, AcceptsOnlyItsOwnCodecs)
{
    struct Case {
        const char* fixture;
        CLSID decoder;
        bool accepts;
    };
    const Case cases[] = {
        { "tone.m4a", CLSID_AACDecoder, true },
        { "tone.mp3", CLSID_AACDecoder, false },
        { "tone.mp3", CLSID_AC3Decoder, false },
        { "tone.mp3", CLSID_GenericAudioDecoder, true },
        { "tone.wav", CLSID_GenericAudioDecoder, false }, // already decoded
        { "wmv2.wmv", CLSID_AACDecoder, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.fixture) + " into " + c.decoder.ToString());
        TestGraph g;
        CTestSource* source = g.AddSource(FixturePath(c.fixture));
        ComPtr<IBaseFilter> decoder = g.Add(c.decoder);
        ASSERT_TRUE(source && decoder);
        // Only success or failure is compared, since a refusal may come back as any failing
        // HRESULT.
        EXPECT_EQ(SUCCEEDED(g.Direct(source, "Audio", decoder.Get())), c.accepts);
    }

    // Windows Media Audio cannot be opened without its block size: refused at connection.
    TestGraph g;
    // Zeroing nBlockAlign in the announced type leaves the generic decoder unable to open the WMA
    // stream, so it must refuse when the pins connect.
    FileSourceOptions broken;
    broken.editAudioType = [](CMediaType& t) {
        WAVEFORMATEX wfx = *t.WaveFormat();
        const std::vector<uint8_t> extra = t.ExtraData();
        wfx.nBlockAlign = 0;
        t.SetWaveFormat(wfx, extra);
    };
    CTestSource* source = g.AddSource(FixturePath("wmv2.wmv"), broken);
    ComPtr<IBaseFilter> decoder = g.Add(CLSID_GenericAudioDecoder);
    ASSERT_TRUE(source && decoder);
    EXPECT_TRUE(FAILED(g.Direct(source, "Audio", decoder.Get())));
}

// The timeline and the render engine, driven the way the slide show builds them: pictures of
// three formats and shapes with music shorter than the show, rendered into recording sinks -
// every frame's time, what the picture at a moment looks like, the sound's length and silence,
// seeking, and the pictures and music that cannot be read.

#include "components/ComponentGroups.h"
#include "components/editing/CQtPictureTrackSource.h"
#include "platform/com/CClassRegistry.h"
#include "platform/graph/EditingInterfaces.h"
#include "tests/components/Fixtures.h"
#include "tests/components/Probe.h"
#include "tests/components/common/CTestSink.h"
#include "tests/components/common/GraphRun.h"
#include "tests/components/engine/GraphRecipes.h"
#include "tests/components/renderers/RendererTestGraph.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <mutex>

extern "C" {
#include <libavutil/frame.h>
}

using namespace vidlume;
using namespace vidlume::test;

namespace {

// Reference time counts 100-nanosecond units, ten million to the second, so a frame at the groups'
// 25 per second lasts 400'000 of them.
constexpr REFERENCE_TIME kSecond = 10'000'000;

// One picture of the show and how long it stays on screen; BuildShow places the slides back to
// back in this order.
struct Slide {
    std::string path;
    float seconds;
};

// The formats the slide show gives its two groups.
CMediaType ShowVideoType()
{
    // 720x576 at 32 bits a pixel with no padding, so each sample is exactly 720 × 576 × 4 =
    // 1,658,880 bytes, the figure given both as the fixed sample size and as biSizeImage.
    CMediaType type(MEDIATYPE_Video, MEDIASUBTYPE_RGB32);
    type.bFixedSizeSamples = true;
    type.lSampleSize = 720 * 576 * 4;
    VIDEOINFOHEADER vih {};
    vih.bmiHeader.biSize = 40;
    vih.bmiHeader.biWidth = 720;
    vih.bmiHeader.biHeight = 576;
    vih.bmiHeader.biPlanes = 1;
    vih.bmiHeader.biBitCount = 32;
    vih.bmiHeader.biSizeImage = 720 * 576 * 4;
    type.SetVideoInfo(vih);
    return type;
}

CMediaType ShowAudioType()
{
    // 16-bit stereo at 48 kHz: a block is 2 channels × 2 bytes = 4, and a second is 48,000 × 4 =
    // 192,000 bytes, which is where nBlockAlign and nAvgBytesPerSec come from.
    CMediaType type(MEDIATYPE_Audio, MEDIASUBTYPE_PCM);
    WAVEFORMATEX wfx {};
    wfx.wFormatTag = WAVE_FORMAT_PCM;
    wfx.nChannels = 2;
    wfx.nSamplesPerSec = 48000;
    wfx.nAvgBytesPerSec = 192000;
    wfx.nBlockAlign = 4;
    wfx.wBitsPerSample = 16;
    type.SetWaveFormat(wfx);
    return type;
}

// The timeline and engine for the slides and music, built call by call as the slide show does;
// the first failing call's result.
HRESULT BuildShow(const std::vector<Slide>& slides, const std::string& music, ComPtr<IRenderEngine>* engine)
{
    RegisterComponents();
    ComPtr<IAMTimeline> timeline;
    HRESULT hr = CoCreateInstance(CLSID_AMTimeline, &timeline);
    if (FAILED(hr))
        return hr;
    const CMediaType videoType = ShowVideoType(), audioType = ShowAudioType();
    ComPtr<IAMTimelineObj> videoGroupObj, audioGroupObj;
    ComPtr<IAMTimelineGroup> videoGroup, audioGroup;
    ComPtr<IAMTimelineComp> videoGroupComp, audioGroupComp;
    // The video group is added to the timeline first and the audio group second; Rendered::Build
    // and the other tests ask the engine for group output pins 0 and 1 and treat them as video and
    // audio in that order.
    if (FAILED(hr = timeline->CreateEmptyNode(TIMELINE_MAJOR_TYPE_GROUP, videoGroupObj.ReleaseAndGetAddressOf())) || FAILED(hr = videoGroupObj.As(&videoGroup))
        || FAILED(hr = videoGroupObj.As(&videoGroupComp)) || FAILED(hr = videoGroup->SetMediaType(&videoType)) || FAILED(hr = videoGroup->SetOutputFPS(25.0))
        || FAILED(hr = timeline->AddGroup(videoGroupObj.Get())))
        return hr;
    if (FAILED(hr = timeline->CreateEmptyNode(TIMELINE_MAJOR_TYPE_GROUP, audioGroupObj.ReleaseAndGetAddressOf())) || FAILED(hr = audioGroupObj.As(&audioGroup))
        || FAILED(hr = audioGroupObj.As(&audioGroupComp)) || FAILED(hr = audioGroup->SetMediaType(&audioType))
        || FAILED(hr = timeline->AddGroup(audioGroupObj.Get())))
        return hr;

    ComPtr<IAMTimelineObj> videoCompObj, videoTrackObj;
    ComPtr<IAMTimelineComp> videoComp;
    ComPtr<IAMTimelineTrack> videoTrack;
    // Group, then composite, then one track: the composite goes into the group's composite with
    // -1, and the track goes at index 0 of the new, still empty composite.
    if (FAILED(hr = timeline->CreateEmptyNode(TIMELINE_MAJOR_TYPE_COMPOSITE, videoCompObj.ReleaseAndGetAddressOf()))
        || FAILED(hr = videoGroupComp->VTrackInsBefore(videoCompObj.Get(), -1)) || FAILED(hr = videoCompObj.As(&videoComp))
        || FAILED(hr = timeline->CreateEmptyNode(TIMELINE_MAJOR_TYPE_TRACK, videoTrackObj.ReleaseAndGetAddressOf()))
        || FAILED(hr = videoComp->VTrackInsBefore(videoTrackObj.Get(), 0)) || FAILED(hr = videoTrackObj.As(&videoTrack)))
        return hr;
    REFERENCE_TIME t = 0;
    // Slides follow each other without gaps, each source's media times equal to its timeline
    // times: 5, 2.5 and 10 seconds give [0, 5 s), [5 s, 7.5 s) and [7.5 s, 17.5 s), so total
    // becomes 175,000,000.
    for (const Slide& slide : slides) {
        // The float is widened to double before scaling and the product is truncated; 2.5f is
        // exact, so the second slide lasts exactly 25,000,000 units.
        const REFERENCE_TIME stop = t + REFERENCE_TIME(slide.seconds * 10'000'000.0);
        ComPtr<IAMTimelineObj> obj;
        ComPtr<IAMTimelineSrc> src;
        if (FAILED(hr = timeline->CreateEmptyNode(TIMELINE_MAJOR_TYPE_SOURCE, obj.ReleaseAndGetAddressOf())) || FAILED(hr = obj.As(&src))
            || FAILED(hr = src->SetMediaTimes(t, stop)) || FAILED(hr = obj->SetStartStop(t, stop)) || FAILED(hr = src->SetMediaName(slide.path))
            || FAILED(hr = src->SetStretchMode(RESIZEF_PRESERVEASPECTRATIO)) || FAILED(hr = videoTrack->SrcAdd(obj.Get())))
            return hr;
        t = stop;
    }
    const REFERENCE_TIME total = t;

    ComPtr<IAMTimelineObj> audioCompObj;
    ComPtr<IAMTimelineComp> audioComp;
    // The audio composite is made whether or not there is music, so the audio group still has a
    // branch; without music the tests expect silence for the whole show.
    if (FAILED(hr = timeline->CreateEmptyNode(TIMELINE_MAJOR_TYPE_COMPOSITE, audioCompObj.ReleaseAndGetAddressOf()))
        || FAILED(hr = audioGroupComp->VTrackInsBefore(audioCompObj.Get(), -1)) || FAILED(hr = audioCompObj.As(&audioComp)))
        return hr;
    // The music's source spans [0, total) in both media and timeline times whatever the file's own
    // length; the tests expect a two-second file to be followed by silence in a longer show and
    // cut off in a shorter one.
    if (!music.empty()) {
        ComPtr<IAMTimelineObj> trackObj, obj;
        ComPtr<IAMTimelineTrack> track;
        ComPtr<IAMTimelineSrc> src;
        if (FAILED(hr = timeline->CreateEmptyNode(TIMELINE_MAJOR_TYPE_TRACK, trackObj.ReleaseAndGetAddressOf()))
            || FAILED(hr = audioComp->VTrackInsBefore(trackObj.Get(), -1)) || FAILED(hr = trackObj.As(&track))
            || FAILED(hr = timeline->CreateEmptyNode(TIMELINE_MAJOR_TYPE_SOURCE, obj.ReleaseAndGetAddressOf())) || FAILED(hr = obj.As(&src))
            || FAILED(hr = src->SetMediaTimes(0, total)) || FAILED(hr = obj->SetStartStop(0, total)) || FAILED(hr = src->SetMediaName(music))
            || FAILED(hr = track->SrcAdd(obj.Get())))
            return hr;
    }

    // *engine is set as soon as CoCreateInstance succeeds, so a later failure still leaves the
    // caller an engine; the refusal test relies on this to ask it for a graph.
    if (FAILED(hr = CoCreateInstance(CLSID_RenderEngine, engine)) || FAILED(hr = (*engine)->SetTimelineObject(timeline.Get()))
        || FAILED(hr = (*engine)->SetRenderRange(0, total)))
        return hr;
    // Its HRESULT is returned unchanged, so the refusal test can compare it with exact codes such
    // as the one for ERROR_FILE_NOT_FOUND.
    return (*engine)->ConnectFrontEnd();
}

// EXIF orientation 6 (turn a quarter clockwise to show), as a camera held upright writes it.
QByteArray WithOrientation(QByteArray jpeg)
{
    const char exif[] = "\xFF\xE1\x00\x22"
                        "Exif\x00\x00"
                        "II\x2A\x00\x08\x00\x00\x00"
                        "\x01\x00"
                        "\x12\x01\x03\x00\x01\x00\x00\x00\x06\x00\x00\x00"
                        "\x00\x00\x00\x00";
    // The bytes go in after the file's first two, the JPEG start-of-image marker, ahead of the
    // segments the encoder wrote; sizeof minus one drops the literal's terminating NUL, and its
    // embedded zero bytes mean strlen could not measure it.
    jpeg.insert(2, QByteArray(exif, sizeof exif - 1));
    return jpeg;
}

void Write(const std::string& path, const QByteArray& bytes)
{
    // An ASSERT in this void helper records the failure and returns only from the helper; the
    // caller goes on to the next picture.
    QFile file(QString::fromStdString(path));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

QByteArray Encode(const QImage& image, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format, 95);
    return bytes;
}

// The pictures of the show: a landscape JPEG (red left, blue right) that the camera says to turn
// upright, a wide green PNG, a square magenta BMP; a PNG damaged behind its header; a text file.
struct Pictures {
    std::string turnedJpeg, widePng, squareBmp, damagedPng, text;
};

const Pictures& TestPictures()
{
    // Made once, on first use, by a static initializer, so the tests share the same five files in
    // the scratch folder and later calls only return them.
    static const Pictures pictures = [] {
        Pictures p;
        const std::string folder = ScratchFolder();
        QImage landscape(200, 100, QImage::Format_RGB32);
        landscape.fill(Qt::blue);
        // The painter is a temporary, so its painting finishes before the statement ends and
        // before the image is encoded: the left 100x100 half red and the right half blue.
        QPainter(&landscape).fillRect(0, 0, 100, 100, Qt::red);
        p.turnedJpeg = folder + "/turned.jpg";
        Write(p.turnedJpeg, WithOrientation(Encode(landscape, "JPG")));
        QImage wide(400, 100, QImage::Format_RGB32);
        wide.fill(Qt::green);
        p.widePng = folder + "/wide.png";
        const QByteArray png = Encode(wide, "PNG");
        Write(p.widePng, png);
        QImage square(300, 300, QImage::Format_RGB32);
        square.fill(Qt::magenta);
        p.squareBmp = folder + "/square.bmp";
        Write(p.squareBmp, Encode(square, "BMP"));
        QByteArray damaged = png;
        // From eight bytes past the start of the IDAT chunk's name up to the last sixteen bytes,
        // each byte is XORed with 0x5A; the signature and header chunk before it are left as they
        // were, so the header still reads while the compressed data is scrambled.
        for (qsizetype i = png.indexOf("IDAT") + 8; i < damaged.size() - 16; ++i)
            damaged[i] = char(damaged[i] ^ 0x5A);
        p.damagedPng = folder + "/damaged.png";
        Write(p.damagedPng, damaged);
        // Text under a .jpg name: the extension says picture but the content does not, and the
        // refusal test expects VFW_E_UNKNOWN_FILE_TYPE for it.
        p.text = folder + "/notes.jpg";
        Write(p.text, "not a picture at all\n");
        return p;
    }();
    return pictures;
}

std::vector<Slide> ThreeSlides()
{
    const Pictures& p = TestPictures();
    // 17.5 seconds at 25 frames a second: frames 0 to 124 show the JPEG, 125 to 187 the PNG, and
    // 188 to 437 the BMP.
    return { { p.turnedJpeg, 5.0f }, { p.widePng, 2.5f }, { p.squareBmp, 10.0f } };
}

// The engine's graph with a recording sink on each group pin; pixels of the frames that start at
// the given times, and every sound sample, are kept.
struct Rendered {
    ComPtr<IRenderEngine> engine;
    ComPtr<IGraphBuilder> graph;
    ComPtr<CTestSink> video, audio;
    // Guards frames and sound, which the sinks' inspectors fill while the test reads them through
    // Pixel, Loudness and SilentFrom.
    std::mutex lock;
    // Keyed by a frame's exact start time.
    std::map<REFERENCE_TIME, AVFramePtr> frames;
    std::vector<int16_t> sound; // interleaved stereo

    // keep is copied into the video inspector, so the list outlives this call; with withVideo
    // false, the video group's output pin stays unconnected and only the sound is recorded.
    HRESULT Build(const std::vector<Slide>& slides, const std::string& music, bool withVideo, std::vector<REFERENCE_TIME> keep = {})
    {
        HRESULT hr = BuildShow(slides, music, &engine);
        if (FAILED(hr) || FAILED(hr = engine->GetFilterGraph(graph.ReleaseAndGetAddressOf())))
            return hr;
        ComPtr<IPin> videoPin, audioPin;
        if (FAILED(hr = engine->GetGroupOutputPin(0, videoPin.ReleaseAndGetAddressOf())) || FAILED(hr = engine->GetGroupOutputPin(1, audioPin.ReleaseAndGetAddressOf())))
            return hr;
        if (withVideo) {
            video = MakeComObject<CTestSink>(CTestSink::VideoSubtype(MEDIASUBTYPE_RGB32));
            video->SetInspector([this, keep](const CMediaSample& s) {
                // Only a frame whose start equals a kept time exactly is stored; for example, 3 s
                // is frame 75, starting at 75 × 400'000 = 30,000,000.
                if (std::find(keep.begin(), keep.end(), s.start) == keep.end())
                    return;
                std::lock_guard guard(lock);
                // av_frame_clone makes a new reference to the frame's buffers, so the pixels stay
                // readable after the sample is released; a later frame with the same start
                // replaces the earlier one.
                frames[s.start].reset(av_frame_clone(s.Frame()));
            });
            if (FAILED(hr = graph->AddFilter(video.Get(), "Video Sink")) || FAILED(hr = graph->ConnectDirect(videoPin.Get(), video->Input(), nullptr)))
                return hr;
        }
        // Packed 16-bit stereo, so the samples sit interleaved in data[0] and a frame of n samples
        // holds 2n values.
        audio = MakeComObject<CTestSink>(CTestSink::AudioOf(AV_SAMPLE_FMT_S16, 2));
        audio->SetInspector([this](const CMediaSample& s) {
            const AVFrame* f = s.Frame();
            std::lock_guard guard(lock);
            const auto* data = reinterpret_cast<const int16_t*>(f->data[0]);
            sound.insert(sound.end(), data, data + f->nb_samples * 2);
        });
        if (FAILED(hr = graph->AddFilter(audio.Get(), "Audio Sink")) || FAILED(hr = graph->ConnectDirect(audioPin.Get(), audio->Input(), nullptr)))
            return hr;
        return S_OK;
    }

    // The colour at a point of the frame that started at t.
    QColor Pixel(REFERENCE_TIME t, int x, int y)
    {
        std::lock_guard guard(lock);
        // operator[] inserts an empty entry for a time that was never kept, which yields the
        // invalid QColor below, and Near rejects it.
        const AVFrame* f = frames[t].get();
        if (!f)
            return QColor();
        const uint8_t* p = f->data[0] + ptrdiff_t(y) * f->linesize[0] + ptrdiff_t(x) * 4;
        // RGB32 stores each pixel as blue, green, red and alpha bytes in memory, hence the
        // reversed order.
        return QColor(p[2], p[1], p[0], p[3]);
    }

    // Root mean square of the sound between two moments, left and right together.
    double Loudness(double from, double to)
    {
        std::lock_guard guard(lock);
        // Indices count values, two per sample: 0.2 to 1.8 s gives a = 19,200 and b = 172,800,
        // with b clamped to what was recorded; an empty range gives 0 instead of dividing by zero.
        const size_t a = size_t(from * 48000) * 2, b = std::min(sound.size(), size_t(to * 48000) * 2);
        double sum = 0;
        for (size_t i = a; i < b; ++i)
            sum += double(sound[i]) * sound[i];
        return b > a ? std::sqrt(sum / double(b - a)) : 0;
    }

    bool SilentFrom(double from)
    {
        std::lock_guard guard(lock);
        for (size_t i = size_t(from * 48000) * 2; i < sound.size(); ++i)
            if (sound[i] != 0)
                return false;
        return true;
    }
};

::testing::AssertionResult Near(const QColor& actual, const QColor& expected)
{
    // The largest difference over red, green and blue must be at most 48, and alpha exactly 255;
    // for example, (230, 30, 20) against red differs by at most 30 and passes.
    const int d = std::max({ std::abs(actual.red() - expected.red()), std::abs(actual.green() - expected.green()), std::abs(actual.blue() - expected.blue()) });
    if (actual.isValid() && d <= 48 && actual.alpha() == 255)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got " << actual.name().toStdString() << " alpha " << actual.alpha() << ", expected "
                                         << expected.name().toStdString();
}

TEST(RenderEngineTest, RendersEveryFrameOfTheShowWithItsPictureAndTheMusicThenSilence)
{
    Rendered r;
    ASSERT_EQ(r.Build(ThreeSlides(), FixturePath("tone.mp3"), true, { 3 * kSecond, 6 * kSecond, 10 * kSecond }), S_OK);
    ComPtr<IMediaSeeking> seeking;
    ASSERT_EQ(r.graph.As(&seeking), S_OK);
    REFERENCE_TIME duration = 0;
    ASSERT_EQ(seeking->GetDuration(&duration), S_OK);
    EXPECT_EQ(duration, 175 * kSecond / 10);

    const RunResult run = RunToEnd(r.graph.Get());
    ASSERT_EQ(run.event, EC_COMPLETE) << std::hex << run.error;
    EXPECT_TRUE(r.video->Ended());
    EXPECT_TRUE(r.audio->Ended());

    // 25 frames a second over 17.5 s: every frame that starts before the end, the last cut there.
    const std::vector<CTestSink::Sample> frames = r.video->Samples();
    // 437.5 frame lengths fit in 17.5 s, so 438 frames start before the end; the last starts at
    // 174,800,000 and would stop at 175,200,000 but is cut to 175,000,000.
    ASSERT_EQ(frames.size(), 438u);
    for (size_t n = 0; n < frames.size(); ++n) {
        ASSERT_EQ(frames[n].start, REFERENCE_TIME(n) * 400'000) << n;
        ASSERT_EQ(frames[n].stop, std::min<REFERENCE_TIME>(REFERENCE_TIME(n + 1) * 400'000, 175'000'000)) << n;
        ASSERT_EQ(frames[n].width, 720);
        ASSERT_EQ(frames[n].height, 576);
    }
    EXPECT_TRUE(frames.front().discontinuity);

    // 3 s: the JPEG turned upright (red above blue), 288x576 between black bars.
    EXPECT_TRUE(Near(r.Pixel(3 * kSecond, 360, 100), Qt::red));
    EXPECT_TRUE(Near(r.Pixel(3 * kSecond, 360, 476), Qt::blue));
    EXPECT_TRUE(Near(r.Pixel(3 * kSecond, 100, 288), Qt::black));
    EXPECT_TRUE(Near(r.Pixel(3 * kSecond, 620, 288), Qt::black));
    // 6 s: the wide PNG, 720x180 between black bands.
    EXPECT_TRUE(Near(r.Pixel(6 * kSecond, 360, 288), Qt::green));
    EXPECT_TRUE(Near(r.Pixel(6 * kSecond, 10, 288), Qt::green));
    EXPECT_TRUE(Near(r.Pixel(6 * kSecond, 360, 150), Qt::black));
    EXPECT_TRUE(Near(r.Pixel(6 * kSecond, 360, 430), Qt::black));
    // 10 s: the square BMP, 576x576 between black bars.
    EXPECT_TRUE(Near(r.Pixel(10 * kSecond, 360, 288), Qt::magenta));
    EXPECT_TRUE(Near(r.Pixel(10 * kSecond, 80, 10), Qt::magenta));
    EXPECT_TRUE(Near(r.Pixel(10 * kSecond, 40, 288), Qt::black));
    EXPECT_TRUE(Near(r.Pixel(10 * kSecond, 690, 288), Qt::black));

    // The sound: 48 kHz stereo exactly as long as the show, the two-second music, then silence.
    const CTestSink::Sample first = r.audio->Samples().front();
    EXPECT_EQ(first.sampleRate, 48000);
    EXPECT_EQ(first.channels, 2);
    // 17.5 s × 48,000 = 840,000 samples; the loudness window of 0.2 to 1.8 s sits inside the
    // two-second music, and silence is checked from 2.1 s, leaving a margin at each edge.
    EXPECT_EQ(r.audio->TotalSamples(), 840'000);
    EXPECT_GT(r.Loudness(0.2, 1.8), 1000.0);
    EXPECT_TRUE(r.SilentFrom(2.1));
}

TEST(RenderEngineTest, StretchModesFillTheFrameOrKeepBorders)
{
    // The upright JPEG is 1:2 (red over blue) in a 5:4 frame.
    const struct {
        int mode;
        QColor side, top;
    } cases[] = {
        { RESIZEF_PRESERVEASPECTRATIO, Qt::black, Qt::red },
        { RESIZEF_STRETCH, Qt::red, Qt::red },
        { RESIZEF_CROP, Qt::red, Qt::red },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        AVFramePtr frame;
        std::string detail;
        ASSERT_EQ(CQtPictureTrackSource::RenderPicture(TestPictures().turnedJpeg, c.mode, 720, 576, &frame, &detail), S_OK) << detail;
        const auto pixel = [&](int x, int y) {
            const uint8_t* p = frame->data[0] + ptrdiff_t(y) * frame->linesize[0] + ptrdiff_t(x) * 4;
            return QColor(p[2], p[1], p[0], p[3]);
        };
        // The checks probe the side at (20, 200), the top row and the bottom row. When stretched,
        // the upper 288 rows are red, so the side point is red; when cropped, the 1:2 picture
        // filled to 720 wide is 1440 tall, and a centred 576-row band, rows 432 to 1007, starts in
        // red and ends in blue.
        EXPECT_TRUE(Near(pixel(20, 200), c.side));
        EXPECT_TRUE(Near(pixel(360, 0), c.top));
        EXPECT_TRUE(Near(pixel(360, 575), Qt::blue));
    }
}

TEST(RenderEngineTest, SoundFromEachMusicFormatOrSilenceWithoutMusic)
{
    // The music fixtures play two seconds: silence follows in a longer show, a shorter one cuts it.
    const struct {
        const char* music;
        float show;
    } cases[] = { { "", 3.0f }, { "tone.mp3", 3.0f }, { "tone.m4a", 3.0f }, { "tone.wav", 3.0f }, { "tone.wav", 1.0f } };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.music) + " in " + std::to_string(c.show) + " s");
        const bool music = *c.music;
        Rendered r;
        ASSERT_EQ(r.Build({ { TestPictures().widePng, c.show } }, music ? FixturePath(c.music) : std::string(), false), S_OK);
        const RunResult run = RunToEnd(r.graph.Get());
        ASSERT_EQ(run.event, EC_COMPLETE) << std::hex << run.error;
        EXPECT_TRUE(r.audio->Ended());
        // The sound is exactly as long as the show, whatever the music: 3 s gives 144,000 samples
        // and 1 s gives 48,000.
        EXPECT_EQ(r.audio->TotalSamples(), int64_t(c.show * 48000));
        if (music) {
            EXPECT_GT(r.Loudness(0.2, std::min(1.8, c.show - 0.05)), 1000.0);
        }
        // Without music, the sound must be silent from the start; with music, from 2.1 s, which in
        // the 1 s show leaves nothing to check.
        EXPECT_TRUE(r.SilentFrom(music ? 2.1 : 0.0));
    }
}

TEST(RenderEngineTest, StartsAgainFromAPositionSetBeforeOrWhileRunning)
{
    Rendered r;
    ASSERT_EQ(r.Build(ThreeSlides(), FixturePath("tone.mp3"), true, { 6 * kSecond, 10 * kSecond }), S_OK);
    ComPtr<IMediaSeeking> seeking;
    ComPtr<IMediaControl> control;
    ComPtr<IMediaEvent> events;
    ComPtr<IMediaFilter> filter;
    ASSERT_EQ(r.graph.As(&seeking), S_OK);
    ASSERT_EQ(r.graph.As(&control), S_OK);
    ASSERT_EQ(r.graph.As(&events), S_OK);
    ASSERT_EQ(r.graph.As(&filter), S_OK);
    // As in RunToEnd, the graph runs without a clock; here it is driven by hand because it must
    // keep running after the first completion for the second seek.
    filter->SetSyncSource(nullptr);

    REFERENCE_TIME position = 6 * kSecond;
    ASSERT_EQ(seeking->SetPositions(&position, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning), S_OK);
    ASSERT_EQ(control->Run(), S_OK);
    HRESULT error = S_OK;
    ASSERT_EQ(WaitForEnd(events.Get(), &error), EC_COMPLETE) << std::hex << error;
    std::vector<CTestSink::Sample> frames = r.video->Samples();
    // Starting at 6 s skips 6 × 25 = 150 frames, leaving 288, and 6 × 48,000 = 288,000 sound
    // samples, leaving 552,000.
    ASSERT_EQ(frames.size(), 438u - 150u);
    EXPECT_EQ(frames.front().start, 6 * kSecond);
    EXPECT_TRUE(Near(r.Pixel(6 * kSecond, 360, 288), Qt::green));
    EXPECT_EQ(r.audio->Samples().front().start, 6 * kSecond);
    EXPECT_EQ(r.audio->TotalSamples(), 840'000 - 288'000);

    // Played to the end, then moved back while running: the picture at 10 s comes at once.
    {
        // Clearing under the lock the inspector takes drops the 10 s frame kept by the first run,
        // so the check below can only see the frame delivered after the seek.
        std::lock_guard guard(r.lock);
        r.frames.clear();
    }
    position = 10 * kSecond;
    // The graph is still running after its completion; setting a position now is expected to
    // flush, deliver again from 10 s and end each stream once more.
    ASSERT_EQ(seeking->SetPositions(&position, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning), S_OK);
    EXPECT_TRUE(r.video->WaitUntilEnded());
    EXPECT_TRUE(r.audio->WaitUntilEnded());
    control->Stop();
    frames = r.video->Samples();
    std::vector<CTestSink::Sample> after;
    // These are the samples delivered after the one flush the seek caused: 10 s skips 250 frames,
    // leaving 188.
    std::copy_if(frames.begin(), frames.end(), std::back_inserter(after), [](const CTestSink::Sample& s) { return s.flushesBefore == 1; });
    ASSERT_EQ(after.size(), 438u - 250u);
    EXPECT_EQ(after.front().start, 10 * kSecond);
    EXPECT_TRUE(after.front().discontinuity);
    EXPECT_TRUE(Near(r.Pixel(10 * kSecond, 360, 288), Qt::magenta));
    EXPECT_EQ(r.audio->Flushes(), 1);
}

TEST(RenderEngineTest, ConvertsIntoAnMp4FileThroughTheEncoders)
{
    ComPtr<IRenderEngine> engine;
    ASSERT_EQ(BuildShow(ThreeSlides(), FixturePath("tone.mp3"), &engine), S_OK);
    Built b;
    ASSERT_EQ(engine->GetFilterGraph(b.graph.ReleaseAndGetAddressOf()), S_OK);
    const Target target { Target::Mpeg4, CLSID_H264Encoder, 0, 0, 0, 1000, 128, 0, { 0, 0, 3 } };
    const std::string out = ScratchFolder() + "/Slide Show.mp4";
    std::string error;
    ASSERT_EQ(AddTargetPart(target, out, b, &error), S_OK) << error;
    ComPtr<IPin> videoPin, audioPin;
    ASSERT_EQ(engine->GetGroupOutputPin(0, videoPin.ReleaseAndGetAddressOf()), S_OK);
    ASSERT_EQ(engine->GetGroupOutputPin(1, audioPin.ReleaseAndGetAddressOf()), S_OK);
    ASSERT_EQ(b.graph->Connect(audioPin.Get(), b.audioIn.Get()), S_OK);
    ASSERT_EQ(b.graph->Connect(videoPin.Get(), b.videoIn.Get()), S_OK);
    // The encoder takes I420 only: it is connected straight to the pictures, converted once each.
    ComPtr<IPin> peer;
    CMediaType connected;
    ASSERT_EQ(videoPin->ConnectedTo(peer.ReleaseAndGetAddressOf()), S_OK);
    EXPECT_TRUE(IsSameObject(peer.Get(), b.videoIn.Get()));
    ASSERT_EQ(videoPin->ConnectionMediaType(&connected), S_OK);
    EXPECT_EQ(connected.subtype, MEDIASUBTYPE_I420);
    ASSERT_EQ(CompleteGraph(target, out, b, &error), S_OK) << error;
    ASSERT_EQ(RunToCompletion(b, &error), S_OK) << error;

    const ProbedFile probe = Probe(out);
    ASSERT_TRUE(probe.opened) << probe.error;
    EXPECT_EQ(probe.error, "");
    EXPECT_NEAR(probe.duration, 17.5, 0.1);
    ASSERT_NE(probe.Video(), nullptr);
    EXPECT_EQ(probe.Video()->codec, "h264");
    EXPECT_EQ(probe.Video()->width, 720);
    EXPECT_EQ(probe.Video()->height, 576);
    ASSERT_NE(probe.Audio(), nullptr);
    EXPECT_EQ(probe.Audio()->codec, "aac");
    EXPECT_EQ(probe.Audio()->sampleRate, 48000);
    EXPECT_EQ(probe.Audio()->channels, 2);
}

TEST(RenderEngineTest, PreviewShowsThePictureAtEachPositionItIsMovedTo)
{
    ComPtr<IRenderEngine> engine;
    ASSERT_EQ(BuildShow(ThreeSlides(), FixturePath("tone.mp3"), &engine), S_OK);
    ASSERT_EQ(engine->RenderOutputPins(), S_OK);
    ComPtr<IGraphBuilder> graph;
    ASSERT_EQ(engine->GetFilterGraph(graph.ReleaseAndGetAddressOf()), S_OK);
    ComPtr<IMediaFilter> filter;
    ComPtr<IReferenceClock> clock;
    ASSERT_EQ(graph.As(&filter), S_OK);
    // Unlike the recording tests, which connect sinks by hand and run without a clock, the preview
    // is expected to have a sync source.
    ASSERT_EQ(filter->GetSyncSource(clock.ReleaseAndGetAddressOf()), S_OK);
    EXPECT_TRUE(clock) << "a preview runs on a clock";
    ComPtr<IBaseFilter> rendererFilter;
    ComPtr<IVideoRenderer> renderer;
    ASSERT_EQ(graph->FindFilterByName("Video Renderer", rendererFilter.ReleaseAndGetAddressOf()), S_OK);
    ASSERT_EQ(rendererFilter.As(&renderer), S_OK);
    CPresentedLog log;
    log.Attach(renderer.Get(), nullptr);

    ComPtr<IMediaControl> control;
    ComPtr<IMediaSeeking> seeking;
    ASSERT_EQ(graph.As(&control), S_OK);
    ASSERT_EQ(graph.As(&seeking), S_OK);
    // Pausing alone is expected to present the first picture: time 0, with the JPEG's red upper
    // half at row 100.
    ASSERT_EQ(control->Pause(), S_OK);
    ASSERT_TRUE(log.WaitFor([](const auto& p) { return !p.empty(); }));
    EXPECT_EQ(log.All().front().time, 0);
    EXPECT_TRUE(Near(log.All().front().frame.pixelColor(360, 100), Qt::red));

    // Back and forth, each time to a picture of its own; a point inside that picture.
    const struct {
        REFERENCE_TIME to;
        int x, y;
        QColor colour;
    } moves[] = { { 10 * kSecond, 360, 288, Qt::magenta }, { 6 * kSecond, 360, 288, Qt::green }, { 1 * kSecond, 360, 100, Qt::red } };
    for (const auto& m : moves) {
        SCOPED_TRACE(m.to / kSecond);
        REFERENCE_TIME to = m.to;
        ASSERT_EQ(seeking->SetPositions(&to, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning), S_OK);
        // Each move waits until the last picture presented carries exactly the target time; 10 s,
        // 6 s and 1 s lie in the BMP, the PNG and the JPEG.
        ASSERT_TRUE(log.WaitFor([&](const auto& p) { return p.back().time == m.to; }));
        EXPECT_TRUE(Near(log.All().back().frame.pixelColor(m.x, m.y), m.colour));
    }
    control->Stop();
    // The graph is stopped first, then the renderer is left without a frame sink before the log,
    // declared after it, goes out of scope ahead of it.
    renderer->SetFrameSink(nullptr);
}

TEST(RenderEngineTest, PicturesAndMusicThatCannotBeReadFailCleanly)
{
    const Pictures& p = TestPictures();
    // Refused when the front end is built: nothing to open, or not a picture / no sound.
    const HRESULT notFound = HResultFromWin32(ERROR_FILE_NOT_FOUND);
    const struct {
        const char* what;
        std::string picture, music;
        HRESULT expected; // S_OK: any failure
    } refused[] = {
        { "missing picture", ScratchFolder() + "/gone.jpg", "", notFound },
        { "text as a picture", p.text, "", VFW_E_UNKNOWN_FILE_TYPE },
        { "missing music", p.widePng, ScratchFolder() + "/gone.mp3", notFound },
        { "text as music", p.widePng, FixturePath("text.mp4"), S_OK },
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.what);
        ComPtr<IRenderEngine> engine;
        const HRESULT hr = BuildShow({ { p.widePng, 1.0f }, { c.picture, 1.0f } }, c.music, &engine);
        EXPECT_TRUE(FAILED(hr));
        if (c.expected != S_OK) {
            EXPECT_EQ(hr, c.expected);
        }
        ComPtr<IGraphBuilder> graph;
        // The engine exists even though building failed; its graph is expected to be refused with
        // VFW_E_WRONG_STATE, since ConnectFrontEnd failed or was never reached.
        ASSERT_TRUE(engine);
        EXPECT_EQ(engine->GetFilterGraph(graph.ReleaseAndGetAddressOf()), VFW_E_WRONG_STATE);
    }

    // A show without slides has nothing to render: no graph that would make an empty file.
    ComPtr<IRenderEngine> empty;
    // With no slides, total is 0 and the render range empty; BuildShow passes on whichever call
    // first returns E_INVALIDARG.
    EXPECT_EQ(BuildShow({}, "", &empty), E_INVALIDARG);

    // A picture whose header reads but whose data is damaged stops the conversion with an error
    // when its turn comes.
    Rendered r;
    ASSERT_EQ(r.Build({ { p.widePng, 1.0f }, { p.damagedPng, 1.0f } }, "", true), S_OK);
    const RunResult run = RunToEnd(r.graph.Get());
    // The damaged picture comes second, at 1 s; the run is expected to abort with a failure code,
    // and the video sink never to see end of stream.
    EXPECT_EQ(run.event, EC_ERRORABORT);
    EXPECT_TRUE(FAILED(run.error));
    EXPECT_FALSE(r.video->Ended());
}

TEST(RenderEngineTest, TimelineNodesOfferTheirKindAndBelongToOneParent)
{
    RegisterComponents();
    ComPtr<IAMTimeline> timeline;
    ASSERT_EQ(CoCreateInstance(CLSID_AMTimeline, &timeline), S_OK);
    ComPtr<IAMTimelineObj> group, track, source, other;
    ASSERT_EQ(timeline->CreateEmptyNode(TIMELINE_MAJOR_TYPE_GROUP, group.ReleaseAndGetAddressOf()), S_OK);
    ASSERT_EQ(timeline->CreateEmptyNode(TIMELINE_MAJOR_TYPE_TRACK, track.ReleaseAndGetAddressOf()), S_OK);
    ASSERT_EQ(timeline->CreateEmptyNode(TIMELINE_MAJOR_TYPE_SOURCE, source.ReleaseAndGetAddressOf()), S_OK);
    EXPECT_EQ(timeline->CreateEmptyNode(3, other.ReleaseAndGetAddressOf()), E_INVALIDARG);

    ComPtr<IAMTimelineComp> comp;
    ComPtr<IAMTimelineTrack> asTrack;
    ComPtr<IAMTimelineSrc> asSource;
    ComPtr<IAMTimelineGroup> asGroup;
    EXPECT_EQ(group.As(&comp), S_OK);
    EXPECT_EQ(group.As(&asTrack), E_NOINTERFACE);
    EXPECT_EQ(track.As(&asGroup), E_NOINTERFACE);
    EXPECT_EQ(source.As(&comp), E_NOINTERFACE);
    ASSERT_EQ(track.As(&asTrack), S_OK);
    ASSERT_EQ(source.As(&asSource), S_OK);
    ASSERT_EQ(group.As(&comp), S_OK);

    // Only tracks go into a composite, and a track that already has a parent is refused the second
    // time; a group goes into the timeline only once.
    EXPECT_EQ(comp->VTrackInsBefore(source.Get(), -1), E_INVALIDARG);
    EXPECT_EQ(comp->VTrackInsBefore(track.Get(), -1), S_OK);
    EXPECT_EQ(comp->VTrackInsBefore(track.Get(), -1), E_INVALIDARG);
    EXPECT_EQ(timeline->AddGroup(track.Get()), E_INVALIDARG);
    EXPECT_EQ(timeline->AddGroup(group.Get()), S_OK);
    EXPECT_EQ(timeline->AddGroup(group.Get()), E_INVALIDARG);

    // Sources keep time order and do not overlap.
    EXPECT_EQ(source->SetStartStop(5, 3), E_INVALIDARG);
    ASSERT_EQ(source->SetStartStop(10, 20), S_OK);
    ASSERT_EQ(asTrack->SrcAdd(source.Get()), S_OK);
    EXPECT_EQ(asTrack->SrcAdd(source.Get()), E_INVALIDARG);
    ComPtr<IAMTimelineObj> earlier, overlapping;
    ASSERT_EQ(timeline->CreateEmptyNode(TIMELINE_MAJOR_TYPE_SOURCE, earlier.ReleaseAndGetAddressOf()), S_OK);
    ASSERT_EQ(timeline->CreateEmptyNode(TIMELINE_MAJOR_TYPE_SOURCE, overlapping.ReleaseAndGetAddressOf()), S_OK);
    ASSERT_EQ(earlier->SetStartStop(0, 10), S_OK);
    ASSERT_EQ(overlapping->SetStartStop(15, 25), S_OK);
    // [0, 10) only touches [10, 20), so it is accepted and becomes source 0 even though it was
    // added later; [15, 25) overlaps and is refused.
    EXPECT_EQ(asTrack->SrcAdd(earlier.Get()), S_OK);
    EXPECT_EQ(asTrack->SrcAdd(overlapping.Get()), E_INVALIDARG);
    ComPtr<IAMTimelineObj> firstSource;
    ASSERT_EQ(asTrack->GetSource(0, firstSource.ReleaseAndGetAddressOf()), S_OK);
    EXPECT_TRUE(IsSameObject(firstSource.Get(), earlier.Get()));
    REFERENCE_TIME duration = 0;
    EXPECT_EQ(timeline->GetDuration(&duration), S_OK);
    EXPECT_EQ(duration, 20);
}

} // namespace

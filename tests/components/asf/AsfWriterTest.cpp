// The Windows Media writer fed by a synthetic source through a real graph, configured with the
// program's profile template, and its output read back as a player would.

#include "components/ComponentGroups.h"
#include "platform/com/CClassRegistry.h"
#include "platform/graph/CFilterGraph.h"
#include "platform/graph/WindowsMediaInterfaces.h"
#include "tests/components/Fixtures.h"
#include "tests/components/Probe.h"
#include "tests/components/common/CTestSource.h"
#include "tests/components/common/GraphRun.h"

#include <gtest/gtest.h>

#include <QFile>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sys/resource.h>

using namespace vidlume;
using namespace vidlume::test;

namespace {

std::string ProfileTemplate(int width, int height)
{
    // Reads the profile template from the source tree and replaces every size placeholder; if the
    // file cannot be opened the test records a failure and goes on with empty text, which
    // Configure then reports as a failed load. The second case passes 0 x 0 and expects the output
    // to keep the source's 352 x 288.
    QFile file(QStringLiteral(VIDLUME_SOURCE_DIR "/res/xml/10075.xml"));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    QString text = QString::fromLatin1(file.readAll());
    text.replace("%width%", QString::number(width)).replace("%height%", QString::number(height));
    return text.toStdString();
}

// Returns a null profile when the manager cannot be made or the text does not load; Configure
// turns that null into E_FAIL without touching the writer.
ComPtr<IWMProfile> LoadProfile(const std::string& text)
{
    ComPtr<IWMProfileManager> manager;
    EXPECT_EQ(WMCreateProfileManager(manager.ReleaseAndGetAddressOf()), S_OK);
    ComPtr<IWMProfile> profile;
    if (manager) {
        EXPECT_EQ(manager->LoadProfileByData(text, profile.ReleaseAndGetAddressOf()), S_OK);
    }
    return profile;
}

// While it lives, files of this process may not grow past the limit: a write beyond it fails with
// EFBIG (the signal that would come with it is ignored).
class CFileSizeLimit {
public:
    // Only the soft limit is lowered and the hard limit is kept, so the destructor can raise it
    // back. SIGXFSZ is ignored because its default action ends the process, whereas ignored, the
    // write simply fails with EFBIG.
    explicit CFileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &m_old);
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_old;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~CFileSizeLimit()
    {
        // Puts back both the old limit and the old handler that the constructor saved.
        setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldHandler);
    }
    // Copying is deleted so that no second object restores the same saved limit again.
    CFileSizeLimit(const CFileSizeLimit&) = delete;
    CFileSizeLimit& operator=(const CFileSizeLimit&) = delete;

private:
    rlimit m_old {};
    void (*m_oldHandler)(int) = SIG_DFL;
};

class AsfWriterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The component classes are registered before they are created. The writer is placed in
        // the graph first, so the tests connect sources to its input pins later.
        CFilterGraph::Register();
        RegisterAsfComponents();
        ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, &m_graph), S_OK);
        ASSERT_EQ(CoCreateInstance(CLSID_WMAsfWriter, &m_writer), S_OK);
        ASSERT_EQ(m_graph->AddFilter(m_writer.Get(), ""), S_OK);
    }
    void TearDown() override
    {
        // The table-driven tests also call this between cases, so each case starts again from a
        // stopped graph.
        if (ComPtr<IMediaControl> control; m_graph && SUCCEEDED(m_graph.As(&control)))
            control->Stop();
    }

    // Adds a synthetic source and connects the chosen pins to the writer's inputs.
    void AddSource(const SyntheticMedia& media, bool connectVideo = true, bool connectAudio = true)
    {
        m_source = CTestSource::Synthetic(media);
        ASSERT_EQ(m_graph->AddFilter(m_source.Get(), "Synthetic"), S_OK);
        // A pin is connected only when the case asks for it and the source actually offers it, so
        // audio-only or video-only media leave the other writer input unconnected.
        if (IPin* video = m_source->Pin("Video"); connectVideo && video) {
            ASSERT_EQ(m_graph->ConnectDirect(video, WriterPin("Video Input 01").Get(), nullptr), S_OK);
        }
        if (IPin* audio = m_source->Pin("Audio"); connectAudio && audio) {
            ASSERT_EQ(m_graph->ConnectDirect(audio, WriterPin("Audio Input 01").Get(), nullptr), S_OK);
        }
    }
    ComPtr<IPin> WriterPin(const std::string& id)
    {
        ComPtr<IPin> pin;
        // Finding an unknown pin id fails the test and returns a null pin.
        EXPECT_EQ(m_writer->FindPin(id, pin.ReleaseAndGetAddressOf()), S_OK);
        return pin;
    }
    HRESULT SetFileName(const std::string& path)
    {
        ComPtr<IFileSinkFilter> sink;
        EXPECT_EQ(m_writer.As(&sink), S_OK);
        return sink->SetFileName(path, nullptr);
    }
    HRESULT Configure(const std::string& profileText)
    {
        ComPtr<IWMProfile> profile = LoadProfile(profileText);
        ComPtr<IConfigAsfWriter> config;
        EXPECT_EQ(m_writer.As(&config), S_OK);
        return profile ? config->ConfigureFilterUsingProfile(profile.Get()) : E_FAIL;
    }
    HRESULT Run()
    {
        ComPtr<IMediaControl> control;
        EXPECT_EQ(m_graph.As(&control), S_OK);
        return control->Run();
    }
    long WaitForCompletion()
    {
        ComPtr<IMediaEvent> events;
        EXPECT_EQ(m_graph.As(&events), S_OK);
        return WaitForEnd(events.Get());
    }

    ComPtr<IGraphBuilder> m_graph;
    ComPtr<IBaseFilter> m_writer;
    ComPtr<CTestSource> m_source;
};

TEST_F(AsfWriterTest, EncodesProfileStreamsFromAnyRawInput)
{
    struct Case {
        const char* name;
        std::optional<VideoFormat> video;
        std::optional<AudioFormat> audio;
        int profileWidth, profileHeight;
        int expectWidth, expectHeight;
    };
    const Case cases[] = {
        { "I420 and 16-bit stereo at 640 x 480", VideoFormat { AV_PIX_FMT_YUV420P, 320, 240, { 1, 1 }, 400'000 },
            AudioFormat { AV_SAMPLE_FMT_S16, 44100, 2 }, 640, 480, 640, 480 },
        { "RGB32 and float mono at 48 kHz, source size", VideoFormat { AV_PIX_FMT_BGRA, 352, 288, { 1, 1 }, 400'000 },
            AudioFormat { AV_SAMPLE_FMT_FLT, 48000, 1 }, 0, 0, 352, 288 },
        { "NV12 without sound", VideoFormat { AV_PIX_FMT_NV12, 320, 240, { 1, 1 }, 333'667 }, std::nullopt, 320, 240, 320, 240 },
        { "sound without pictures", std::nullopt, AudioFormat { AV_SAMPLE_FMT_S16, 22050, 2 }, 640, 480, 0, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        // Each case gets a fresh scratch folder, so the output path does not exist yet; the
        // "existing file" case below shows that the writer refuses a path that already exists.
        const std::string path = ScratchFolder() + "/out.wmv";
        ASSERT_EQ(SetFileName(path), S_OK);
        ASSERT_EQ(Configure(ProfileTemplate(c.profileWidth, c.profileHeight)), S_OK);
        // The source lasts two seconds, which is the 2.0 s duration checked below and, at 30 fps,
        // the 60 frames.
        AddSource({ c.video, c.audio, 2 * kUnitsPerSecond });
        ASSERT_EQ(Run(), S_OK);
        EXPECT_EQ(WaitForCompletion(), EC_COMPLETE);

        ProbedFile probe = Probe(path);
        ASSERT_TRUE(probe.opened) << probe.error;
        EXPECT_EQ(probe.error, "");
        EXPECT_EQ(probe.container, "asf");
        EXPECT_NEAR(probe.duration, 2.0, 0.1);
        // The output holds one stream for each input the case has: two for the first case, one for
        // the NV12 case.
        EXPECT_EQ(probe.streams.size(), size_t(c.video.has_value()) + size_t(c.audio.has_value()));
        if (c.video) {
            ASSERT_TRUE(probe.Video());
            EXPECT_EQ(probe.Video()->codec, "wmv2");
            EXPECT_EQ(probe.Video()->width, c.expectWidth);
            EXPECT_EQ(probe.Video()->height, c.expectHeight);
            // Constant 30 frames per second, whatever the source's rate.
            EXPECT_NEAR(probe.Video()->frames, 60, 1);
        }
        if (c.audio) {
            ASSERT_TRUE(probe.Audio());
            EXPECT_EQ(probe.Audio()->codec, "wmav2");
            EXPECT_EQ(probe.Audio()->sampleRate, 44100);
            EXPECT_EQ(probe.Audio()->channels, 2);
        }
    }
}

TEST_F(AsfWriterTest, StopBeforeTheEndLeavesAPlayableFile)
{
    const std::string path = ScratchFolder() + "/stopped.wmv";
    ASSERT_EQ(SetFileName(path), S_OK);
    ASSERT_EQ(Configure(ProfileTemplate(320, 240)), S_OK);
    // The default synthetic media gives both streams, as the count of 2 checked below expects.
    AddSource({});
    m_source->HoldAt(kUnitsPerSecond);
    ASSERT_EQ(Run(), S_OK);
    // The test waits until the source holds at one second before it stops the graph, so the writer
    // has about 1 s of data when it finalises; the probe allows 0.15 s either way.
    ASSERT_TRUE(m_source->WaitUntilHeld());
    ComPtr<IMediaControl> control;
    ASSERT_EQ(m_graph.As(&control), S_OK);
    ASSERT_EQ(control->Stop(), S_OK);

    ProbedFile probe = Probe(path);
    ASSERT_TRUE(probe.opened) << probe.error;
    EXPECT_EQ(probe.error, "");
    EXPECT_EQ(probe.streams.size(), 2u);
    EXPECT_NEAR(probe.duration, 1.0, 0.15);
}

TEST_F(AsfWriterTest, StartFailsWithoutTouchingOtherFiles)
{
    struct Case {
        const char* name;
        bool existingFile;
        bool setName;
        std::string folder; // empty: a fresh scratch folder
        bool configure;
        const char* audioOnlyProfile; // a profile without the video stream
        HRESULT expected;
    };
    const std::string audioOnly = [] {
        std::string text = ProfileTemplate(320, 240);
        // The text is cut from the stream config found here up to the end of the last stream
        // config, so this works only if that stream comes last in the template. If it is not
        // found, erase throws std::out_of_range.
        const size_t video = text.find("<streamconfig majortype=\"{73646976");
        const size_t end = text.rfind("</streamconfig>");
        return text.erase(video, end + std::string("</streamconfig>").size() - video);
    }();
    const Case cases[] = {
        { "existing file", true, true, "", true, nullptr, HResultFromWin32(80) },
        { "no file name", false, false, "", true, nullptr, E_UNEXPECTED },
        { "no profile", false, true, "", false, nullptr, E_UNEXPECTED },
        { "missing folder", false, true, "/nonexistent-folder-of-vidlume", true, nullptr, HResultFromWin32(ERROR_PATH_NOT_FOUND) },
        { "video connected, profile without video", false, true, "", true, audioOnly.c_str(), VFW_E_TYPE_NOT_ACCEPTED },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        // The "missing folder" case builds its path in a folder that the test never creates; the
        // exists check below then confirms the writer made nothing there.
        const std::string path = (c.folder.empty() ? ScratchFolder() : c.folder) + "/out.wmv";
        if (c.existingFile)
            std::ofstream(path) << "keep me";
        if (c.setName) {
            ASSERT_EQ(SetFileName(path), S_OK);
        }
        if (c.configure) {
            // The pointer refers to audioOnly, which outlives the loop.
            ASSERT_EQ(Configure(c.audioOnlyProfile ? std::string(c.audioOnlyProfile) : ProfileTemplate(320, 240)), S_OK);
        }
        AddSource({});
        EXPECT_EQ(Run(), c.expected);
        if (c.existingFile) {
            std::ifstream in(path);
            std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            EXPECT_EQ(content, "keep me");
        } else {
            EXPECT_FALSE(std::filesystem::exists(path));
        }
    }
}

} // namespace

// A file that cannot grow fails the conversion with the file's own result and the system's words
// for it - as every writer reports it - rather than with what FFmpeg made of it.
TEST_F(AsfWriterTest, AFileThatCannotGrowFailsWithTheFilesOwnError)
{
    const std::string path = ScratchFolder() + "/limited.wmv";
    ASSERT_EQ(SetFileName(path), S_OK);
    ASSERT_EQ(Configure(ProfileTemplate(320, 240)), S_OK);
    AddSource({});
    long code = 0;
    HRESULT result = S_OK;
    {
        // The limit's scope covers running, waiting and stopping, so the writer's final writes at
        // Stop still meet the 16 KiB cap. If an ASSERT returns early, the destructor still
        // restores the limit for later tests.
        CFileSizeLimit limit(16 * 1024);
        ASSERT_EQ(Run(), S_OK);
        ComPtr<IMediaEvent> events;
        ASSERT_EQ(m_graph.As(&events), S_OK);
        // The second argument receives the HRESULT carried with the ending event, which is checked
        // below against the file's own error.
        code = WaitForEnd(events.Get(), &result);
        ComPtr<IMediaControl> control;
        m_graph.As(&control);
        control->Stop();
    }
    EXPECT_EQ(code, EC_ERRORABORT);
    EXPECT_EQ(result, kErrorFileTooLarge) << HResultToString(result);
    // The error text is still read from the graph after Stop and must be the system's wording for
    // EFBIG.
    ComPtr<IMediaEvent> events;
    ASSERT_EQ(m_graph.As(&events), S_OK);
    std::string text;
    EXPECT_EQ(events->GetErrorText(&text), S_OK);
    EXPECT_EQ(text, ErrnoText(EFBIG));
}

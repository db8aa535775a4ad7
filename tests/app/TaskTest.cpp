// Transfer tasks of the computer devices, run through the document as the window runs them.

#include "app/CQuillmoorDoc.h"
#include "components/ComponentGroups.h"
#include "components/ffmpeg/FFmpegHolders.h"
#include "conversion/CTargetHandler.h"
#include "conversion/CTranscodeTask.h"
#include "conversion/GraphSteps.h"
#include "platform/graph/MediaInfoInterfaces.h"
#include "devices/CComputerSrcDev.h"
#include "devices/CComputerTgtDev.h"
#include "platform/errors/ErrorReporting.h"
#include "tests/app/RecordingErrorSink.h"
#include "tests/app/RunQueue.h"
#include "tests/components/Fixtures.h"
#include "tests/components/Probe.h"
#include "tests/platform/graph/ScriptedFilters.h"
#include "ui/CComputerTgtPage.h"

#include <QDir>
#include <QEventLoop>
#include <QTimer>
#include <QFile>
#include <QFileInfo>


#include <gtest/gtest.h>

using namespace vidlume;
using namespace vidlume::test;

namespace {

class TaskTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { RegisterComponents(); }
    void SetUp() override { SetErrorSink(&sink); }
    void TearDown() override { SetErrorSink(nullptr); }

    // Queues the files for the computer target writing into folder.
    void Queue(CQuillmoorDoc& doc, const QString& folder, const QStringList& files)
    {
        auto* target = static_cast<CComputerTgtDev*>(doc.FindDeviceById(DEVICE_ComputerTarget));
        static_cast<CComputerTgtPage*>(target->GetPage())->SetFolderPath(folder);
        doc.QueueTransfer(static_cast<CSourceDevice*>(doc.FindDeviceById(DEVICE_ComputerSource)), &files, target);
    }

    CRecordingErrorSink sink;
};

// One error window: the message, then the item's name and, when the library said one, its reason.
void ExpectOneTransferError(const QStringList& errors, const QString& item)
{
    ASSERT_EQ(errors.size(), 1) << errors.join('\n').toStdString();
    EXPECT_TRUE(errors[0].startsWith("An error occured during the transfer. The source item was not transferred to the target.\n\n" + item))
        << errors[0].toStdString();
}

// Passes compressed sound on, except that from the sixth packet on its times go back a second:
// input no multiplexer can write.
class CTimeWarp final : public CTransformFilter {
public:
    CTimeWarp() : CTransformFilter(MakeGuid("5C000000-0000-0000-0000-000000000077")) { }

protected:
    HRESULT CheckInputType(const CMediaType& type) override { return type.majortype == MEDIATYPE_Audio ? S_OK : S_FALSE; }
    HRESULT GetOutputType(int index, CMediaType* type) override
    {
        if (index > 0)
            return S_FALSE;
        *type = InputPin()->CurrentMediaType();
        return S_OK;
    }
    FlowStatus Transform(const CMediaSample& sample) override
    {
        if (++m_count <= 5)
            return Deliver(sample);
        CMediaSample warped = CMediaSample::FromPacket(av_packet_clone(sample.Packet()));
        constexpr REFERENCE_TIME kBack = kUnitsPerSecond;
        warped.Packet()->pts -= kBack;
        warped.Packet()->dts -= kBack;
        warped.start = sample.start - kBack;
        warped.stop = sample.stop - kBack;
        warped.syncPoint = sample.syncPoint;
        return Deliver(warped);
    }

private:
    int m_count = 0;
};

bool Poll(CQuillmoorDoc& doc, bool* idle)
{
    QString status;
    float progress = 0;
    return doc.PollTasks(&status, idle, &progress);
}

} // namespace

TEST_F(TaskTest, AbortDeletesThePartialFile)
{
    const QString folder = QString::fromStdString(ScratchFolder());
    CQuillmoorDoc doc;
    Queue(doc, folder, { QString::fromStdString(FixturePath("hd.mp4")) });
    bool idle = true;
    ASSERT_TRUE(Poll(doc, &idle));
    ASSERT_FALSE(idle);
    ASSERT_NE(doc.GetCurrentTask(), nullptr);
    doc.SkipCurrentTask();
    EXPECT_EQ(doc.GetCurrentTask(), nullptr);
    EXPECT_TRUE(QDir(folder).entryList(QDir::Files).isEmpty()) << "nothing of the aborted file is left";
    EXPECT_TRUE(sink.errors.isEmpty());
}

TEST_F(TaskTest, AnUnwritableFolderFailsTheStartAndLeavesNothing)
{
    const QString folder = QString::fromStdString(ScratchFolder()) + "/blocked";
    QFile blocker(folder); // a file where the folder should be
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    CQuillmoorDoc doc;
    Queue(doc, folder, { QString::fromStdString(FixturePath("h264_aac.mp4")) });
    bool idle = false;
    EXPECT_FALSE(Poll(doc, &idle)) << "a task that cannot start reports nothing";
    ExpectOneTransferError(sink.errors, "h264_aac");
    EXPECT_EQ(doc.GetFailedCount(), 1);
    ASSERT_TRUE(Poll(doc, &idle));
    EXPECT_TRUE(idle);
}

TEST_F(TaskTest, ConvertsIntoTheChosenFormatWithoutOverwriting)
{
    const QString folder = QString::fromStdString(ScratchFolder());
    const QString clip = folder + "/clip.avi";
    QFile::copy(QString::fromStdString(FixturePath("mpeg4_mp3.avi")), clip);
    CQuillmoorDoc doc;
    auto* target = static_cast<CComputerTgtDev*>(doc.FindDeviceById(DEVICE_ComputerTarget));
    QStringList formats;
    target->GetFormatNames(&formats);
    EXPECT_EQ(formats, QStringList({ "MPEG-4", "Windows Media Video (WMV)", "Wave Audio (WAV)",
                           "MPEG-4 Audio, Advanced Audio Coding (AAC)", "LAME MP3 Encoded Audio (MP3)" }));
    // The format is the one chosen when the task starts.
    for (int format : { 0, 0, 1 }) {
        target->SetCurrentFormat(target->GetFormat(format));
        Queue(doc, folder, { clip });
        // A graph always ends, with completion or an error.
        RunToIdle(doc);
    }
    EXPECT_EQ(doc.GetSucceededCount(), 3);
    QStringList written = QDir(folder).entryList(QDir::Files, QDir::Name);
    EXPECT_EQ(written, QStringList({ "clip (2).mp4", "clip.avi", "clip.mp4", "clip.wmv" }));
    EXPECT_TRUE(sink.errors.isEmpty()) << sink.errors.join('\n').toStdString();
}

TEST_F(TaskTest, SoundFilesGoToEveryFormat)
{
    // Sound alone, also into the video formats: an MP4 or WMV file with only a sound track.
    // Wave sources reach the encoders as uncompressed packets, compressed ones as decoded frames.
    const QString folder = QString::fromStdString(ScratchFolder());
    // A Wave file cut off in the middle of a sample frame converts what it holds.
    const QString cut = QString::fromStdString(ScratchFolder()) + "/cut.wav";
    ASSERT_TRUE(QFile::copy(QString::fromStdString(FixturePath("tone.wav")), cut));
    ASSERT_TRUE(QFile::resize(cut, QFileInfo(cut).size() - 3));
    CQuillmoorDoc doc;
    auto* target = static_cast<CComputerTgtDev*>(doc.FindDeviceById(DEVICE_ComputerTarget));
    int expected = 0;
    for (const std::string& fixture : { FixturePath("tone.wav"), FixturePath("tone.mp3"), cut.toStdString() }) {
        for (int format = 0; format < target->GetFormatCount(); ++format) {
            target->SetCurrentFormat(target->GetFormat(format));
            Queue(doc, folder, { QString::fromStdString(fixture) });
            ++expected;
            RunToIdle(doc);
            EXPECT_EQ(doc.GetSucceededCount(), expected) << fixture << " to " << target->GetFormat(format)->GetFormatName().toStdString();
        }
    }
    for (const QString& name : QDir(folder).entryList(QDir::Files)) {
        const ProbedFile probe = Probe((folder + "/" + name).toStdString());
        EXPECT_TRUE(probe.opened) << name.toStdString();
        EXPECT_EQ(probe.Video(), nullptr) << name.toStdString();
        EXPECT_NE(probe.Audio(), nullptr) << name.toStdString();
        EXPECT_NEAR(probe.duration, 2.0, 0.2) << name.toStdString();
    }
    EXPECT_TRUE(sink.errors.isEmpty()) << sink.errors.join('\n').toStdString();
}

// However the error reaches the task - while it runs, between its look at the events and its
// look at the state, or as a stop from elsewhere - the task fails with message 219, its error,
// and no partial output.
TEST_F(TaskTest, AGraphThatStopsWithoutCompletingFailsTheTask)
{
    enum class Way { MidRun, BetweenEventsAndState, StoppedFromOutside };
    for (Way way : { Way::MidRun, Way::BetweenEventsAndState, Way::StoppedFromOutside }) {
        SCOPED_TRACE(int(way));
        sink.errors.clear();
        CSignal signal;
        auto graph = NewGraph();
        auto source = MakeComObject<CScriptedSource>(-1, kTypeA, &signal);
        auto middle = MakeComObject<CPassThrough>(kTypeA, kTypeA, way == Way::MidRun ? 20 : -1);
        auto renderer = MakeComObject<CRecordingSink>(kTypeA);
        graph->AddFilter(source.Get(), "Source");
        graph->AddFilter(middle.Get(), "Middle");
        graph->AddFilter(renderer.Get(), "Sink");
        ASSERT_EQ(graph->ConnectDirect(source->Out(), PinOf(middle.Get(), "In"), nullptr), S_OK);
        ASSERT_EQ(graph->ConnectDirect(PinOf(middle.Get(), "Out"), renderer->In(), nullptr), S_OK);

        const QString folder = QString::fromStdString(ScratchFolder());
        CTranscodeTask task(nullptr, nullptr, "t", "", false, graph.Get());
        ASSERT_EQ(task.ReserveOutput(folder, "mp4"), S_OK);
        QFile partial(task.GetWritePath()); // what a writer makes when the graph starts
        ASSERT_TRUE(partial.open(QIODevice::NewOnly));
        partial.write("half a conversion");
        partial.close();

        auto control = As<IMediaControl>(graph);
        ASSERT_EQ(control->Run(), S_OK);
        switch (way) {
        case Way::MidRun:
            ASSERT_TRUE(signal.WaitFor([&] { return source->threadEnded.load(); }));
            break;
        case Way::BetweenEventsAndState:
            middle->failOnStateQuery = true;
            break;
        case Way::StoppedFromOutside:
            control->Stop();
            break;
        }
        EXPECT_FALSE(task.Poll()) << "the task has ended";
        EXPECT_FALSE(task.Poll()) << "and stays ended, reporting nothing again";
        EXPECT_FALSE(task.Succeeded());
        EXPECT_EQ(task.GetError(), way == Way::StoppedFromOutside ? E_FAIL : E_UNEXPECTED);
        ExpectOneTransferError(sink.errors, "t");
        EXPECT_TRUE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty())
            << "the partial output and the reserved name are gone";
    }
}

// A fast-start MP4 cut after its index: the index promises streams whose data never comes. An
// output without them is no conversion.
TEST_F(TaskTest, AnOutputWithoutTheStreamsItShouldHaveFails)
{
    const QString folder = QString::fromStdString(ScratchFolder());
    const QString source = QString::fromStdString(ScratchFolder()) + "/index-only.mp4";
    std::string error;
    ASSERT_TRUE(RunFfmpeg({ "-i", QString::fromStdString(FixturePath("h264_aac.mp4")), "-c", "copy", "-movflags", "+faststart", source }, &error))
        << error;
    ASSERT_TRUE(QFile::resize(source, 6000));
    CQuillmoorDoc doc;
    auto* target = static_cast<CComputerTgtDev*>(doc.FindDeviceById(DEVICE_ComputerTarget));
    for (int format = 0; format < target->GetFormatCount(); ++format) {
        SCOPED_TRACE(target->GetFormat(format)->GetFormatName().toStdString());
        sink.errors.clear();
        target->SetCurrentFormat(target->GetFormat(format));
        Queue(doc, folder, { source });
        RunToIdle(doc);
        ExpectOneTransferError(sink.errors, "index-only");
        EXPECT_TRUE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
    }
    EXPECT_EQ(doc.GetSucceededCount(), 0);
}

// Every picture size from 2 x 2 up converts, odd ones too: the profile's size comes out, and the
// Windows Media writer makes odd sizes even.
TEST_F(TaskTest, OddPictureSizesConvert)
{
    const QString folder = QString::fromStdString(ScratchFolder());
    CQuillmoorDoc doc;
    auto* target = static_cast<CComputerTgtDev*>(doc.FindDeviceById(DEVICE_ComputerTarget));
    int expected = 0;
    for (const char* size : { "321x240", "320x241", "1279x719", "17x13", "2x2" }) {
        // Motion JPEG keeps odd sizes as they are.
        const QString source = QString::fromStdString(ScratchFolder()) + "/odd " + size + ".avi";
        std::string error;
        ASSERT_TRUE(RunFfmpeg({ "-f", "lavfi", "-i", QString("testsrc2=size=%1:rate=25:duration=0.4").arg(size), "-c:v", "mjpeg", "-pix_fmt", "yuvj420p", source }, &error))
            << error;
        for (int format : { 0, 1 }) {
            SCOPED_TRACE(std::string(size) + " to " + target->GetFormat(format)->GetFormatName().toStdString());
            target->SetCurrentFormat(target->GetFormat(format));
            Queue(doc, folder, { source });
            RunToIdle(doc);
            ASSERT_EQ(doc.GetSucceededCount(), ++expected) << sink.errors.join('\n').toStdString();
            const QString output = folder + "/odd " + size + (format == 0 ? ".mp4" : ".wmv");
            const ProbedFile probe = Probe(output.toStdString());
            ASSERT_NE(probe.Video(), nullptr);
            EXPECT_EQ(probe.Video()->width % 2, 0);
            EXPECT_EQ(probe.Video()->height % 2, 0);
            if (format == 0) {
                EXPECT_EQ(probe.Video()->width, 320); // the first profile's frame
                EXPECT_EQ(probe.Video()->height, 240);
            }
        }
    }
}

// An MP4 (or QuickTime, 3GP) file holding sound alone converts as a sound file, into every format.
TEST_F(TaskTest, AVideoContainerWithSoundOnlyConvertsAsSound)
{
    const QString folder = QString::fromStdString(ScratchFolder());
    const QString source = QString::fromStdString(ScratchFolder()) + "/song.mov";
    ASSERT_TRUE(QFile::copy(QString::fromStdString(FixturePath("tone.m4a")), source));
    CQuillmoorDoc doc;
    auto* target = static_cast<CComputerTgtDev*>(doc.FindDeviceById(DEVICE_ComputerTarget));
    for (int format = 0; format < target->GetFormatCount(); ++format) {
        SCOPED_TRACE(target->GetFormat(format)->GetFormatName().toStdString());
        target->SetCurrentFormat(target->GetFormat(format));
        Queue(doc, folder, { source });
        RunToIdle(doc);
        EXPECT_EQ(doc.GetSucceededCount(), format + 1) << sink.errors.join('\n').toStdString();
    }
    for (const QString& name : QDir(folder).entryList(QDir::Files)) {
        const ProbedFile probe = Probe((folder + "/" + name).toStdString());
        EXPECT_EQ(probe.Video(), nullptr) << name.toStdString();
        EXPECT_NE(probe.Audio(), nullptr) << name.toStdString();
    }
}

// What FFmpeg said about the failure that ended the task stays with the task: a real multiplexer
// fed times that go back refuses them with FFmpeg's "Invalid argument".
TEST_F(TaskTest, TheLibrarysWordsForTheErrorStayWithTheTask)
{
    auto graph = NewGraph();
    ComPtr<IBaseFilter> source;
    ASSERT_EQ(graph->AddSourceFilter(FixturePath("tone.m4a"), "Source", source.ReleaseAndGetAddressOf()), S_OK);
    auto warp = MakeComObject<CTimeWarp>();
    ComPtr<IBaseFilter> mux, writer;
    ASSERT_EQ(CoCreateInstance(CLSID_MP4Multiplexer, &mux), S_OK);
    ASSERT_EQ(CoCreateInstance(CLSID_FileWriter, &writer), S_OK);
    const QString folder = QString::fromStdString(ScratchFolder());
    CTranscodeTask task(nullptr, nullptr, "warped", "", true, graph.Get());
    ASSERT_EQ(task.ReserveOutput(folder, "m4a"), S_OK);
    ComPtr<IFileSinkFilter> file;
    ASSERT_EQ(writer.As(&file), S_OK);
    ASSERT_EQ(file->SetFileName(task.GetWritePath().toStdString(), nullptr), S_OK);
    graph->AddFilter(warp.Get(), "Warp");
    graph->AddFilter(mux.Get(), "Multiplexer");
    graph->AddFilter(writer.Get(), "Writer");
    ASSERT_EQ(graph->Connect(PinOf(source.Get(), "Output"), PinOf(warp.Get(), "In")), S_OK);
    ASSERT_EQ(graph->ConnectDirect(PinOf(warp.Get(), "Out"), PinOf(mux.Get(), "Input 0"), nullptr), S_OK);
    ASSERT_EQ(graph->ConnectDirect(PinOf(mux.Get(), "Output"), PinOf(writer.Get(), "in"), nullptr), S_OK);

    CSignal signal;
    std::atomic<bool> notified { false };
    auto events = As<IMediaEvent>(graph);
    events->SetNotifyCallback([&] {
        notified = true;
        signal.Notify();
    });
    ASSERT_EQ(As<IMediaControl>(graph)->Run(), S_OK);
    ASSERT_TRUE(signal.WaitFor([&] { return notified.load(); }));
    EXPECT_FALSE(task.Poll()) << "the task has ended";
    events->SetNotifyCallback(nullptr);
    EXPECT_FALSE(task.Succeeded());
    EXPECT_EQ(task.GetError(), E_INVALIDARG) << HResultToString(task.GetError());
    EXPECT_EQ(task.GetErrorText(), QString::fromStdString(AVErrorText(AVERROR(EINVAL))));
    EXPECT_FALSE(task.GetErrorText().isEmpty());
    EXPECT_TRUE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty()) << "the partial output is deleted";
}

// A wide picture keeps its shape in every video format: whole, between black bars above and below.
TEST_F(TaskTest, AWidePictureKeepsItsShapeInEveryVideoFormat)
{
    const QString folder = QString::fromStdString(ScratchFolder());
    CQuillmoorDoc doc;
    auto* target = static_cast<CComputerTgtDev*>(doc.FindDeviceById(DEVICE_ComputerTarget));
    for (int format : { 0, 1 }) {
        target->SetCurrentFormat(target->GetFormat(format)); // first profiles: 320 x 240
        Queue(doc, folder, { QString::fromStdString(FixturePath("hd.mp4")) });
        RunToIdle(doc);
    }
    ASSERT_EQ(doc.GetSucceededCount(), 2) << sink.errors.join('\n').toStdString();
    for (const char* name : { "/hd.mp4", "/hd.wmv" }) {
        SCOPED_TRACE(name);
        ComPtr<IMediaInfo> info;
        ASSERT_EQ(CoCreateInstance(CLSID_MediaInfo, &info), S_OK);
        ASSERT_EQ(info->Open((folder + name).toStdString()), S_OK);
        std::vector<uint8_t> bitmap;
        ASSERT_EQ(info->GetFrameBitmap(1.0, 320, 240, &bitmap), S_OK);
        const size_t stride = (320 * 3 + 3) & ~size_t(3);
        auto rowBrightness = [&](int row) {
            int sum = 0;
            for (int x = 0; x < 320 * 3; ++x)
                sum += bitmap[40 + size_t(row) * stride + size_t(x)];
            return sum / (320 * 3);
        };
        // 16:9 in 4:3: the picture is 180 rows high, 30 black rows above and below it.
        EXPECT_LT(rowBrightness(5), 20) << "bar";
        EXPECT_LT(rowBrightness(234), 20) << "bar";
        EXPECT_GT(rowBrightness(120), 40) << "picture";
    }
}

// How a task's graph is laid out where it matters for speed: a sound format made from a video
// file takes the video stream undecoded (no picture is decoded only to be thrown away), and a
// video format has a queue after the video decoder, so decoding and encoding run side by side.
TEST_F(TaskTest, TheGraphDecodesOnlyWhatTheOutputNeeds)
{
    const QString folder = QString::fromStdString(ScratchFolder());
    CQuillmoorDoc doc;
    auto* target = static_cast<CComputerTgtDev*>(doc.FindDeviceById(DEVICE_ComputerTarget));
    for (int format = 0; format < target->GetFormatCount(); ++format) {
        const QString name = target->GetFormat(format)->GetFormatName();
        SCOPED_TRACE(name.toStdString());
        const bool sound = format >= 2;
        target->SetCurrentFormat(target->GetFormat(format));
        Queue(doc, folder, { QString::fromStdString(FixturePath("h264_aac.mp4")) });
        bool idle = true;
        ASSERT_TRUE(Poll(doc, &idle));
        auto* task = dynamic_cast<CTranscodeTask*>(doc.GetCurrentTask());
        ASSERT_NE(task, nullptr);
        bool videoDecoder = false, queue = false;
        for (const auto& filter : FiltersOf(task->GetGraph())) {
            CLSID clsid;
            filter->GetClassID(&clsid);
            videoDecoder |= clsid == CLSID_H264Decoder || clsid == CLSID_GenericVideoDecoder;
            queue |= clsid == CLSID_Queue;
        }
        EXPECT_EQ(videoDecoder, !sound);
        EXPECT_EQ(queue, !sound);
        RunToIdle(doc);
        EXPECT_EQ(doc.GetSucceededCount(), format + 1);
    }
}

// The files Linux desktops, cameras and rippers make are listed by the computer source and
// convert like any other: each to an MP4 with its picture and sound (or its sound alone).
// A file no library can read, whose failure no library put into words, still says why.
TEST_F(TaskTest, AFileThatHoldsNoMediaFailsWithAReason)
{
    const QString sources = QString::fromStdString(ScratchFolder());
    const QString folder = QString::fromStdString(ScratchFolder());
    QFile noise(sources + "/Birthday party.mp4");
    ASSERT_TRUE(noise.open(QIODevice::WriteOnly));
    QByteArray bytes(200000, '\0');
    uint32_t x = 12345;
    for (char& byte : bytes) {
        x = x * 1103515245u + 12345u;
        byte = char(x >> 24);
    }
    noise.write(bytes);
    noise.close();
    CQuillmoorDoc doc;
    Queue(doc, folder, { noise.fileName() });
    RunToIdle(doc);
    EXPECT_EQ(doc.GetSucceededCount(), 0);
    ExpectOneTransferError(sink.errors, "Birthday party: No video or sound in a format the program reads was found in it.");
    EXPECT_TRUE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
}

TEST_F(TaskTest, EverydayLinuxFilesConvert)
{
    const QString sources = QString::fromStdString(ScratchFolder());
    const QString folder = QString::fromStdString(ScratchFolder());
    const QString clip = QString::fromStdString(FixturePath("h264_aac.mp4"));
    const struct {
        const char* name;
        QStringList codecs;
        bool video;
    } cases[] = {
        { "matroska.mkv", { "-c:v", "mpeg4", "-c:a", "libvorbis" }, true },
        { "web.webm", { "-c:v", "libvpx", "-b:v", "200k", "-c:a", "libopus" }, true },
        { "theora.ogv", { "-c:v", "libtheora", "-c:a", "libvorbis" }, true },
        { "camera.mts", { "-c:v", "mpeg2video", "-c:a", "ac3", "-f", "mpegts" }, true },
        { "lossless.flac", { "-vn", "-c:a", "flac" }, false },
        { "vorbis.ogg", { "-vn", "-c:a", "libvorbis" }, false },
        { "voice.opus", { "-vn", "-c:a", "libopus" }, false },
    };
    QStringList files;
    for (const auto& c : cases) {
        std::string error;
        const QString path = sources + "/" + c.name;
        ASSERT_TRUE(RunFfmpeg(QStringList { "-i", clip, "-t", "1" } + c.codecs + QStringList { path }, &error)) << c.name << ": " << error;
        files << path;
    }
    CQuillmoorDoc doc;
    Queue(doc, folder, files);
    RunToIdle(doc);
    EXPECT_TRUE(sink.errors.isEmpty()) << sink.errors.join('\n').toStdString();
    EXPECT_EQ(doc.GetSucceededCount(), int(std::size(cases)));
    for (const auto& c : cases) {
        const QString base = QFileInfo(c.name).completeBaseName();
        const QStringList made = QDir(folder).entryList({ base + "*" }, QDir::Files);
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(made.isEmpty());
        const ProbedFile out = Probe((folder + "/" + made.first()).toStdString());
        ASSERT_TRUE(out.opened) << out.error;
        EXPECT_NEAR(out.duration, 1.0, 0.3);
        EXPECT_TRUE(out.Audio());
        EXPECT_EQ(out.Video() != nullptr, c.video);
    }
}

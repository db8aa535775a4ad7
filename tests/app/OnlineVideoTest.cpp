// The online video source through the extractor program: its answers read, the real yt-dlp
// resolving and downloading from a web server on this machine (its generic extractor takes a page
// with an HTML5 video and a direct MP4 address), the conversion in the window and from the command
// line, and extractors that fail in every way a program can.

#include "tests/app/LocalHttpServer.h"
#include "tests/app/RecordingErrorSink.h"
#include "tests/app/RunQueue.h"
#include "tests/app/RunVidlume.h"
#include "tests/components/Fixtures.h"
#include "tests/components/Probe.h"

#include "app/CQuillmoorDoc.h"
#include "components/ComponentGroups.h"
#include "conversion/CTargetHandler.h"
#include "conversion/CTranscodeTask.h"
#include "devices/CComputerTgtDev.h"
#include "devices/CExtractorDownload.h"
#include "devices/CYouTubeSrcDev.h"
#include "platform/errors/ErrorReporting.h"
#include "platform/files/CPartialFiles.h"
#include "platform/net/CExtractorProcess.h"
#include "platform/net/CVideoExtractor.h"
#include "platform/net/ExtractorOutput.h"
#include "platform/settings/CSettingsStore.h"
#include "ui/CComputerTgtPage.h"
#include "ui/CExStatic.h"
#include "ui/CMediaListCtrl.h"
#include "ui/CYouTubeSrcPage.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <csignal>

using namespace vidlume;
using namespace vidlume::test;

namespace {

// Builds one flat search result as the extractor lists it; the web address is the watch address of
// `id`, so FlatEntry("a", "A") yields the address checked below as the first entry's. `more` is
// pasted before the closing brace and must start with a comma.
QByteArray FlatEntry(const QByteArray& id, const QByteArray& title, const QByteArray& more = {})
{
    // The id and title go in unescaped, so callers pass text without quotes or backslashes.
    return R"({"_type": "url", "ie_key": "Youtube", "id": ")" + id + R"(", "url": "https://www.youtube.com/watch?v=)" + id + R"(", "title": ")"
        + title + "\"" + more + "}";
}

// Wraps entries in a playlist object whose id and title are both "cats"; `more` lands after the
// entries array, so it too must start with a comma, as in the playlist_count case.
QByteArray Playlist(const QList<QByteArray>& entries, const QByteArray& more = {})
{
    QByteArray joined;
    // A separator goes before every entry but the first; no entries give "entries": [].
    for (const QByteArray& entry : entries)
        joined += (joined.isEmpty() ? "" : ", ") + entry;
    return R"({"_type": "playlist", "id": "cats", "title": "cats", "entries": [)" + joined + "]" + more + "}";
}

// Polls the predicate every 10 ms while qWait keeps events flowing, then returns its last value,
// so a success that arrives on the final step still counts. The counter adds the requested waits,
// not measured time, so the real wait can run past `ms`.
template <typename Predicate> bool WaitFor(Predicate done, int ms = 30'000)
{
    for (int waited = 0; !done() && waited < ms; waited += 10)
        QTest::qWait(10);
    return done();
}

// Reads the fixture video that the local server hands out. EXPECT rather than ASSERT, since
// gtest's ASSERT macros only work in functions returning void; a failed open gives an empty array.
QByteArray FixtureBytes()
{
    QFile video(QString::fromStdString(FixturePath("h264_aac.mp4")));
    EXPECT_TRUE(video.open(QIODevice::ReadOnly));
    return video.readAll();
}

} // namespace

// Each case feeds one extractor answer to the reader and checks the result flag, the announced
// total (-1 when none is known), the entry count and whether a failure text was set.
TEST(ExtractorOutputTest, ReadsListingsOfEveryShape)
{
    QList<QByteArray> thousand;
    for (int i = 0; i < 1000; ++i)
        thousand << FlatEntry("v" + QByteArray::number(i), "Video " + QByteArray::number(i));
    // maxEntries is the bound handed to the reader; only the "kept to the bound" case lowers it,
    // so 1000 entries come back as 11.
    const struct {
        const char* what;
        QByteArray json;
        bool read;
        int total;
        size_t entries;
        int maxEntries = 1000;
    } cases[] = {
        { "no entries", Playlist({}), true, -1, 0 },
        { "a search that failed: a null entry", Playlist({ "null" }), true, -1, 0 },
        { "a playlist's count", Playlist({ FlatEntry("a", "A") }, R"(, "playlist_count": 57)"), true, 57, 1 },
        { "a thousand entries", Playlist(thousand), true, -1, 1000 },
        { "kept to the bound", Playlist(thousand), true, -1, 11, 11 },
        // Nothing to download from: a bare id, a file, a program.
        { "entries without a web address", Playlist({ R"({"id": "x", "url": "x"})", R"({"url": "file:///etc/passwd"})", R"j({"webpage_url": "javascript:alert(1)"})j" }), true, -1, 0 },
        { "entries of the wrong type", Playlist({ "3", "\"text\"", "[]" }), true, -1, 0 },
        { "one video", R"({"id": "page-1", "title": "My page", "webpage_url": "http://127.0.0.1:1/page.html", "formats": []})", true, 1, 1 },
        { "no JSON", "<html>nope</html>", false, -1, 0 },
        { "JSON that is no object", "[1, 2]", false, -1, 0 },
        { "nothing", "", false, -1, 0 },
        { "cut short", Playlist({ FlatEntry("a", "A") }).left(40), false, -1, 0 },
    };
    // The listing and failure text are fresh for each case, so nothing from an earlier answer
    // leaks into the next check.
    for (const auto& c : cases) {
        ExtractorListing listing;
        QString failure;
        EXPECT_EQ(ReadExtractorListing(c.json, &listing, &failure, c.maxEntries), c.read) << c.what;
        EXPECT_EQ(listing.total, c.total) << c.what;
        EXPECT_EQ(listing.entries.size(), c.entries) << c.what;
        // A failure reason is set exactly when reading fails, and left empty on success.
        EXPECT_EQ(failure.isEmpty(), c.read) << c.what;
    }

    // Fields: the description, else who uploaded it and how long it lasts; the smallest picture
    // that is a web address; the title of a non-UTF-8 answer with replacement characters.
    ExtractorListing listing;
    QString failure;
    // Entry a has a description with a line break; b has a null description, an uploader, a
    // fractional duration and three thumbnails, the first a file address; c has only a channel, a
    // duration that is text and a single thumbnail field; d carries bytes that are not UTF-8; e
    // has no title at all.
    const QByteArray json = Playlist({ FlatEntry("a", "With description", R"(, "description": "Line one\nline two", "duration": 61)"),
        FlatEntry("b", "Without", R"(, "description": null, "uploader": "Some One", "duration": 3725.4, "thumbnails": [{"url": "file:///x.jpg"}, {"url": "https://i.example/small.jpg"}, {"url": "https://i.example/big.jpg"}])"),
        FlatEntry("c", "Only a channel", R"(, "channel": "Chan", "duration": "long", "thumbnail": "https://i.example/one.jpg")"),
        QByteArray("{\"url\": \"https://v.example/d\", \"title\": \"Bad \xff\xfe bytes\"}"), R"({"url": "https://v.example/e", "id": "e-id"})" });
    ASSERT_TRUE(ReadExtractorListing(json, &listing, &failure));
    ASSERT_EQ(listing.entries.size(), 5u);
    EXPECT_EQ(listing.entries[0].address, "https://www.youtube.com/watch?v=a");
    // The line break in the description becomes a space.
    EXPECT_EQ(listing.entries[0].description, "Line one line two");
    // With no description the uploader and duration are joined: 3725.4 s is 1 h, 2 min and 5 s,
    // the fraction dropped, giving 1:02:05.
    EXPECT_EQ(listing.entries[1].description, "Some One, 1:02:05");
    // The file address is skipped; the first web thumbnail after it is taken, not big.jpg after
    // that.
    EXPECT_EQ(listing.entries[1].thumbnail, "https://i.example/small.jpg");
    // A duration given as text is left out, so only the channel remains.
    EXPECT_EQ(listing.entries[2].description, "Chan");
    EXPECT_EQ(listing.entries[2].thumbnail, "https://i.example/one.jpg");
    EXPECT_TRUE(listing.entries[3].title.startsWith("Bad ")) << listing.entries[3].title.toStdString();
    EXPECT_TRUE(listing.entries[3].title.contains(QChar::ReplacementCharacter)) << listing.entries[3].title.toStdString();
    // Without a title the id stands in as the title.
    EXPECT_EQ(listing.entries[4].title, "e-id");
}

// Progress lines carry downloaded bytes, total and estimated total. 1024 of 4096 is 0.25; with the
// total missing 300 of an estimated 600.0 is 0.5; 5000 of 4096 is capped at 1.0. Missing or zero
// totals, negative counts, other line formats and short lines all read as -1.
TEST(ExtractorOutputTest, ReadsProgressAndErrorLines)
{
    const struct {
        QByteArray line;
        double fraction;
    } progress[] = {
        { "[progress] 1024 4096 NA", 0.25 },
        { "[progress] 300 NA 600.0", 0.5 },
        { "[progress] 5000 4096 NA", 1.0 },
        { "[progress] 1024 NA NA", -1 },
        { "[progress] 1024 0 NA", -1 },
        { "[progress] -5 100 NA", -1 },
        { "[download]  12.5% of 10.00MiB", -1 },
        { "[progress] 1 2", -1 },
        { "", -1 },
    };
    for (const auto& p : progress)
        EXPECT_DOUBLE_EQ(ReadExtractorProgress(p.line), p.fraction) << p.line.constData();

    // Only the last ERROR: line counts, with its prefix removed; warnings and earlier errors are
    // ignored.
    EXPECT_EQ(ReadExtractorError("WARNING: [generic] Falling back\nERROR: first\nsomething\nERROR: Unsupported URL: http://x/none.html\n"),
        "Unsupported URL: http://x/none.html");
    // Warnings alone give no error text.
    EXPECT_EQ(ReadExtractorError("WARNING: only a warning\n"), "");
}

// The arguments never let the user's configuration or the typed text become options.
TEST(ExtractorOutputTest, ArgumentsEndInTheOneAddressOrSearch)
{
    const QString folder = "/tmp/vidlume-download-x%(id)s";
    const struct {
        const char* what;
        QStringList arguments;
        QString last;
    } cases[] = {
        { "search", CVideoExtractor::SearchArguments("--exec rm  -rf", 11, 11), "ytsearch21:--exec rm -rf" },
        { "address", CVideoExtractor::ListArguments("https://v.example/list?x=1", 1, 10), "https://v.example/list?x=1" },
        { "download", CVideoExtractor::DownloadArguments("http://127.0.0.1/page.html", folder), "http://127.0.0.1/page.html" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Every argument list opens with --ignore-config and --no-exec and has "--" as its
        // second-to-last item, so the address or search at the end is never read as an option.
        ASSERT_GE(c.arguments.size(), 4);
        EXPECT_EQ(c.arguments.mid(0, 2), (QStringList { "--ignore-config", "--no-exec" }));
        EXPECT_EQ(c.arguments.indexOf("--"), c.arguments.size() - 2);
        EXPECT_EQ(c.arguments.back(), c.last);
    }
    EXPECT_TRUE(cases[0].arguments.contains("11:21"));
    // The folder is a path, never part of the name template.
    EXPECT_TRUE(cases[2].arguments.contains("home:" + folder));
    // front() takes the first argument that names the video.%(ext)s template; there must be one,
    // and it must not contain the folder.
    EXPECT_FALSE(cases[2].arguments.filter("video.%(ext)s").front().contains(folder));
    // A file or ftp address, option-like text, a scheme with no host and a script address are all
    // refused.
    for (const char* address : { "file:///etc/passwd", "ftp://x/y", "-rf", "http://", "javascript:alert(1)" })
        EXPECT_FALSE(CVideoExtractor::IsWebAddress(address)) << address;
}

namespace {

// Each test gets its own temporary, home and scripts folders, a local web server with three pages,
// a fresh document, the online source device with its page shown in a window, and the computer
// target writing to a scratch folder.
class OnlineVideoTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { RegisterComponents(); }
    void SetUp() override
    {
        SetErrorSink(&errors);
        // The extractor's downloads go to a temporary folder of the test's own.
        oldTemp = qgetenv("TMPDIR");
        qputenv("TMPDIR", temp.path().toLocal8Bit());
        // A page with an HTML5 video, a page with none, and the video itself that the first page
        // points to.
        server.Serve("/page.html", { "<html><head><title>My page</title></head><body><video src=\"/clip.mp4\"></video></body></html>" });
        server.Serve("/none.html", { "<html><head><title>Nothing</title></head><body>No video here.</body></html>" });
        server.Serve("/clip.mp4", { FixtureBytes() });
        doc = std::make_unique<CQuillmoorDoc>();
        device = static_cast<CYouTubeSrcDev*>(doc->FindDeviceById(DEVICE_YouTubeSource));
        page = static_cast<CYouTubeSrcPage*>(CDevicePage::FromDevice(device));
        page->Create(&window);
        target = static_cast<CComputerTgtDev*>(doc->FindDeviceById(DEVICE_ComputerTarget));
        folder = QString::fromStdString(ScratchFolder());
        static_cast<CComputerTgtPage*>(target->GetPage())->SetFolderPath(folder);
    }
    void TearDown() override
    {
        // The document goes first, ahead of the idle timeout, the extractor setting and TMPDIR
        // being put back.
        doc.reset();
        // Puts back the idle bound one test lowers to 500 ms, and clears the extractor path
        // FakeExtractor sets.
        CExtractorProcess::SetIdleTimeout(60'000);
        CSettingsStore::WriteProfileString("General", "Extractor", "");
        qputenv("TMPDIR", oldTemp);
        SetErrorSink(nullptr);
    }

    // Types the text into the query box and calls OnSearch, or another page slot such as OnNext,
    // then waits up to 60 s for SearchDone; the spy is made before the call so it is already
    // listening when the slot starts.
    void Search(const QString& text, void (CYouTubeSrcPage::*how)() = &CYouTubeSrcPage::OnSearch)
    {
        page->GetQueryBox()->setText(text);
        QSignalSpy done(page, &CYouTubeSrcPage::SearchDone);
        (page->*how)();
        ASSERT_TRUE(done.wait(60'000));
    }
    QString Status() const { return page->GetStatusLine()->text(); }
    // Hidden entries are included in the listing.
    QStringList DownloadFolders() const { return QDir(temp.path()).entryList({ "vidlume-download-*" }, QDir::AllEntries | QDir::Hidden); }
    // Walks every format of the computer target until a profile has the given name, makes that
    // format current and selects the profile; the test fails when no format has it.
    void SelectProfile(const QString& name)
    {
        for (int i = 0; i < target->GetFormatCount(); ++i) {
            CTargetHandler* handler = target->GetFormat(i);
            for (int j = 0; j < handler->GetProfileCount(); ++j) {
                if (handler->GetProfile(j).m_name == name) {
                    target->SetCurrentFormat(handler);
                    handler->SelectProfile(j);
                    return;
                }
            }
        }
        FAIL() << "no profile " << name.toStdString();
    }
    // A stand-in extractor: a script that keeps its arguments and does what it is told.
    QString FakeExtractor(const QByteArray& body)
    {
        // The counter gives every script its own name, so a script can be replaced while an
        // earlier one may still be running.
        const QString path = scripts.filePath(QStringLiteral("extractor%1").arg(++fakes));
        QFile script(path);
        EXPECT_TRUE(script.open(QIODevice::WriteOnly));
        // The first script line writes each argument on its own line into one shared file,
        // overwriting it, so it always holds the latest run's arguments; the body follows.
        script.write("#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + scripts.filePath("arguments").toLocal8Bit() + "'\n" + body + "\n");
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // The setting points the program at this script instead of the installed extractor.
        CSettingsStore::WriteProfileString("General", "Extractor", path);
        return path;
    }
    QStringList FakeArguments() const
    {
        QFile file(scripts.filePath("arguments"));
        // With no run yet the file is missing and the list is empty.
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts) : QStringList();
    }
    // Runs the program as a terminal does, while this thread's server answers.
    ProcessRun RunCommandLine(const QStringList& arguments)
    {
        // The run's home is the test's home folder, where converted files land in Videos, and its
        // TMPDIR the test's temp folder, so DownloadFolders checks the child's downloads too.
        QProcessEnvironment env = TerminalEnvironment(home.path());
        env.insert("TMPDIR", temp.path());
        return RunVidlumeIn(env, arguments, true);
    }

    QByteArray oldTemp;
    QTemporaryDir temp, home, scripts;
    int fakes = 0;
    CRecordingErrorSink errors;
    CLocalHttpServer server;
    QWidget window;
    std::unique_ptr<CQuillmoorDoc> doc;
    CYouTubeSrcDev* device = nullptr;
    CYouTubeSrcPage* page = nullptr;
    CComputerTgtDev* target = nullptr;
    QString folder;
};

} // namespace

// Uses the installed yt-dlp against the local server: the page is named after its title, the
// direct video after its file name.
TEST_F(OnlineVideoTest, APageAndAMediaAddressAreListedAndConvertedToTheIPodProfile)
{
    ASSERT_FALSE(CVideoExtractor::FindProgram().isEmpty()) << "yt-dlp is not installed";
    const struct {
        QString address;
        QString title;
    } cases[] = { { server.Address("/page.html"), "My page" }, { server.Address("/clip.mp4"), "clip" } };
    // The iPod profile is chosen before queueing, so both tasks take it.
    SelectProfile("Apple iPod");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address.toStdString());
        Search(c.address);
        // Each search replaces the listing, so each address lists one item.
        ASSERT_EQ(page->GetMediaList()->GetItemCount(), 1) << Status().toStdString();
        EXPECT_TRUE(page->GetMediaList()->GetItemText(0).startsWith(c.title)) << page->GetMediaList()->GetItemText(0).toStdString();
        EXPECT_EQ(Status(), "Showing result number 1 to 10 of 1 total query results");
        page->GetMediaList()->SetCheck(0, true);
    }
    // The marks of the last listing: the direct address.
    doc->QueueTransfer(device, nullptr, target);
    // Searching the page again and marking it gives the second task.
    Search(cases[0].address);
    page->GetMediaList()->SetCheck(0, true);
    doc->QueueTransfer(device, nullptr, target);
    RunToIdle(*doc);

    EXPECT_EQ(doc->GetSucceededCount(), 2) << errors.errors.join('\n').toStdString();
    EXPECT_TRUE(errors.errors.isEmpty()) << errors.errors.join('\n').toStdString();
    // The name sort is case-sensitive, so "My page" with its capital M comes before "clip.".
    const QStringList files = QDir(folder).entryList(QDir::Files, QDir::Name);
    ASSERT_EQ(files.size(), 2) << files.join(", ").toStdString();
    EXPECT_TRUE(files[0].startsWith("My page")) << files[0].toStdString();
    EXPECT_TRUE(files[1].startsWith("clip.")) << files[1].toStdString();
    for (const QString& file : files) {
        const ProbedFile probed = Probe((folder + "/" + file).toStdString());
        ASSERT_NE(probed.Video(), nullptr);
        EXPECT_EQ(probed.Video()->codec, "h264");
        // The iPod profile keeps the width at 320 or less; the fixture lasts about 2 s.
        EXPECT_LE(probed.Video()->width, 320);
        ASSERT_NE(probed.Audio(), nullptr);
        EXPECT_NEAR(probed.duration, 2.0, 0.2);
    }
    // The downloads are gone with their tasks.
    EXPECT_TRUE(DownloadFolders().isEmpty()) << DownloadFolders().join(", ").toStdString();
    // Each of the two tasks downloads the video at least once.
    EXPECT_GE(server.Requests("/clip.mp4"), 2);
}

TEST_F(OnlineVideoTest, TheCommandLineListsAndConvertsAddresses)
{
    // -list prints one line per address: its number, a tab and the title, ending with the address.
    const ProcessRun list = RunCommandLine({ "-list", "-source=YouTube", server.Address("/page.html"), server.Address("/clip.mp4") });
    EXPECT_EQ(list.exitCode, 0) << list.errors.toStdString();
    const QStringList lines = list.output.split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2) << list.output.toStdString();
    EXPECT_TRUE(lines[0].startsWith("1\tMy page")) << lines[0].toStdString();
    EXPECT_TRUE(lines[0].endsWith(server.Address("/page.html"))) << lines[0].toStdString();
    EXPECT_TRUE(lines[1].startsWith("2\tclip")) << lines[1].toStdString();

    // Sending to My Computer writes into Videos under the run's home folder.
    const ProcessRun send = RunCommandLine({ "-sendto=My Computer", "-source=YouTube", "-profile=Apple iPod", server.Address("/page.html") });
    EXPECT_EQ(send.exitCode, 0) << send.errors.toStdString();
    const QStringList files = QDir(home.path() + "/Videos").entryList(QDir::Files);
    ASSERT_EQ(files.size(), 1) << send.errors.toStdString();
    EXPECT_TRUE(files[0].startsWith("My page")) << files[0].toStdString();
    const ProbedFile probed = Probe((home.path() + "/Videos/" + files[0]).toStdString());
    ASSERT_NE(probed.Video(), nullptr);
    EXPECT_LE(probed.Video()->width, 320);
    EXPECT_TRUE(DownloadFolders().isEmpty()) << DownloadFolders().join(", ").toStdString();

    // Not an address: a usage error that says so; -search with another source likewise.
    const ProcessRun notAddress = RunCommandLine({ "-list", "-source=YouTube", "/etc/passwd" });
    // Exit code 2 marks a usage error, as opposed to 1 for a failed conversion below.
    EXPECT_EQ(notAddress.exitCode, 2);
    EXPECT_TRUE(notAddress.errors.contains("not a web address")) << notAddress.errors.toStdString();
    // -search without -source=YouTube is refused as a usage error.
    const ProcessRun wrongSource = RunCommandLine({ "-list", "-search=cats" });
    EXPECT_EQ(wrongSource.exitCode, 2);
    EXPECT_TRUE(wrongSource.errors.contains("does not search")) << wrongSource.errors.toStdString();
}

// The extractor's own words reach the window and the terminal; nothing counts as converted.
TEST_F(OnlineVideoTest, APageWithoutAVideoSaysTheExtractorsReason)
{
    Search(server.Address("/none.html"));
    EXPECT_EQ(page->GetMediaList()->GetItemCount(), 0);
    // The status gives the extractor's own error line after the failure prefix.
    EXPECT_TRUE(Status().startsWith("The search failed: Unsupported URL: " + server.Address("/none.html"))) << Status().toStdString();

    const ProcessRun send = RunCommandLine({ "-sendto=My Computer", "-source=YouTube", server.Address("/none.html") });
    EXPECT_EQ(send.exitCode, 1);
    EXPECT_TRUE(send.errors.contains("Unsupported URL: " + server.Address("/none.html"))) << send.errors.toStdString();
    EXPECT_TRUE(QDir(home.path() + "/Videos").entryList(QDir::Files).isEmpty());
    const ProcessRun list = RunCommandLine({ "-list", "-source=YouTube", server.Address("/none.html") });
    EXPECT_NE(list.exitCode, 0);
    EXPECT_TRUE(list.errors.contains("Unsupported URL")) << list.errors.toStdString();
    EXPECT_TRUE(DownloadFolders().isEmpty()) << DownloadFolders().join(", ").toStdString();
}

// A download that trickles: aborting it, and a terminating signal's clean-up, kill the extractor
// and leave no file behind.
TEST_F(OnlineVideoTest, AbortAndSignalsEndTheDownloadAndLeaveNoFile)
{
    // The slow video is served in trickles, so the download is still under way when it is stopped.
    server.Serve("/slow.mp4", { FixtureBytes(), true, false, 200, {}, -1, false, 1 });
    // The same steps run twice, ended first by an abort and then by the clean-up a terminating
    // signal runs.
    for (bool bySignal : { false, true }) {
        SCOPED_TRACE(bySignal ? "signal" : "abort");
        auto* task = new CTranscodeTask(device, target, "slow", {}, false);
        auto fetch = std::make_unique<CExtractorDownload>(server.Address("/slow.mp4"));
        // The raw pointer is kept before ownership moves into the task, to read the download
        // folder later.
        CExtractorDownload* watched = fetch.get();
        task->SetSourceFetch(std::move(fetch));
        doc->Enqueue(std::unique_ptr<ITask>(task));
        QString status;
        bool idle = false;
        float progress = 0;
        // One poll starts the task and with it the extractor download.
        doc->PollTasks(&status, &idle, &progress);
        ASSERT_TRUE(task->IsFetchingSource());
        const QString downloadFolder = watched->GetFolder();
        ASSERT_FALSE(downloadFolder.isEmpty());
        // Under way: bytes have arrived and the progress tells.
        ASSERT_TRUE(WaitFor([&] { return task->GetProgress() > 0; }));
        ASSERT_FALSE(QDir(downloadFolder).entryList(QDir::Files | QDir::Hidden).isEmpty());
        if (bySignal) {
            // Counted before the clean-up, so one more failure can be checked below.
            const int failed = doc->GetFailedCount();
            // Removes every partial file and folder at once, as the signal clean-up does.
            CPartialFiles::RemoveAll();
            EXPECT_FALSE(QFileInfo::exists(downloadFolder));
            // The extractor is gone: the download ends as failed, without waiting for the idle bound.
            RunToIdle(*doc);
            EXPECT_EQ(doc->GetFailedCount(), failed + 1);
        } else {
            // Skipping removes the download folder right away, before the queue runs on.
            doc->SkipCurrentTask();
            EXPECT_FALSE(QFileInfo::exists(downloadFolder));
            RunToIdle(*doc);
        }
        // After either way no download folder and no converted file are left.
        EXPECT_TRUE(DownloadFolders().isEmpty()) << DownloadFolders().join(", ").toStdString();
        EXPECT_TRUE(QDir(folder).entryList(QDir::Files | QDir::Hidden).isEmpty());
    }
}

TEST_F(OnlineVideoTest, SearchesReadTheExtractorsAnswerAndPageThroughIt)
{
    QList<QByteArray> eleven;
    for (int i = 1; i <= 11; ++i)
        eleven << FlatEntry("v" + QByteArray::number(i), "Video " + QByteArray::number(i), R"(, "uploader": "Up", "duration": 75)");
    QFile answer(scripts.filePath("answer.json"));
    ASSERT_TRUE(answer.open(QIODevice::WriteOnly));
    answer.write(Playlist(eleven));
    answer.close();
    FakeExtractor("cat '" + answer.fileName().toLocal8Bit() + "'");

    // Leading, trailing and repeated spaces are dropped, and the text starting with a dash stays
    // after "--"; the first page asks for 11, one more than it shows.
    Search("  -rf   cats ");
    CMediaListCtrl* list = page->GetMediaList();
    ASSERT_EQ(list->GetItemCount(), 10);
    EXPECT_EQ(list->GetItemText(0), "Video 1\nUp, 1:15");
    EXPECT_EQ(Status(), "Showing result number 1 to 10; more results follow");
    QStringList arguments = FakeArguments();
    EXPECT_EQ(arguments.mid(arguments.size() - 2), (QStringList { "--", "ytsearch11:-rf cats" }));
    EXPECT_TRUE(arguments.contains("--ignore-config"));

    // The next page starts at 11 and asks for 21 results with the range 11:21, while the script
    // answers the same eleven entries.
    Search("  -rf   cats ", &CYouTubeSrcPage::OnNext);
    EXPECT_EQ(page->GetStartIndex(), 11);
    arguments = FakeArguments();
    EXPECT_EQ(arguments.back(), "ytsearch21:-rf cats");
    EXPECT_TRUE(arguments.contains("11:21"));

    // Marked results become download tasks of their page addresses.
    list->SetCheck(1, true);
    doc->QueueTransfer(device, nullptr, target);
    ASSERT_EQ(doc->GetQueue().size(), 1u);
    // The extractor is replaced before the queue runs, so the download fails with the reason it
    // prints.
    FakeExtractor("echo 'ERROR: [youtube] v2: Video unavailable' >&2; exit 1");
    RunToIdle(*doc);
    EXPECT_EQ(doc->GetFailedCount(), 1);
    ASSERT_EQ(errors.errors.size(), 1);
    // The error gives the title and the extractor's reason without its ERROR: prefix.
    EXPECT_TRUE(errors.errors[0].endsWith("Video 2: [youtube] v2: Video unavailable")) << errors.errors[0].toStdString();
    arguments = FakeArguments();
    EXPECT_EQ(arguments.back(), "https://www.youtube.com/watch?v=v2");
    EXPECT_TRUE(arguments.contains("--no-exec"));
    EXPECT_TRUE(DownloadFolders().isEmpty()) << DownloadFolders().join(", ").toStdString();
}

// Whatever the extractor does, the search ends with a reason and the window goes on meanwhile.
TEST_F(OnlineVideoTest, AnExtractorThatFailsEndsTheSearchWithAReason)
{
    // A short idle bound lets the hanging case end quickly.
    CExtractorProcess::SetIdleTimeout(500);
    const struct {
        const char* what;
        QByteArray script; // empty: a program that is not there
        const char* reason;
    } cases[] = {
        { "missing", {}, "is not a program that can be run" },
        { "crashes", "kill -SEGV $$", "The extractor crashed." },
        { "hangs", "exec sleep 30", "The extractor made no progress for 1 seconds." },
        { "prints garbage", "echo 'Hello, this is not JSON'", "The extractor's answer is not what it should be" },
        { "answers without end", "exec yes '{}'", "The extractor's answer is larger than 16 MB." },
        { "ends badly in silence", "exit 3", "The extractor ended with status 3." },
        { "says why", "echo 'WARNING: x' >&2; echo 'ERROR: Unable to download API page: Name or service not known' >&2; exit 1",
            "Unable to download API page: Name or service not known" },
        // What a search that could not reach the service prints: an empty answer, with the reason.
        { "an empty answer with an error", "echo 'ERROR: no network' >&2; echo '{\"_type\": \"playlist\", \"entries\": [null]}'", "no network" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // An empty script stands for a path where no program exists.
        if (c.script.isEmpty())
            CSettingsStore::WriteProfileString("General", "Extractor", scripts.filePath("not-there"));
        else
            FakeExtractor(c.script);
        // The timer ticks every 20 ms while Search waits; for the hanging case more than 5 ticks
        // shows the window kept handling events for over 100 ms.
        int ticks = 0;
        QTimer timer;
        QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
        timer.start(20);
        Search("cats");
        // After a failure the total is -1 and the list is empty.
        EXPECT_EQ(page->GetTotal(), -1);
        EXPECT_EQ(page->GetMediaList()->GetItemCount(), 0);
        EXPECT_TRUE(Status().contains(c.reason)) << Status().toStdString();
        if (QByteArray(c.what) == "hangs") {
            EXPECT_GT(ticks, 5);
        }
    }
}

TEST_F(OnlineVideoTest, WithoutAnExtractorTheFeedIsAskedAndThePageSaysWhatToInstall)
{
    // PATH points at an empty folder, so no extractor is found, and the feed host at the local
    // server, which answers the feed with zero results.
    const QByteArray path = qgetenv("PATH");
    QTemporaryDir empty;
    qputenv("PATH", empty.path().toLocal8Bit());
    CSettingsStore::WriteProfileString("General", "FeedHost", server.Address(""));
    const QUrl feed = CYouTubeSrcDev::GetSearchAddress("cats", 1, 10);
    // The served path is the feed address without its scheme and host.
    const QString feedPath = QString::fromLatin1(feed.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority));
    server.Serve(feedPath, { "<feed><openSearch:totalResults>0</openSearch:totalResults></feed>" });
    // A page made now says it before any search.
    CQuillmoorDoc other;
    auto* fresh = static_cast<CYouTubeSrcPage*>(CDevicePage::FromDevice(other.FindDeviceById(DEVICE_YouTubeSource)));
    fresh->Create(&window);
    Search("cats");
    // PATH and the feed host are put back after the search; the checks below read texts set
    // earlier.
    qputenv("PATH", path);
    CSettingsStore::WriteProfileString("General", "FeedHost", "");
    // The search went to the feed exactly once.
    EXPECT_EQ(server.Requests(feedPath), 1);
    EXPECT_TRUE(Status().contains("sudo apt install yt-dlp")) << Status().toStdString();
    EXPECT_TRUE(fresh->GetStatusLine()->text().contains("sudo apt install yt-dlp")) << fresh->GetStatusLine()->text().toStdString();
}

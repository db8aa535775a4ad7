// The online video source's historical feed path (taken when no extractor program is there)
// against a web server on this machine: reading the search feed and the watch pages, the page's
// search, paging and thumbnails, and marked results converted from their download addresses.

#include "tests/app/LocalHttpServer.h"
#include "tests/app/RecordingErrorSink.h"
#include "tests/app/RunQueue.h"
#include "tests/components/Fixtures.h"
#include "tests/components/Probe.h"
#include "tests/components/sources/TestHttpServer.h"

#include "app/CQuillmoorDoc.h"
#include "components/ComponentGroups.h"
#include "components/sources/CLavfHttpReader.h"
#include "conversion/ITask.h"
#include "devices/CComputerTgtDev.h"
#include "devices/CYouTubeResult.h"
#include "devices/CYouTubeSrcDev.h"
#include "devices/DeviceGraph.h"
#include "platform/errors/ErrorReporting.h"
#include "platform/net/CHttpFetcher.h"
#include "platform/settings/CSettingsStore.h"
#include "res/CStringTable.h"
#include "ui/CComputerTgtPage.h"
#include "ui/CExStatic.h"
#include "ui/CMediaListCtrl.h"
#include "ui/CYouTubeSrcPage.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <atomic>
#include <limits>
#include <thread>

using namespace vidlume;
using namespace vidlume::test;

namespace {

// One search result as Feed writes it. An empty thumbnail leaves the thumbnail element out.
struct FeedEntry {
    QString title;
    QString player;
    QString thumbnail;
};

// Builds an Atom feed with the media and openSearch namespaces. A total below zero omits
// totalResults. Titles go in unescaped, so a caller writes &amp; itself to test entity decoding.
QByteArray Feed(const std::vector<FeedEntry>& entries, int total = -1)
{
    QByteArray text = R"(<?xml version="1.0" encoding="UTF-8"?><feed xmlns="http://www.w3.org/2005/Atom" xmlns:media="http://search.yahoo.com/mrss/" xmlns:openSearch="http://a9.com/-/spec/opensearchrss/1.0/">)";
    if (total >= 0)
        text += "<openSearch:totalResults>" + QByteArray::number(total) + "</openSearch:totalResults>";
    for (const FeedEntry& e : entries) {
        // The content is "About " plus the title, which the list shows as its second line.
        text += "<entry><title>" + e.title.toUtf8() + "</title><content>About " + e.title.toUtf8() + "</content><media:group>";
        if (!e.thumbnail.isEmpty())
            text += "<media:thumbnail url=\"" + e.thumbnail.toUtf8() + "\"/>";
        text += "<media:player url=\"" + e.player.toUtf8() + "\"/></media:group></entry>";
    }
    return text + "</feed>";
}

// Entries are numbered from first to first + count - 1, with watch addresses on port 1 and no
// thumbnails; Entries(11, 3) gives Video 11 to Video 13.
std::vector<FeedEntry> Entries(int first, int count)
{
    std::vector<FeedEntry> entries;
    for (int i = first; i < first + count; ++i)
        entries.push_back({ QStringLiteral("Video %1").arg(i), QStringLiteral("http://127.0.0.1:1/watch?v=%1").arg(i), {} });
    return entries;
}

QByteArray WatchPage(const QByteArray& id, const QByteArray& t)
{
    // A decoy object with its own t comes before swfArgs, so a reader that took the first t in the
    // page would pick the wrong value.
    return "<html><script>var other = {\"t\":\"not-this\"}; var swfArgs = {\"video_id\": \"" + id + "\", \"t\":\"" + t + "\", \"hl\": \"en\"};</script></html>";
}

// Polls every 10 ms while processing events, for up to ms (10 s by default). It returns the
// predicate's final value so the caller can assert on it.
template <typename Predicate> bool WaitFor(Predicate done, int ms = 10'000)
{
    for (int waited = 0; !done() && waited < ms; waited += 10)
        QTest::qWait(10);
    return done();
}

} // namespace

TEST(YouTubeFeedTest, ReadsTotalsAndEveryEntry)
{
    const QByteArray twoEntries = Feed({ { "Cats &amp; dogs", "http://w/watch?v=1", "http://w/1.jpg" }, { "Ümlaut", "http://w/watch?v=2", {} } }, 23);
    const QByteArray partial = R"(<feed><openSearch:totalResults>5</openSearch:totalResults><entry><title>Only a title</title></entry><link href="x"/></feed>)";
    const struct {
        const char* what;
        QByteArray feed;
        int start;
        int total;
        size_t results;
    } cases[] = {
        { "entries and a total", twoEntries, 1, 23, 2 },
        // Whatever follows the first entry counts as one, as the feed is read.
        { "missing parts, and an element after the entry", partial, 1, 5, 2 },
        { "no entries", Feed({}, 0), 1, 0, 0 },
        { "no total: the results up to the last one", Feed(Entries(11, 3)), 11, 13, 3 },
        { "a total that is no number", "<feed><openSearch:totalResults>many</openSearch:totalResults></feed>", 1, 0, 0 },
        // More than an int holds: as many as can be paged through.
        { "a total beyond 32 bits", "<feed><openSearch:totalResults>4294967296</openSearch:totalResults></feed>", 1, std::numeric_limits<int>::max(), 0 },
        { "a total beyond 64 bits", "<feed><openSearch:totalResults> 184467440737095516160 </openSearch:totalResults></feed>", 1,
            std::numeric_limits<int>::max(), 0 },
        { "a negative total", "<feed><openSearch:totalResults>-3</openSearch:totalResults></feed>", 1, 0, 0 },
        { "no XML", "<html><body>Service gone", 1, -1, 0 },
        { "nothing", "", 1, -1, 0 },
    };
    // ReadSearchFeed returns the total, or -1 for text that is not XML, and adds one result per
    // entry. Without a total it returns the index of the last result: start 11 with three entries
    // gives 11 + 3 - 1 = 13. Totals beyond an int become INT_MAX, and negative or non-numeric ones
    // become 0.
    for (const auto& c : cases) {
        CYouTubeSrcDev::Results results;
        EXPECT_EQ(CYouTubeSrcDev::ReadSearchFeed(c.feed, c.start, &results), c.total) << c.what;
        EXPECT_EQ(results.size(), c.results) << c.what;
    }

    CYouTubeSrcDev::Results results;
    CYouTubeSrcDev::ReadSearchFeed(twoEntries, 1, &results);
    ASSERT_EQ(results.size(), 2u);
    // The &amp; in title and content decodes to &, and the second title keeps its non-ASCII
    // letter.
    EXPECT_EQ(results[0]->GetTitle(), "Cats & dogs");
    EXPECT_EQ(results[0]->GetContent(), "About Cats & dogs");
    EXPECT_EQ(results[0]->GetThumbnailURL(), "http://w/1.jpg");
    EXPECT_EQ(results[0]->GetPlayerURL(), "http://w/watch?v=1");
    EXPECT_EQ(results[1]->GetTitle(), QString::fromUtf8("Ümlaut"));
    EXPECT_TRUE(results[1]->GetThumbnailURL().isEmpty());
}

TEST(YouTubeFeedTest, WatchPagesNameTheDownloadAddress)
{
    // The WebHost setting, port and trailing slash included, becomes the host of the download
    // address. It is emptied again at the end.
    CSettingsStore::WriteProfileString("General", "WebHost", "http://web.example:8080/");
    const struct {
        const char* what;
        QByteArray page;
        QString address; // empty: no address
    } cases[] = {
        { "the values after swfArgs", WatchPage("abc123", "vjVQa1"), "http://web.example:8080/get_video?video_id=abc123&t=vjVQa1&fmt=18&asv=3" },
        { "no swfArgs: the whole page", "x \"video_id\": \"xyz\" y \"t\":\"tt\" z", "http://web.example:8080/get_video?video_id=xyz&t=tt&fmt=18&asv=3" },
        { "values that would add keys stay values", WatchPage("a&b=c", "t x"), "http://web.example:8080/get_video?video_id=a%26b%3Dc&t=t%20x&fmt=18&asv=3" },
        { "no t", "swfArgs {\"video_id\": \"abc\"}", {} },
        { "no video_id", "swfArgs {\"t\":\"abc\"}", {} },
        { "a value without its closing quote", "swfArgs {\"t\":\"abc\", \"video_id\": \"abc", {} },
        { "an empty page", "", {} },
    };
    // Exactly one of the address and the failure text is filled in each case. Values are
    // percent-encoded, so a video_id of a&b=c becomes a%26b%3Dc and cannot add query keys. The
    // fmt=18&asv=3 suffix is always appended.
    for (const auto& c : cases) {
        QString failure;
        EXPECT_EQ(CYouTubeResult::ReadWatchPage(QString::fromUtf8(c.page), &failure), c.address) << c.what;
        EXPECT_EQ(failure.isEmpty(), !c.address.isEmpty()) << c.what;
    }
    CSettingsStore::WriteProfileString("General", "WebHost", "");
}

TEST(YouTubeFeedTest, QueriesAndTitlesAreMadeSafe)
{
    EXPECT_EQ(CYouTubeSrcDev::MakeTaskTitle("Best of: 2009 / 2010?"), "Best ofX 2009 X 2010X");
    EXPECT_EQ(CYouTubeSrcDev::MakeTaskTitle("?[]\\/=+<>:;,*\"'"), "XXXXXXXXXXXXXX'");

    CSettingsStore::WriteProfileString("General", "FeedHost", "feeds.example");
    // Start 11 and count 10 become start-index and max-results. The &, = and # in the query stay
    // inside its value, so exactly four items come out.
    const QUrl address = CYouTubeSrcDev::GetSearchAddress("cats & dogs=1 #ü", 11, 10);
    EXPECT_EQ(address.host(), "feeds.example");
    EXPECT_EQ(address.scheme(), "http");
    EXPECT_EQ(address.path(), "/feeds/api/videos");
    const QUrlQuery query(address);
    EXPECT_EQ(query.queryItems().size(), 4);
    EXPECT_EQ(query.queryItemValue("vq", QUrl::FullyDecoded), QString::fromUtf8("cats & dogs=1 #ü"));
    EXPECT_EQ(query.queryItemValue("start-index"), "11");
    EXPECT_EQ(query.queryItemValue("max-results"), "10");
    EXPECT_EQ(query.queryItemValue("format"), "5");
    CSettingsStore::WriteProfileString("General", "FeedHost", "");
    // With FeedHost emptied, the built-in default hosts come back.
    EXPECT_EQ(CYouTubeSrcDev::GetFeedHost(), "http://gdata.youtube.com");
    EXPECT_EQ(CYouTubeSrcDev::GetWebHost(), "http://www.youtube.com");
}

namespace {

class YouTubeSourceTest : public ::testing::Test {
protected:
    // Components are registered once for the whole suite.
    static void SetUpTestSuite() { RegisterComponents(); }
    void SetUp() override
    {
        SetErrorSink(&errors);
        // No extractor: the feed is asked.
        CSettingsStore::WriteProfileString("General", "Extractor", "/nonexistent/yt-dlp");
        // Feed and web host both point at the local server's root, so search, watch and download
        // paths are all served by it.
        CSettingsStore::WriteProfileString("General", "FeedHost", server.Address(""));
        CSettingsStore::WriteProfileString("General", "WebHost", server.Address(""));
        doc = std::make_unique<CQuillmoorDoc>();
        device = static_cast<CYouTubeSrcDev*>(doc->FindDeviceById(DEVICE_YouTubeSource));
        // The page belongs to the device. It is created under window, which the fixture keeps
        // alive.
        page = static_cast<CYouTubeSrcPage*>(CDevicePage::FromDevice(device));
        page->Create(&window);
        // Addresses the page would open are recorded in opened instead and reported as opened.
        page->SetOpener([this](const QString& address) {
            opened << address;
            return true;
        });
    }
    void TearDown() override
    {
        // Restores the fetcher's 10 s default, which some tests lower.
        CHttpFetcher::SetTimeout(10'000);
        CSettingsStore::WriteProfileString("General", "FeedHost", "");
        CSettingsStore::WriteProfileString("General", "WebHost", "");
        CSettingsStore::WriteProfileString("General", "Extractor", "");
        SetErrorSink(nullptr);
    }

    static QString SearchPath(const QString& query, int start)
    {
        // Keeps only path and query, in the encoded form the server matches, with 10 results per
        // page.
        const QUrl address = CYouTubeSrcDev::GetSearchAddress(query, start, 10);
        return QString::fromLatin1(address.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority));
    }
    // Searches from the page as the button does and waits for the list.
    void Search(void (CYouTubeSrcPage::*how)())
    {
        // The spy is created before the call, so a SearchDone emitted during it is not missed.
        QSignalSpy done(page, &CYouTubeSrcPage::SearchDone);
        (page->*how)();
        ASSERT_TRUE(done.wait(10'000));
    }
    QString Status() const { return page->GetStatusLine()->text(); }

    CRecordingErrorSink errors;
    CLocalHttpServer server;
    QWidget window;
    std::unique_ptr<CQuillmoorDoc> doc;
    CYouTubeSrcDev* device = nullptr;
    CYouTubeSrcPage* page = nullptr;
    QStringList opened;
};

} // namespace

TEST_F(YouTubeSourceTest, PagesThroughTheResultsWithTheirThumbnails)
{
    const QString query = "cats & dogs";
    QImage picture(128, 96, QImage::Format_RGB32);
    picture.fill(Qt::red);
    QBuffer png;
    png.open(QIODevice::WriteOnly);
    picture.save(&png, "PNG");
    server.Serve("/thumb.png", { png.data() });
    server.Serve("/garbage.jpg", { "no picture at all" });
    std::vector<FeedEntry> first = Entries(1, 10);
    first[0].thumbnail = server.Address("/thumb.png");
    first[1].thumbnail = server.Address("/missing.png");
    first[2].thumbnail = server.Address("/garbage.jpg");
    // The file: addresses below are entries that must not be fetched or handed on.
    first[3].thumbnail = "file:///etc/passwd";
    first[4].player = server.Address("/watch?v=5");
    first[5].player = "file:///usr/bin/xterm";
    // 23 results in pages of 10 begin at 1, 11 and 21. From 21, the next step stops at the last
    // result, 23, rather than 31, so start 23 is served too.
    server.Serve(SearchPath(query, 1), { Feed(first, 23) });
    server.Serve(SearchPath(query, 11), { Feed(Entries(11, 10), 23) });
    server.Serve(SearchPath(query, 21), { Feed(Entries(21, 3), 23) });
    server.Serve(SearchPath(query, 23), { Feed(Entries(23, 1), 23) });

    page->GetQueryBox()->setText(query);
    Search(&CYouTubeSrcPage::OnSearch);
    CMediaListCtrl* list = page->GetMediaList();
    ASSERT_EQ(list->GetItemCount(), 10);
    EXPECT_EQ(list->GetItemText(0), "Video 1\nAbout Video 1");
    EXPECT_EQ(Status(), "Showing result number 1 to 10 of 23 total query results");
    ASSERT_TRUE(WaitFor([&] { return page->GetPendingThumbnails() == 0; }));
    // The picture arrived scaled; a missing one, one that is no picture, and one that is no web
    // address leave the placeholder.
    EXPECT_EQ(list->GetItem(0)->bitmap.GetImage().size(), QSize(64, 48));
    EXPECT_FALSE(list->GetItem(0)->bitmap.HasAlpha());
    EXPECT_EQ(list->GetItem(0)->bitmap.GetImage().pixelColor(32, 24), QColor(Qt::red));
    for (int row : { 1, 2, 3, 4 }) {
        EXPECT_EQ(list->GetItem(row)->bitmap.GetImage().size(), QSize(48, 48)) << row;
        EXPECT_TRUE(list->GetItem(row)->bitmap.HasAlpha()) << row;
    }

    // Double-clicking opens the watch page; one that is no web address is not handed on.
    for (int row : { 4, 5 }) {
        // Selecting the row and emitting MLN_ACTIVATE does what a double-click does. Row 4 has a
        // served watch address; row 5 has a file: address that must not reach the opener.
        list->setCurrentIndex(list->model()->index(row, 0));
        list->selectionModel()->select(list->model()->index(row, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        emit list->Notify(MLN_ACTIVATE);
    }
    EXPECT_EQ(opened, QStringList { server.Address("/watch?v=5") });

    Search(&CYouTubeSrcPage::OnNext);
    EXPECT_EQ(list->GetItemText(0), "Video 11\nAbout Video 11");
    Search(&CYouTubeSrcPage::OnNext);
    EXPECT_EQ(list->GetItemCount(), 3);
    Search(&CYouTubeSrcPage::OnNext);
    EXPECT_EQ(page->GetStartIndex(), 23);
    EXPECT_EQ(Status(), "Showing result number 23 to 32 of 23 total query results");
    // At 23 of 23 there is no next page, so no search starts and the last page is requested only
    // once.
    page->OnNext(); // at the last result: nothing
    EXPECT_FALSE(page->IsSearching());
    EXPECT_EQ(server.Requests(SearchPath(query, 23)), 1);

    // Return in the list searches anew from the first result.
    list->setFocus();
    QSignalSpy done(page, &CYouTubeSrcPage::SearchDone);
    // Return in the list sends the first page's request a second time.
    QTest::keyClick(list, Qt::Key_Return);
    ASSERT_TRUE(done.wait(10'000));
    EXPECT_EQ(page->GetStartIndex(), 1);
    EXPECT_EQ(server.Requests(SearchPath(query, 1)), 2);

    // A page the service does not answer: no results, and no paging from there.
    Search(&CYouTubeSrcPage::OnNext);
    Search(&CYouTubeSrcPage::OnPrevious);
    page->GetQueryBox()->setText("nothing served");
    // For a query that is not served, the total is -1, the list is empty and the status says the
    // search failed. Next then does nothing, so the start index stays 1.
    Search(&CYouTubeSrcPage::OnSearch);
    EXPECT_EQ(page->GetTotal(), -1);
    EXPECT_EQ(list->GetItemCount(), 0);
    EXPECT_TRUE(Status().startsWith("The search failed: ")) << Status().toStdString();
    page->OnNext();
    EXPECT_FALSE(page->IsSearching());
    EXPECT_EQ(page->GetStartIndex(), 1);
}

TEST_F(YouTubeSourceTest, AServerThatNeverAnswersEndsTheSearchWhileTheWindowGoesOn)
{
    // A 500 ms fetch timeout ends the hanging search well within the 10 s wait.
    CHttpFetcher::SetTimeout(500);
    page->GetQueryBox()->setText("slow");
    server.Serve(SearchPath("slow", 1), { {}, true, true });
    int ticks = 0;
    QTimer timer;
    // A 20 ms timer counts turns of the event loop during the search. More than 5 ticks shows that
    // the window kept running instead of blocking in the fetch.
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start(20);
    QSignalSpy done(page, &CYouTubeSrcPage::SearchDone);
    page->OnSearch();
    // OnSearch returns at once, with the search still running.
    EXPECT_TRUE(page->IsSearching());
    ASSERT_TRUE(done.wait(10'000));
    EXPECT_GT(ticks, 5);
    EXPECT_EQ(page->GetTotal(), -1);
    EXPECT_TRUE(Status().startsWith("The search failed: ")) << Status().toStdString();
}

// A search that failed says why; one that found nothing says what searching needs.
TEST_F(YouTubeSourceTest, AFailedSearchSaysWhyAndAnEmptyOneSaysNoResults)
{
    server.Serve(SearchPath("none", 1), { Feed({}, 0) });
    server.Serve(SearchPath("broken", 1), { "<html><body>Service gone" });
    server.Serve(SearchPath("gone", 1), { "not here", true, false, 404 });
    const struct {
        const char* query;
        QString feedHost;
        const char* status; // the start of the status line
        const char* reason; // what the rest holds
    } cases[] = {
        { "none", server.Address(""), "The extractor \"/nonexistent/yt-dlp\"", "Extractor" },
        { "broken", server.Address(""), "The search failed: ", "no search feed" },
        { "gone", server.Address(""), "The search failed: ", "Not Found" },
        // A port nobody listens on (the server's own, once it is closed, is not known to be
        // free; port 1 is reserved and closed).
        { "anything", "http://127.0.0.1:1", "The search failed: ", "refused" },
    };
    // Each case sets its own feed host, so port 1 applies only to the last case. An empty result
    // names the extractor set in SetUp.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query);
        CSettingsStore::WriteProfileString("General", "FeedHost", c.feedHost);
        page->GetQueryBox()->setText(c.query);
        Search(&CYouTubeSrcPage::OnSearch);
        EXPECT_EQ(page->GetMediaList()->GetItemCount(), 0);
        EXPECT_TRUE(Status().startsWith(c.status)) << Status().toStdString();
        EXPECT_TRUE(Status().contains(c.reason, Qt::CaseInsensitive)) << Status().toStdString();
    }
}

TEST_F(YouTubeSourceTest, MarkedResultsConvertFromTheirDownloadAddresses)
{
    // The video comes from a server of its own thread.
    QFile video(QString::fromStdString(FixturePath("h264_aac.mp4")));
    ASSERT_TRUE(video.open(QIODevice::ReadOnly));
    const QByteArray bytes = video.readAll();
    // The video server runs on its own thread and answers only the two download paths built from
    // watch pages a and c. Page b names no address.
    CTestHttpServer::Options options;
    options.body.assign(bytes.cbegin(), bytes.cend());
    options.paths = { "/get_video?video_id=a1&t=ta&fmt=18&asv=3", "/get_video?video_id=c3&t=tc&fmt=18&asv=3" };
    CTestHttpServer videos(options);
    // Addresses read from watch pages now point at the video server, while the feed and the pages
    // still come from server.
    CSettingsStore::WriteProfileString("General", "WebHost", QString::fromStdString(videos.Url("")));
    server.Serve("/watch/a", { WatchPage("a1", "ta") });
    server.Serve("/watch/b", { "<html>This video is not available.</html>" });
    server.Serve("/watch/c", { WatchPage("c3", "tc") });
    // The first title holds characters that MakeTaskTitle turns into X. The cleaned title names
    // both the task and its output file.
    server.Serve(SearchPath("three", 1), { Feed({ { "Best of: 2009 / 2010?", server.Address("/watch/a"), {} },
                                                   { "Unavailable", server.Address("/watch/b"), {} },
                                                   { "Third", server.Address("/watch/c"), {} } },
                                               3) });
    page->GetQueryBox()->setText("three");
    Search(&CYouTubeSrcPage::OnSearch);
    CMediaListCtrl* list = page->GetMediaList();
    for (int row : { 0, 1, 2 })
        list->SetCheck(row, true);

    const QString folder = QString::fromStdString(ScratchFolder());
    auto* target = static_cast<CComputerTgtDev*>(doc->FindDeviceById(DEVICE_ComputerTarget));
    static_cast<CComputerTgtPage*>(target->GetPage())->SetFolderPath(folder);
    // With no file list, the checked rows become the tasks, three of them in list order, and their
    // checks are cleared.
    doc->QueueTransfer(device, nullptr, target);
    // The tasks are there at once, in list order; their addresses come while they wait.
    ASSERT_EQ(doc->GetQueue().size(), 3u);
    EXPECT_EQ(doc->GetQueue()[0]->GetDescription(), CStringTable::Format(294, QStringLiteral("Best ofX 2009 X 2010X")));
    EXPECT_EQ(doc->GetQueue()[2]->GetDescription(), CStringTable::Format(294, QStringLiteral("Third")));
    EXPECT_FALSE(list->GetCheck(0));
    // RunToIdle runs the whole queue: two conversions succeed and the unavailable page fails.
    RunToIdle(*doc);

    EXPECT_EQ(doc->GetSucceededCount(), 2);
    EXPECT_EQ(doc->GetFailedCount(), 1);
    // The unusable watch page says why under the message.
    ASSERT_EQ(errors.errors.size(), 1);
    // The error starts with string 219 and a blank line and ends with the reason the lookup
    // failed.
    EXPECT_TRUE(errors.errors[0].startsWith(CStringTable::Text(219) + "\n\n")
        && errors.errors[0].endsWith(": The video's watch page does not name the video's address."))
        << errors.errors[0].toStdString();
    // Each watch page is read exactly once.
    for (const char* watch : { "/watch/a", "/watch/b", "/watch/c" })
        EXPECT_EQ(server.Requests(watch), 1) << watch;
    const QStringList files = QDir(folder).entryList(QDir::Files, QDir::Name);
    ASSERT_EQ(files.size(), 2) << files.join(", ").toStdString();
    // Sorted by name, the cleaned first title comes before Third. The extension is left open.
    EXPECT_TRUE(files[0].startsWith("Best ofX 2009 X 2010X.")) << files[0].toStdString();
    EXPECT_TRUE(files[1].startsWith("Third.")) << files[1].toStdString();
    for (const QString& file : files) {
        const ProbedFile probed = Probe((folder + "/" + file).toStdString());
        ASSERT_TRUE(probed.opened) << probed.error;
        ASSERT_NE(probed.Video(), nullptr);
        // Each output must last about 2 s, within 0.2 s.
        EXPECT_NEAR(probed.duration, 2.0, 0.2);
    }
}

// The stream is opened on the task's own thread: a server that answers only while the window's
// thread runs (this one) serves the whole video.
TEST_F(YouTubeSourceTest, TheStreamOpensWhileTheWindowGoesOn)
{
    QFile video(QString::fromStdString(FixturePath("h264_aac.mp4")));
    ASSERT_TRUE(video.open(QIODevice::ReadOnly));
    // Here the video comes from server itself, which answers only while this thread processes
    // events. The conversion can succeed only if the stream is read on the task's thread while
    // this one keeps running.
    server.Serve("/get_video?video_id=w1&t=tw&fmt=18&asv=3", { video.readAll() });
    server.Serve("/watch/w", { WatchPage("w1", "tw") });
    server.Serve(SearchPath("window", 1), { Feed({ { "Window", server.Address("/watch/w"), {} } }, 1) });
    page->GetQueryBox()->setText("window");
    Search(&CYouTubeSrcPage::OnSearch);
    page->GetMediaList()->SetCheck(0, true);
    const QString folder = QString::fromStdString(ScratchFolder());
    auto* target = static_cast<CComputerTgtDev*>(doc->FindDeviceById(DEVICE_ComputerTarget));
    static_cast<CComputerTgtPage*>(target->GetPage())->SetFolderPath(folder);
    doc->QueueTransfer(device, nullptr, target);
    RunToIdle(*doc);
    EXPECT_EQ(doc->GetSucceededCount(), 1) << errors.errors.join('\n').toStdString();
    EXPECT_TRUE(errors.errors.isEmpty()) << errors.errors.join('\n').toStdString();
    const QStringList files = QDir(folder).entryList(QDir::Files);
    ASSERT_EQ(files.size(), 1);
    const ProbedFile probed = Probe((folder + "/" + files[0]).toStdString());
    ASSERT_NE(probed.Video(), nullptr);
    EXPECT_NEAR(probed.duration, 2.0, 0.2);
}

TEST_F(YouTubeSourceTest, ATaskThatGoesBeforeItsAddressComesIsNotLookedUp)
{
    server.Serve("/watch/slow", { {}, true, true });
    server.Serve("/watch/never", { WatchPage("n", "n") });
    server.Serve(SearchPath("two", 1), { Feed({ { "Slow", server.Address("/watch/slow"), {} }, { "Never", server.Address("/watch/never"), {} } }, 2) });
    page->GetQueryBox()->setText("two");
    Search(&CYouTubeSrcPage::OnSearch);
    page->GetMediaList()->SetCheck(0, true);
    page->GetMediaList()->SetCheck(1, true);
    auto* target = static_cast<CComputerTgtDev*>(doc->FindDeviceById(DEVICE_ComputerTarget));
    static_cast<CComputerTgtPage*>(target->GetPage())->SetFolderPath(QString::fromStdString(ScratchFolder()));
    // A 300 ms timeout makes the hanging slow page give up soon.
    CHttpFetcher::SetTimeout(300);
    doc->QueueTransfer(device, nullptr, target);
    // Both watch-page lookups are pending right after queueing.
    ASSERT_EQ(device->GetPendingLookups(), 2);
    doc->RemoveQueuedTasks({ 0, 1 });
    // The slow page was asked for already; once it gives up, the removed task's page is not.
    ASSERT_TRUE(WaitFor([&] { return device->GetPendingLookups() == 0; }));
    // No request for the second page shows that its lookup was dropped along with its task.
    EXPECT_EQ(server.Requests("/watch/never"), 0);
}

TEST_F(YouTubeSourceTest, TheFeedComesOverHttpsAndThroughRedirects)
{
    CLocalHttpServer secure(CLocalHttpServer::kTls);
    CSettingsStore::WriteProfileString("General", "FeedHost", secure.Address(""));
    // The search path answers with a 302 to /feed.xml on the same TLS server.
    secure.Serve(SearchPath("moved", 1), { {}, true, false, 302, "/feed.xml" });
    secure.Serve("/feed.xml", { Feed(Entries(1, 1), 1) });
    page->GetQueryBox()->setText("moved");
    Search(&CYouTubeSrcPage::OnSearch);
    EXPECT_EQ(page->GetMediaList()->GetItemCount(), 1);
    // The status still says 1 to 10 even though the total is 1.
    EXPECT_EQ(Status(), "Showing result number 1 to 10 of 1 total query results");
    EXPECT_EQ(secure.Requests("/feed.xml"), 1);
}

TEST(YouTubeFeedTest, WebAddressesGoToTheNetworkSource)
{
    const struct {
        const char* path;
        bool network;
    } cases[] = {
        { "http://127.0.0.1/get_video?video_id=a", true },
        { "https://127.0.0.1/get_video?video_id=a", true },
        { "HTTPS://127.0.0.1/v", true },
        { "/home/me/http://clip.mp4", false },
        { "https-clip.mp4", false },
        { "file:///home/me/clip.mp4", false },
    };
    // Only an http or https scheme followed by ://, in any case, counts. http inside a path, a
    // prefix without :// and file: addresses do not.
    for (const auto& c : cases)
        EXPECT_EQ(IsNetworkPath(c.path), c.network) << c.path;
}

// The video stream over https is read only from a server whose certificate a trusted authority
// vouches for: the test server's own certificate is refused until a bundle holding it is named.
TEST_F(YouTubeSourceTest, TheStreamOverHttpsIsReadOnlyFromATrustedServer)
{
    CLocalHttpServer secure(CLocalHttpServer::kTls);
    secure.Serve("/get_video", { QByteArray(4096, 'v') });
    // Open runs on another thread because the local server answers only on this one. WaitFor keeps
    // events flowing for up to 60 s, and hr is read only after the thread is joined.
    const auto open = [&] {
        std::unique_ptr<CByteReader> reader;
        HRESULT hr = E_FAIL;
        std::atomic<bool> done { false };
        // The server answers on this thread.
        std::thread opener([&] {
            hr = CLavfHttpReader::Open(secure.Address("/get_video").toStdString(), &reader);
            done.store(true);
        });
        EXPECT_TRUE(WaitFor([&] { return done.load(); }, 60'000));
        opener.join();
        return hr;
    };
    const QString bundle = QString::fromStdString(ScratchFolder()) + "/trusted.pem";
    QFile file(bundle);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The bundle holds the test server's own certificate in PEM form.
    file.write(CLocalHttpServer::CertificatePem());
    file.close();

    const QByteArray before = qgetenv("SSL_CERT_FILE");
    qunsetenv("SSL_CERT_FILE");
    // With SSL_CERT_FILE cleared the open fails. With the bundle named it returns S_OK.
    EXPECT_TRUE(FAILED(open()));
    qputenv("SSL_CERT_FILE", QFile::encodeName(bundle));
    EXPECT_EQ(open(), S_OK);
    if (before.isEmpty())
        qunsetenv("SSL_CERT_FILE");
    else
        qputenv("SSL_CERT_FILE", before);
}

/*
 * Searches an online video service and turns chosen results into download tasks. A search goes
 * through the external extractor program when one is found, and otherwise through the service's
 * XML feed over HTTP. Either way, the answer replaces m_results and m_searchFailure and reaches
 * the caller as a total, which is -1 on failure. Results the extractor found download directly;
 * feed results first need their watch page read, which LookUpNext does one at a time from the
 * m_lookups queue. The command line blocks on a search through SearchAndWait, and
 * GetCommandLineItems records titles that CreateTasks reuses for the same addresses.
 */
#include "CYouTubeSrcDev.h"

#include "conversion/CTranscodeTask.h"
#include "devices/CExtractorDownload.h"
#include "devices/CTargetDevice.h"
#include "devices/CYouTubeResult.h"
#include "devices/IDevicePage.h"
#include "platform/net/CExtractorProcess.h"
#include "platform/net/CHttpFetcher.h"
#include "platform/net/CVideoExtractor.h"
#include "platform/net/ExtractorOutput.h"
#include "platform/settings/CSettingsStore.h"

#include <QEventLoop>
#include <QFileInfo>
#include <QUrl>

#include <tinyxml2.h>

#include <algorithm>
#include <limits>

namespace vidlume {

namespace {
    // The string table identifier of the device's name and its picture, both handed to
    // SetIdentity.
    constexpr unsigned IDS_YOUTUBE = 243;
    constexpr int kDevicePicture = 356;
    // The entries of one playlist address a command line lists at most.
    constexpr int kMaxCommandLineEntries = 1000;

    QString HostSetting(const char* entry, const char* host)
    {
        QString value = CSettingsStore::GetProfileString(QStringLiteral("General"), QString::fromLatin1(entry), {}).trimmed();
        if (value.isEmpty())
            value = QString::fromLatin1(host);
        if (!value.contains(QLatin1String("://")))
            value.prepend(QLatin1String("http://"));
        while (value.endsWith(QLatin1Char('/')))
            value.chop(1);
        return value;
    }

    // A missing child or missing text gives an empty string, so an entry without it still becomes
    // a result.
    QString ChildText(const tinyxml2::XMLElement* parent, const char* name)
    {
        const tinyxml2::XMLElement* child = parent->FirstChildElement(name);
        const char* text = child ? child->GetText() : nullptr;
        return text ? QString::fromUtf8(text) : QString();
    }

    // A missing child or attribute gives an empty string.
    QString FirstChildAttribute(const tinyxml2::XMLElement* parent, const char* name, const char* attribute)
    {
        const tinyxml2::XMLElement* child = parent->FirstChildElement(name);
        const char* value = child ? child->Attribute(attribute) : nullptr;
        return value ? QString::fromUtf8(value) : QString();
    }
} // namespace

CYouTubeSrcDev::CYouTubeSrcDev(IDeviceDocument* document)
    : CSourceDevice(document)
    , m_search(std::make_unique<CHttpFetcher>())
    , m_watchPages(std::make_unique<CHttpFetcher>())
    , m_extractor(std::make_unique<CExtractorProcess>())
{
    SetIdentity(IDS_YOUTUBE, DEVICE_YouTubeSource, kSourceDevice, kDevicePicture);
    m_page = CreateDevicePage(this);
}

CYouTubeSrcDev::~CYouTubeSrcDev()
{
    // The page may still ask for the results while it goes; the requests end first.
    m_search->CancelAll();
    m_watchPages->CancelAll();
    m_extractor->Kill();
    m_page.reset();
}

QString CYouTubeSrcDev::GetFeedHost()
{
    return HostSetting("FeedHost", "gdata.youtube.com");
}

QString CYouTubeSrcDev::GetWebHost()
{
    return HostSetting("WebHost", "www.youtube.com");
}

QUrl CYouTubeSrcDev::GetSearchAddress(const QString& query, int start, int max)
{
    // The query is percent-encoded, so spaces or "&" in it stay inside vq; start and max go in as
    // decimal numbers.
    const QByteArray address = GetFeedHost().toUtf8() + "/feeds/api/videos?vq=" + QUrl::toPercentEncoding(query)
        + "&start-index=" + QByteArray::number(start) + "&max-results=" + QByteArray::number(max) + "&format=5";
    // In strict mode, a malformed address yields an invalid URL instead of being repaired.
    return QUrl::fromEncoded(address, QUrl::StrictMode);
}

int CYouTubeSrcDev::ReadSearchFeed(const QByteArray& text, int start, Results* results)
{
    tinyxml2::XMLDocument document;
    document.Parse(text.constData(), size_t(text.size()));
    // -1 means the text is not a parseable XML document; any result of 0 or more is a total.
    const tinyxml2::XMLElement* root = document.Error() ? nullptr : document.RootElement();
    if (!root)
        return -1;
    int entries = 0;
    for (const tinyxml2::XMLElement* entry = root->FirstChildElement("entry"); entry; entry = entry->NextSiblingElement()) {
        QString player, thumbnail;
        if (const tinyxml2::XMLElement* group = entry->FirstChildElement("media:group")) {
            thumbnail = FirstChildAttribute(group, "media:thumbnail", "url");
            player = FirstChildAttribute(group, "media:player", "url");
        }
        results->push_back(std::make_shared<CYouTubeResult>(ChildText(entry, "title"), ChildText(entry, "content"), player, thumbnail));
        ++entries;
    }
    const tinyxml2::XMLElement* total = root->FirstChildElement("openSearch:totalResults");
    // Without a total, the count reaches the last entry received: start 21 with 5 entries gives
    // 25, and a start of 0 counts as 1.
    if (!total)
        return std::max(start, 1) - 1 + entries;
    // A total too large for an int is as many as can be shown, not none.
    const QByteArray number = QByteArray(total->GetText() ? total->GetText() : "").trimmed();
    // Any non-digit, a sign included, gives 0.
    if (number.isEmpty() || !std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return 0;
    bool ok = false;
    const qulonglong value = number.toULongLong(&ok);
    // Example: "12345678901" exceeds int and gives INT_MAX, and so does a number too large for
    // unsigned long long.
    return !ok || value > qulonglong(std::numeric_limits<int>::max()) ? std::numeric_limits<int>::max() : int(value);
}

QString CYouTubeSrcDev::GetExtractorProblem()
{
    QString why;
    // Empty when the program is found; otherwise FindProgram's reason.
    return CVideoExtractor::FindProgram(&why).isEmpty() ? why : QString();
}

void CYouTubeSrcDev::SearchVideos(const QString& query, int start, int max, std::function<void(int)> done)
{
    // A new search first ends any search still running, whether feed or extractor.
    m_search->CancelAll();
    m_extractor->Kill();
    const QString program = CVideoExtractor::FindProgram();
    if (!program.isEmpty()) {
        SearchWithExtractor(program, query, start, max, std::move(done));
        return;
    }
    // The feed reports its own total, unlike the extractor path.
    m_totalKnown = true;
    m_search->Get(GetSearchAddress(query, start, max), QByteArrayLiteral("Vidlume"), [this, start, done = std::move(done)](const HttpAnswer& answer) {
        Results results;
        const int total = answer.ok ? ReadSearchFeed(answer.body, start, &results) : -1;
        // Results are replaced even on failure, leaving an empty list.
        m_results = std::move(results);
        if (!answer.ok)
            m_searchFailure = answer.error.isEmpty() ? QStringLiteral("The service could not be reached.") : answer.error;
        else if (total < 0)
            m_searchFailure = QStringLiteral("The service's answer is no search feed.");
        else
            m_searchFailure.clear();
        done(total);
    });
}

void CYouTubeSrcDev::SearchWithExtractor(const QString& program, const QString& query, int start, int max, std::function<void(int)> done)
{
    // start and max are raised to at least 1.
    start = std::max(start, 1);
    max = std::max(max, 1);
    const QString text = query.trimmed();
    const bool address = CVideoExtractor::IsWebAddress(text);
    // Blank text fails at once, calling done before this method returns.
    if (text.isEmpty()) {
        m_results.clear();
        m_searchFailure = QStringLiteral("Type what to search for, or the address of a video's page.");
        done(-1);
        return;
    }
    // A search asks for one result more than the page shows: whether it comes tells whether a
    // page follows (the service tells no total).
    const QStringList arguments = address ? CVideoExtractor::ListArguments(text, start, max) : CVideoExtractor::SearchArguments(text, start, max + 1);
    m_extractor->Start(program, arguments, [this, address, start, max, done = std::move(done)](const ExtractorResult& result) {
        ExtractorListing listing;
        QString failure = result.error;
        int total = -1;
        Results results;
        if (result.ok && ReadExtractorListing(result.output, &listing, &failure, max + 1)) {
            // Only a search can report more results; an address listing asked for max entries, and
            // any extra ones are just cut off.
            const bool more = !address && int(listing.entries.size()) > max;
            if (int(listing.entries.size()) > max)
                listing.entries.resize(size_t(max));
            for (const ExtractorEntry& entry : listing.entries)
                results.push_back(std::make_shared<CYouTubeResult>(entry.title, entry.description, entry.address, entry.thumbnail, true));
            const int shown = start - 1 + int(results.size());
            // Example: start 1, max 10, 11 entries. more is set, 10 entries are kept, and the
            // total is 11, so a next page is offered while m_totalKnown is false. Start 11 with 4
            // entries and no reported total gives 14.
            total = more ? start + max : std::max(listing.total, shown);
            m_totalKnown = !more;
            // An empty answer with the extractor's complaint is a failure, not a search that
            // found nothing.
            if (results.empty() && !result.error.isEmpty())
                total = -1;
        }
        m_results = std::move(results);
        // On failure, the message is the extractor's or the listing's reason, or a generic one; on
        // success it is cleared.
        m_searchFailure = total < 0 ? (failure.isEmpty() ? QStringLiteral("The extractor found nothing usable.") : failure) : QString();
        done(total);
    });
}

int CYouTubeSrcDev::SearchAndWait(const QString& query, int start, int max)
{
    QEventLoop loop;
    bool answered = false;
    int total = -1;
    // done may run before SearchVideos returns, as for blank text. answered then keeps exec from
    // waiting for a quit that already happened.
    SearchVideos(query, start, max, [&](int found) {
        total = found;
        answered = true;
        loop.quit();
    });
    // Bounded by the extractor's idle time-out, or the fetcher's.
    if (!answered)
        loop.exec();
    return total;
}

bool CYouTubeSrcDev::IsSearching() const
{
    // True while either the feed request or the extractor is running.
    return m_search->IsBusy() || m_extractor->IsRunning();
}

QString CYouTubeSrcDev::MakeTaskTitle(const QString& title)
{
    // Each forbidden character becomes X: "a/b: c" gives "aXbX c".
    static const QString forbidden = QStringLiteral("?[]\\/=+<>:;,*\"");
    QString name = title;
    for (QChar& c : name)
        if (forbidden.contains(c))
            c = QLatin1Char('X');
    return name;
}

CTranscodeTask* CYouTubeSrcDev::MakeDownloadTask(CTargetDevice* target, const QString& title, const QString& address)
{
    // A title left empty after trimming becomes "Video".
    QString name = MakeTaskTitle(title).trimmed();
    if (name.isEmpty())
        name = QStringLiteral("Video");
    // The task gets no source path; the CExtractorDownload fetches the video from the address
    // instead.
    auto* task = new CTranscodeTask(this, target, name, QString(), false);
    task->SetSourceFetch(std::make_unique<CExtractorDownload>(address));
    return task;
}

bool CYouTubeSrcDev::CreateTasks(QList<CTranscodeTask*>* tasks, CTargetDevice* target, const QStringList* paths)
{
    if (!target->AcceptsSource(this))
        return false;
    // The command line's addresses, with the titles their listing found.
    if (paths) {
        for (const QString& address : *paths) {
            // A title recorded by GetCommandLineItems comes first. Next is the file name of the
            // address's path without its last suffix ("/v/clip.mp4" gives "clip"), then the host.
            QString title = m_commandLineTitles.value(address);
            if (title.isEmpty())
                title = QFileInfo(QUrl(address).path()).completeBaseName();
            if (title.isEmpty())
                title = QUrl(address).host();
            tasks->append(MakeDownloadTask(target, title, address));
        }
        return true;
    }
    QList<int> rows;
    if (m_page) {
        m_page->GetCheckedItems(&rows, true);
        m_page->UncheckAll();
    }
    for (int row : rows) {
        // Rows outside the current results are skipped.
        if (row < 0 || row >= int(m_results.size()))
            continue;
        const std::shared_ptr<CVideoSearchResult>& result = m_results[size_t(row)];
        const auto* found = dynamic_cast<const CYouTubeResult*>(result.get());
        // Extractor results carry their download address as the player address, so they become
        // download tasks at once.
        if (found && found->IsExtracted()) {
            tasks->append(MakeDownloadTask(target, result->GetTitle(), result->GetPlayerURL()));
            continue;
        }
        auto* task = new CTranscodeTask(this, target, MakeTaskTitle(result->GetTitle()), QString(), false);
        // A feed result gets a task that waits for its source path; the pair is queued, and
        // LookUpNext answers the queue in order.
        m_lookups.push_back({ result, task->WaitForSourcePath() });
        tasks->append(task);
    }
    // Started once, after all lookups are queued; it does nothing while a lookup is running.
    LookUpNext();
    return true;
}

void CYouTubeSrcDev::LookUpNext()
{
    // One watch page at a time, in the order the tasks were made.
    while (!m_lookingUp && !m_lookups.empty()) {
        // A task that is gone no longer needs its address.
        if (m_lookups.front().path.use_count() == 1) {
            // With a use count of 1, only the queue still holds the path, so nothing waits for it.
            m_lookups.pop_front();
            continue;
        }
        // Set before the request, so a nested call while this lookup is running starts no second
        // one.
        m_lookingUp = true;
        m_lookups.front().result->GetDownloadURL(m_watchPages.get(), [this](const QString& address, const QString& failure) {
            // The front entry is the one answered, since only one lookup runs at a time. It is
            // removed and the flag cleared before Fulfil, and only then does the next lookup
            // start.
            const CLookup done = std::move(m_lookups.front());
            m_lookups.pop_front();
            m_lookingUp = false;
            done.path->Fulfil(address, failure);
            LookUpNext();
        });
    }
}

bool CYouTubeSrcDev::SetCommandLineSearch(const QString& text, QString* error)
{
    // Blank text is refused; other text is kept untrimmed.
    if (text.trimmed().isEmpty()) {
        *error = QStringLiteral("-search needs the text to search for");
        return false;
    }
    m_commandLineSearch = text;
    return true;
}

bool CYouTubeSrcDev::GetCommandLineItems(const QString&, const QStringList& arguments, bool describe, QList<CSourceItem>* items, QString* error)
{
    QString why;
    // The command line works only with the extractor; without it, FindProgram's reason becomes the
    // error.
    if (CVideoExtractor::FindProgram(&why).isEmpty()) {
        *error = why;
        return false;
    }
    const auto addResults = [this, items] {
        for (const auto& result : m_results) {
            const QString address = result->GetPlayerURL();
            // Each item shows the title, content and address on three lines and uses the address
            // as its locator. The title is recorded for CreateTasks.
            items->append({ result->GetTitle() + QLatin1Char('\n') + result->GetContent() + QLatin1Char('\n') + address, address });
            m_commandLineTitles.insert(address, result->GetTitle());
        }
    };
    if (!m_commandLineSearch.isEmpty()) {
        if (!arguments.isEmpty()) {
            *error = QStringLiteral("give -search or web addresses, not both");
            return false;
        }
        // A command-line search lists only the first 10 results.
        if (SearchAndWait(m_commandLineSearch, 1, 10) < 0) {
            *error = QStringLiteral("the search failed: %1").arg(m_searchFailure);
            return false;
        }
        addResults();
        return true;
    }
    if (arguments.isEmpty()) {
        *error = QStringLiteral("\"%1\" takes the web addresses of videos (http:// or https://), or -search=TEXT").arg(GetName());
        return false;
    }
    // Every argument is checked before any is looked up, so one bad address fails the whole call
    // without running the extractor.
    for (const QString& argument : arguments) {
        if (!CVideoExtractor::IsWebAddress(argument)) {
            *error = QStringLiteral("\"%1\" is not a web address (http:// or https://)").arg(argument);
            return false;
        }
    }
    for (const QString& argument : arguments) {
        // Each address may list up to kMaxCommandLineEntries entries, so a playlist address
        // expands into many items.
        if (SearchAndWait(argument.trimmed(), 1, kMaxCommandLineEntries) >= 0) {
            addResults();
            continue;
        }
        // When describing, a failed lookup is an error; otherwise the address itself becomes the
        // item.
        if (describe) {
            *error = QStringLiteral("%1: %2").arg(argument, m_searchFailure);
            return false;
        }
        // Its download says why it cannot be had, as the task's failure.
        items->append({ argument, argument.trimmed() });
    }
    return true;
}

} // namespace vidlume

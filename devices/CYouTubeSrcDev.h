#pragma once
// Videos of online video sites as source items, found through the video extractor program
// (CVideoExtractor: yt-dlp, or the program the setting "Extractor" names). The page's text is a
// search of the service, or - an http(s) address - a page of any site the extractor knows (one
// video, a playlist's entries, or a media file); the results come ten at a time. Every marked
// result becomes a task that first has the extractor download the video into a private folder
// (CExtractorDownload), then converts that file.
//
// Without an extractor, the service's historical search feed (on the data-feed host) is asked
// instead, and every marked result becomes a task whose source is the video's download address
// on the web host, read over HTTP by the network source; GetExtractorProblem then says what to
// install. The hosts are settings of the "General" group: "FeedHost" and "WebHost", each a host
// name (http is meant) or an address with scheme and port.
//
// Nothing here waits for the network: a search answers through a callback, and the tasks are made
// at once (the feed's: while their watch pages are read one after the other in the background - a
// task whose turn comes before its address is known waits for it, see CPendingSourcePath).

#include "devices/CSourceDevice.h"
#include "devices/CVideoSearchResult.h"

#include <QHash>
#include <QUrl>

#include <deque>
#include <functional>
#include <memory>
#include <vector>

namespace vidlume {

class CExtractorProcess;
class CHttpFetcher;
class CPendingSourcePath;

constexpr Guid DEVICE_YouTubeSource = MakeGuid("644A43C1-7682-498A-BA9F-B96B8786B7E3");

class CYouTubeSrcDev final : public CSourceDevice {
public:
    using Results = std::vector<std::shared_ptr<CVideoSearchResult>>;

    explicit CYouTubeSrcDev(IDeviceDocument* document);
    ~CYouTubeSrcDev() override;

    // Asks the feed for at most max results from number start on (counting from 1). When the
    // answer is in, the results replace those of the last search and done gets the total the
    // service reports, -1 when the search failed. A search still under way when the next one
    // starts is dropped (its done never runs). Returns at once.
    void SearchVideos(const QString& query, int start, int max, std::function<void(int total)> done);
    bool IsSearching() const;
    // Whether the total of the last search is what the service reports: an extractor's search
    // tells only whether more results follow the page (its total is then start + max).
    bool IsTotalKnown() const { return m_totalKnown; }
    // Empty while an extractor is there to search through; otherwise what to install, in words.
    static QString GetExtractorProblem();
    // Why the last search failed (its total was -1), in words: the network's reason or the
    // answer's fault. Empty after a search that worked, with results or without.
    const QString& GetSearchFailure() const { return m_searchFailure; }
    // The results of the last search, in feed order; row i of the page's list is result i.
    const Results& GetResults() const { return m_results; }

    // The search's address: the query as typed, escaped, so that it stays one value.
    static QUrl GetSearchAddress(const QString& query, int start, int max);
    // Reads a search feed: appends a result per entry and returns the total it reports, -1 when
    // the text is no XML with a root element. A feed that reports no total counts the results up
    // to the last one it holds (start - 1 + its entries).
    static int ReadSearchFeed(const QByteArray& text, int start, Results* results);
    // The hosts, as addresses without a trailing slash ("http://gdata.youtube.com").
    static QString GetFeedHost();
    static QString GetWebHost();
    // The title with each character a file name must not hold replaced by X.
    static QString MakeTaskTitle(const QString& title);

    double GetSelectedDuration() override { return 0.0; }
    // One task per marked result (the selected ones when the user agrees that none is marked),
    // in list order; the paths are not used.
    bool CreateTasks(QList<CTranscodeTask*>* tasks, CTargetDevice* target, const QStringList* paths) override;
    // The command line's items: the web addresses given (a playlist's entries each), or what
    // the -search text finds (ten). Needs the extractor. Waits for it, within its idle bound:
    // only a command line calls this.
    bool GetCommandLineItems(const QString& drive, const QStringList& arguments, bool describe, QList<CSourceItem>* items, QString* error) override;
    bool SetCommandLineSearch(const QString& text, QString* error) override;

    // Watch pages still to be read, the one being read included.
    int GetPendingLookups() const { return int(m_lookups.size()); }

private:
    struct CLookup {
        std::shared_ptr<const CVideoSearchResult> result;
        std::shared_ptr<CPendingSourcePath> path;
    };
    void LookUpNext();
    void SearchWithExtractor(const QString& program, const QString& query, int start, int max, std::function<void(int)> done);
    // SearchVideos, waiting for its answer.
    int SearchAndWait(const QString& query, int start, int max);
    CTranscodeTask* MakeDownloadTask(CTargetDevice* target, const QString& title, const QString& address);

    Results m_results;
    QString m_searchFailure;
    bool m_totalKnown = true;
    QString m_commandLineSearch;
    QHash<QString, QString> m_commandLineTitles; // address -> title, of the items listed for it
    std::unique_ptr<CHttpFetcher> m_search;
    std::unique_ptr<CHttpFetcher> m_watchPages;
    std::unique_ptr<CExtractorProcess> m_extractor;
    std::deque<CLookup> m_lookups; // the front one is being read
    bool m_lookingUp = false;
};

} // namespace vidlume

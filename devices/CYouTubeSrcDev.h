#pragma once
// Videos of an online video service as source items. The page searches the service's feed (on
// the data-feed host) and lists the results ten at a time; every marked result becomes a task
// whose source is the video's download address on the web host, read over HTTP by the network
// source when the task runs.
//
// Nothing here waits for the network: a search answers through a callback, and the tasks are made
// at once while their watch pages are read one after the other in the background - a task whose
// turn comes before its address is known waits for it (see CPendingSourcePath).
//
// The hosts are settings of the "General" group: "FeedHost" and "WebHost", each a host name
// (http is meant) or an address with scheme and port.

#include "devices/CSourceDevice.h"
#include "devices/CVideoSearchResult.h"

#include <QUrl>

#include <deque>
#include <functional>
#include <memory>
#include <vector>

namespace vidlume {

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
    // Searching needs the window: a command line cannot name these items.
    bool GetCommandLineItems(const QString& drive, const QStringList& arguments, bool describe, QList<CSourceItem>* items, QString* error) override;

    // Watch pages still to be read, the one being read included.
    int GetPendingLookups() const { return int(m_lookups.size()); }

private:
    struct CLookup {
        std::shared_ptr<const CVideoSearchResult> result;
        std::shared_ptr<CPendingSourcePath> path;
    };
    void LookUpNext();

    Results m_results;
    QString m_searchFailure;
    std::unique_ptr<CHttpFetcher> m_search;
    std::unique_ptr<CHttpFetcher> m_watchPages;
    std::deque<CLookup> m_lookups; // the front one is being read
    bool m_lookingUp = false;
};

} // namespace vidlume

#pragma once
// One video an online search found: its title and description, the picture and the watch page
// the service names for it, and the address the video itself is read from.

#include <QString>

#include <functional>

namespace vidlume {

class CHttpFetcher;

class CVideoSearchResult {
public:
    virtual ~CVideoSearchResult() = default;

    virtual QString GetTitle() const = 0;
    virtual QString GetContent() const = 0;
    // The address the video is read from. Finding it may take a request (through the fetcher),
    // so the answer comes later, to done, on the fetcher's thread: the address, or an empty one
    // with the reason. The result may be deleted before the answer comes.
    virtual void GetDownloadURL(CHttpFetcher* fetcher, std::function<void(const QString& address, const QString& failure)> done) const = 0;
    // A preview picture's address, or empty.
    virtual QString GetThumbnailURL() const = 0;
    // The video's watch page, for a web browser.
    virtual QString GetPlayerURL() const = 0;
};

} // namespace vidlume

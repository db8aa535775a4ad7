#pragma once
// A result of a search. One the extractor found (IsExtracted) names the page the extractor
// downloads the video from as its player address, and that is its download address as well. One of
// the service's historical search feed gets its download address from the video's watch page:
// the page names the two values ("t" and "video_id") that the service's get_video address on the
// web host needs.

#include "devices/CVideoSearchResult.h"

namespace vidlume {

class CYouTubeResult final : public CVideoSearchResult {
public:
    CYouTubeResult(QString title, QString description, QString playerUrl, QString thumbnailUrl, bool extracted = false);

    QString GetTitle() const override { return m_title; }
    QString GetContent() const override { return m_description; }
    void GetDownloadURL(CHttpFetcher* fetcher, std::function<void(const QString& address, const QString& failure)> done) const override;
    QString GetThumbnailURL() const override { return m_thumbnailUrl; }
    QString GetPlayerURL() const override { return m_playerUrl; }
    bool IsExtracted() const { return m_extracted; }

    // The download address a watch page names: the text from its first "swfArgs" on (all of it
    // when there is none) is searched for the "t" and "video_id" values. Empty, with the reason,
    // when the page does not name both.
    static QString ReadWatchPage(const QString& page, QString* failure);

private:
    QString m_title;
    QString m_description;
    QString m_playerUrl;
    QString m_thumbnailUrl;
    bool m_extracted;
};

} // namespace vidlume

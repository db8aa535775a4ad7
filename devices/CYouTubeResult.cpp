#include "CYouTubeResult.h"

#include "devices/CYouTubeSrcDev.h"
#include "platform/net/CHttpFetcher.h"

#include <QUrl>

namespace vidlume {

CYouTubeResult::CYouTubeResult(QString title, QString description, QString playerUrl, QString thumbnailUrl, bool extracted)
    : m_title(std::move(title))
    , m_description(std::move(description))
    , m_playerUrl(std::move(playerUrl))
    , m_thumbnailUrl(std::move(thumbnailUrl))
    , m_extracted(extracted)
{
}

namespace {
    // The value of a key in the page: from skip characters after the key's start up to the next
    // quote, which is looked for from one character further on. False when the key or the quote
    // is missing.
    bool CutValue(const QString& tail, const QString& key, int skip, QString* value)
    {
        const qsizetype at = tail.indexOf(key);
        if (at < 0)
            return false;
        const qsizetype end = tail.indexOf(QLatin1Char('"'), at + skip + 1);
        if (end < 0)
            return false;
        *value = tail.mid(at + skip, end - (at + skip));
        return true;
    }
} // namespace

QString CYouTubeResult::ReadWatchPage(const QString& page, QString* failure)
{
    const qsizetype args = page.indexOf(QLatin1String("swfArgs"));
    const QString tail = args < 0 ? page : page.mid(args);
    QString t, id;
    if (!CutValue(tail, QStringLiteral("\"t\":"), 5, &t) || !CutValue(tail, QStringLiteral("\"video_id\": "), 13, &id) || t.isEmpty() || id.isEmpty()) {
        *failure = QStringLiteral("The video's watch page does not name the video's address.");
        return {};
    }
    // The values are the page's: escaped, so whatever they hold stays one value each.
    return CYouTubeSrcDev::GetWebHost() + QStringLiteral("/get_video?video_id=%1&t=%2&fmt=18&asv=3")
                                              .arg(QString::fromLatin1(QUrl::toPercentEncoding(id)), QString::fromLatin1(QUrl::toPercentEncoding(t)));
}

void CYouTubeResult::GetDownloadURL(CHttpFetcher* fetcher, std::function<void(const QString&, const QString&)> done) const
{
    if (m_extracted) {
        done(m_playerUrl, {});
        return;
    }
    fetcher->Get(QUrl(m_playerUrl), QByteArrayLiteral("WinApplication"), [done = std::move(done)](const HttpAnswer& answer) {
        if (!answer.ok) {
            done({}, QStringLiteral("The video's watch page could not be read: %1").arg(answer.error));
            return;
        }
        QString failure;
        const QString address = ReadWatchPage(QString::fromUtf8(answer.body), &failure);
        done(address, failure);
    });
}

} // namespace vidlume

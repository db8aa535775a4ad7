// Feeds arbitrary bytes to the readers of the video service's answers: the search feed and a
// watch page. Neither may read outside the bytes; a feed that is not read gives no results, and
// an address read from a page always lies on the web host.

#include "devices/CYouTubeResult.h"
#include "devices/CYouTubeSrcDev.h"

#include <QUrl>

#include <cstdint>
#include <cstdlib>

using namespace vidlume;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray text(reinterpret_cast<const char*>(data), qsizetype(size));
    CYouTubeSrcDev::Results results;
    const int total = CYouTubeSrcDev::ReadSearchFeed(text, 11, &results);
    if (total < -1 || (total == -1 && !results.empty()))
        std::abort();
    QString failure;
    const QString address = CYouTubeResult::ReadWatchPage(QString::fromUtf8(text), &failure);
    if (address.isEmpty() == failure.isEmpty())
        std::abort();
    if (!address.isEmpty()) {
        const QUrl url(address);
        if (!url.isValid() || url.host() != QUrl(CYouTubeSrcDev::GetWebHost()).host() || url.path() != QLatin1String("/get_video"))
            std::abort();
    }
    return 0;
}

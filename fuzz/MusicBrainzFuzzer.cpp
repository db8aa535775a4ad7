// Feeds arbitrary bytes to the reader of the music database's answer for a disc. It may not read
// outside the bytes; an answer it refuses says why and gives no release, and what it keeps stays
// within its bounds (a release's tracks at most 99, titles and artists side by side).

#include "devices/CMusicBrainzLookup.h"

#include <cstdint>
#include <cstdlib>

using namespace vidlume;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray text(reinterpret_cast<const char*>(data), qsizetype(size));
    QList<CMusicBrainzLookup::CRelease> releases;
    QString error;
    const bool read = CMusicBrainzLookup::ReadAnswer(text, QStringLiteral("lwHl8fGzJyLXQR33ug60E8jhf4k-"), &releases, &error);
    if (read == !error.isEmpty() || (!read && !releases.isEmpty()) || releases.size() > 50)
        std::abort();
    for (const CMusicBrainzLookup::CRelease& release : releases)
        if (release.titles.size() > 99 || release.titles.size() != release.artists.size())
            std::abort();
    return 0;
}

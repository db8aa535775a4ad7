// Feeds arbitrary bytes to the readers of the video extractor's output: its JSON answer, a
// progress line and its error lines. Nothing may read outside the bytes; a listing that is read
// holds no more entries than asked for, and every entry's address (and picture) is a web address.

#include "platform/net/CVideoExtractor.h"
#include "platform/net/ExtractorOutput.h"

#include <cstdint>
#include <cstdlib>

using namespace vidlume;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray text(reinterpret_cast<const char*>(data), qsizetype(size));
    ExtractorListing listing;
    QString failure;
    const bool read = ReadExtractorListing(text, &listing, &failure, 11);
    if (read != failure.isEmpty() || listing.entries.size() > 11 || (!read && !listing.entries.empty()))
        std::abort();
    for (const ExtractorEntry& entry : listing.entries) {
        if (!CVideoExtractor::IsWebAddress(entry.address) || (!entry.thumbnail.isEmpty() && !CVideoExtractor::IsWebAddress(entry.thumbnail)))
            std::abort();
    }
    const double fraction = ReadExtractorProgress(text);
    if (!(fraction == -1 || (fraction >= 0 && fraction <= 1)))
        std::abort();
    (void)ReadExtractorError(text);
    return 0;
}

// Feeds arbitrary bytes to the reader of the update notice. Besides not crashing, a text that is
// refused leaves the notice as it was, and what is read does not depend on the case of the
// language asked for.

#include "app/UpdateNotice.h"

#include <cstdint>
#include <cstdlib>

using namespace vidlume;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray text(reinterpret_cast<const char*>(data), qsizetype(size));
    UpdateNotice upper, lower;
    const bool read = ParseUpdateNotice(text, QStringLiteral("US"), &upper);
    if (read != ParseUpdateNotice(text, QStringLiteral("us"), &lower))
        std::abort();
    if (!read && (upper.buildNumber != -1 || !upper.setupAddress.isEmpty() || !upper.sha256.isEmpty()))
        std::abort();
    if (upper.buildNumber != lower.buildNumber || upper.setupAddress != lower.setupAddress || upper.sha256 != lower.sha256
        || upper.date != lower.date)
        std::abort();
    return 0;
}

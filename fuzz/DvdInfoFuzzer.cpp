// Feeds arbitrary bytes to the reader of a DVD title set's information file. Besides reading
// nothing outside the bytes, every title it keeps must have ranges and only chains that exist.

#include "devices/DvdInfoFile.h"

#include <cstdint>
#include <cstdlib>

using namespace vidlume;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // A copy of exactly the input, so reading one byte too many is caught.
    const QByteArray ifo(reinterpret_cast<const char*>(data), qsizetype(size));
    DvdTitleSet read;
    if (!ReadDvdTitleSet(ifo, &read))
        return 0;
    for (const auto& chains : read.titleChains)
        for (uint16_t chain : chains)
            if (chain == 0 || chain > read.programChains.size() || !read.programChains[chain - 1].valid)
                std::abort();
    CTitleSetInfo set(QStringLiteral("/d/VIDEO_TS/VTS_01_0.IFO"));
    std::vector<std::unique_ptr<CTitleInfo>> titles;
    MakeDvdTitles(read, &set, &titles);
    for (const auto& title : titles)
        if (title->m_sectorRanges.empty() || set.GetAudioStreamCount() == 0)
            std::abort();
    return 0;
}

// Feeds arbitrary bytes to the volume descriptor check that "Burn ISO image..." runs on the file
// it is given, as the sectors from 16 on. Whatever the bytes, an answer and never a read beyond
// them.

#include "platform/disc/DiscImageFormat.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // A copy of exactly the bytes given, so any read past them is caught.
    const std::vector<uint8_t> bytes(data, data + size);
    const vidlume::DiscImageFormat format = vidlume::DetectDiscImageFormat(bytes.data(), bytes.size());
    if (format != vidlume::DiscImageFormat::None && size < 2048)
        std::abort(); // no descriptor is shorter than its sector
    return 0;
}

#pragma once
// The bytes of a run of sector ranges of a video DVD's VOB data, end to end, as one stream the
// demultiplexer pulls through the DVD title source's pin. The ranges are fixed for the reader's
// life; the source makes a new reader when they change.

#include "components/sources/CByteReader.h"

#include <memory>
#include <mutex>
#include <vector>

namespace vidlume {

class CDvdVolume;

class CDvdRangeReader final : public CByteReader {
public:
    struct Range {
        uint32_t first;
        uint32_t last; // included
    };
    // titleSet and part as CDvdVolume::ReadVobSectors takes them; part -1 reads the title set's
    // whole title sector space. The ranges must lie within what they address.
    CDvdRangeReader(std::shared_ptr<CDvdVolume> volume, int titleSet, int part, std::vector<Range> ranges);

    HRESULT Length(int64_t* total, int64_t* available) override;
    int64_t Size() const { return m_size; }

private:
    HRESULT ReadAt(int64_t position, int32_t length, uint8_t* buffer, int32_t* read) override;
    // Fills the cache with the sectors around the stream's sector `index`; under m_lock.
    HRESULT Fill(uint64_t index);

    const std::shared_ptr<CDvdVolume> m_volume;
    const int m_titleSet;
    const int m_part;
    const std::vector<Range> m_ranges;
    std::vector<uint64_t> m_startOf; // the stream's first sector index of each range
    int64_t m_size = 0;

    std::mutex m_lock;
    std::vector<uint8_t> m_cache;   // whole sectors of one range
    uint64_t m_cacheFirst = 0;      // stream sector index of the cache's first sector
    uint64_t m_cacheCount = 0;
};

} // namespace vidlume

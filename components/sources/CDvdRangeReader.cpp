/*
 * Presents a list of sector ranges as one contiguous byte stream. The constructor lays the ranges
 * end to end in m_startOf, a table of stream-sector indices. ReadAt maps each byte position to a
 * stream sector and, on a cache miss, calls Fill. Fill reloads up to kCacheSectors sectors from
 * inside one range, using ReadTitleSectors when m_part is negative and ReadVobSectors otherwise.
 * ReadAt then copies from the cache. m_lock serialises ReadAt, and through it Fill, over the
 * shared cache.
 */
#include "CDvdRangeReader.h"

#include "platform/disc/CDvdVolume.h"

#include <algorithm>
#include <cstring>

namespace vidlume {

namespace {
    constexpr uint32_t kCacheSectors = 64; // 128 KB, two of the demultiplexer's reads
}

CDvdRangeReader::CDvdRangeReader(std::shared_ptr<CDvdVolume> volume, int titleSet, int part, std::vector<Range> ranges)
    : m_volume(std::move(volume))
    , m_titleSet(titleSet)
    , m_part(part)
    , m_ranges(std::move(ranges))
{
    uint64_t sectors = 0;
    for (const Range& r : m_ranges) {
        m_startOf.push_back(sectors);
        // Widened before the subtraction, so a range of 0..0xFFFFFFFF cannot wrap. Ranges {10,19}
        // and {50,54} give m_startOf 0, 10, 15.
        sectors += uint64_t(r.last) - r.first + 1;
    }
    // The closing entry is the total, so m_startOf[r + 1] is the end of range r even for the last
    // range.
    m_startOf.push_back(sectors);
    m_size = int64_t(sectors * CDvdVolume::kSectorSize);
}

HRESULT CDvdRangeReader::Length(int64_t* total, int64_t* available)
{
    if (total)
        *total = m_size;
    if (available)
        *available = m_size;
    return S_OK;
}

HRESULT CDvdRangeReader::Fill(uint64_t index)
{
    // The range holding the sector; the cache never crosses a range's end.
    const size_t r = size_t(std::upper_bound(m_startOf.begin(), m_startOf.end(), index) - m_startOf.begin()) - 1;
    // With m_startOf 0, 10, 15 and index 12, upper_bound lands on 15, so r is 1, inRange 2 and
    // left 3. The cache then holds stream sectors 12..14, which are volume sectors 52..54.
    const uint64_t inRange = index - m_startOf[r];
    const uint64_t left = m_startOf[r + 1] - index;
    const uint32_t count = uint32_t(std::min<uint64_t>(left, kCacheSectors));
    m_cache.resize(size_t(count) * CDvdVolume::kSectorSize);
    // Emptied before the read, so that after a failed read the next ReadAt refills instead of
    // trusting the buffer.
    m_cacheCount = 0;
    const uint32_t first = uint32_t(m_ranges[r].first + inRange);
    const HRESULT hr = m_part < 0 ? m_volume->ReadTitleSectors(m_titleSet, first, count, m_cache.data())
                                  : m_volume->ReadVobSectors(m_titleSet, m_part, first, count, m_cache.data());
    if (FAILED(hr))
        return hr;
    m_cacheFirst = index;
    m_cacheCount = count;
    return S_OK;
}

HRESULT CDvdRangeReader::ReadAt(int64_t position, int32_t length, uint8_t* buffer, int32_t* read)
{
    std::lock_guard lock(m_lock);
    int32_t done = 0;
    HRESULT hr = S_OK;
    // Stops at the stream's end, so a read past it reports fewer bytes. After a Fill failure,
    // *read still gets what was copied before it.
    while (done < length && position + done < m_size) {
        const uint64_t at = uint64_t(position + done);
        const uint64_t index = at / CDvdVolume::kSectorSize;
        if (index < m_cacheFirst || index >= m_cacheFirst + m_cacheCount) {
            hr = Fill(index);
            if (FAILED(hr))
                break;
        }
        // offset is the byte position inside the cache. n is the smaller of what the cache holds
        // from there and what the caller still wants.
        const uint64_t offset = at - m_cacheFirst * CDvdVolume::kSectorSize;
        const uint64_t n = std::min<uint64_t>(m_cacheCount * CDvdVolume::kSectorSize - offset, uint64_t(length - done));
        std::memcpy(buffer + done, m_cache.data() + offset, size_t(n));
        done += int32_t(n);
    }
    if (read)
        *read = done;
    if (FAILED(hr))
        return hr;
    // A short read, at the end of the stream, gives S_FALSE.
    return done == length ? S_OK : S_FALSE;
}

} // namespace vidlume

/*
 * Opens a DVD title set's sector space, or one VOB file, through CDvdVolume, and checks that its
 * first sectors read. It then serves the chosen sector ranges to the output pin through a
 * CDvdRangeReader, which UseRanges rebuilds whenever the ranges change. m_stateLock keeps loads
 * and range changes out while the pin is connected. m_lock guards the volume, ranges, reader and
 * Read's position, which the pin's Reader callback and the IDvdTitleRanges methods share. Palette
 * and audio queries parse the title set's information file, in the program chain whose cells hold
 * the first range's first sector.
 */
#include "CDvdTitleSource.h"

#include "CAsyncReaderPin.h"
#include "CDvdRangeReader.h"
#include "platform/disc/CDvdVolume.h"

#include <QRegularExpression>
#include <QString>

#include <algorithm>
#include <cstring>

namespace vidlume {

namespace {

    constexpr uint32_t kCheckedAtLoad = 256; // sectors looked at for scrambling when loading
    constexpr HRESULT kEndOfFile = HResultFromWin32(38); // ERROR_HANDLE_EOF

    // The title set and part of a VOB path: part -1 for a title set's pattern, 0 for the menus'
    // VOB (VIDEO_TS.VOB has title set 0). False when the name is none of these.
    bool ParseVobName(const QString& path, int* titleSet, int* part)
    {
        // A nonzero result marks a title set's pattern; zero falls through to the single-file
        // match.
        if (int n = TitleSetOfVobPattern(path)) {
            *titleSet = n;
            *part = -1;
            return true;
        }
        // Capture 1 is the two-digit title set and capture 2 the one-digit part of VTS_nn_k.VOB;
        // capture 3 is VIDEO_TS.VOB. The name must start the string or follow either slash, in any
        // letter case.
        static const QRegularExpression file(QStringLiteral("(?:^|[/\\\\])(?:VTS_(\\d\\d)_(\\d)|(VIDEO_TS))\\.VOB$"),
            QRegularExpression::CaseInsensitiveOption);
        const auto match = file.match(path);
        if (!match.hasMatch())
            return false;
        if (match.hasCaptured(3)) {
            *titleSet = 0;
            *part = 0;
            return true;
        }
        *titleSet = match.captured(1).toInt();
        *part = match.captured(2).toInt();
        // Title set 0 is reachable only as VIDEO_TS.VOB; VTS_00_k.VOB is refused.
        return *titleSet >= 1;
    }

    bool BigEndian(const QByteArray& bytes, int64_t at, int size, uint32_t* value)
    {
        // The offsets come from the file itself, so each is checked against the array. On failure
        // *value is left as it was.
        if (at < 0 || at + size > bytes.size())
            return false;
        uint32_t v = 0;
        // Most significant byte first: the bytes 12 34 with size 2 give 0x1234.
        for (int i = 0; i < size; ++i)
            v = v << 8 | uint8_t(bytes[qsizetype(at) + i]);
        *value = v;
        return true;
    }

    // The offset in the information file of the program chain whose cells hold the sector,
    // else of the first one; -1 when there is none. Every offset is checked against the file.
    int64_t FindChain(const QByteArray& ifo, uint32_t sector)
    {
        uint32_t tableSector = 0, chains = 0;
        // The four bytes at 0xCC are taken as a sector of the file. The table starts at that
        // sector times 2048, with a two-byte chain count.
        if (!BigEndian(ifo, 0xCC, 4, &tableSector) || !BigEndian(ifo, int64_t(tableSector) * 2048, 2, &chains))
            return -1;
        const int64_t table = int64_t(tableSector) * 2048;
        int64_t chosen = -1;
        for (uint32_t k = 0; k < chains; ++k) {
            uint32_t offset = 0, cellsOffset = 0, first = 0, last = 0;
            // Entry k's four-byte chain offset lies 8 + 8k + 4 bytes into the table and counts
            // from the table's start. A table cut short ends the search.
            if (!BigEndian(ifo, table + 8 + 8 * int64_t(k) + 4, 4, &offset))
                break;
            const int64_t chain = table + offset;
            // A chain is skipped unless its field at 0xE8 and the 64 bytes at 0xA4 lie inside the
            // file. Any chain returned therefore has the palette bytes GetSubpicturePalette reads.
            if (chain + 0xE8 + 2 > ifo.size() || chain + 0xA4 + 64 > ifo.size())
                continue;
            // The first readable chain is the fallback when no chain's cells hold the sector.
            if (chosen < 0)
                chosen = chain;
            // The byte at chain + 3 is the cell count. A chain with none is passed over but can
            // stay the fallback.
            const uint8_t cells = uint8_t(ifo[qsizetype(chain + 3)]);
            if (!cells || !BigEndian(ifo, chain + 0xE8, 2, &cellsOffset))
                continue;
            const int64_t cellTable = chain + cellsOffset;
            // Entries are 24 bytes apart. The first entry's value at +8 and the last entry's value
            // at +20 bound the chain, so a chain with 100 and 199 there matches sector 150.
            if (BigEndian(ifo, cellTable + 8, 4, &first) && BigEndian(ifo, cellTable + (cells - 1) * 24 + 20, 4, &last) && first <= sector
                && sector <= last)
                return chain;
        }
        return chosen;
    }

} // namespace

CDvdTitleSource::CDvdTitleSource()
    : CBaseFilter(CLSID_DVDTitleSource)
{
    // The pin asks through Reader each time, so it always gets the reader UseRanges made last.
    m_output = static_cast<CAsyncReaderPin*>(AddPin(std::make_unique<CAsyncReaderPin>(this, [this] { return Reader(); })));
}

CDvdTitleSource::~CDvdTitleSource() = default;

HRESULT CDvdTitleSource::QueryOtherInterface(REFIID iid, void** ppv)
{
    if (iid == IFileSourceFilter::kIid)
        return GetInterface<IFileSourceFilter>(this, ppv);
    if (iid == IDvdTitleRanges::kIid)
        return GetInterface<IDvdTitleRanges>(this, ppv);
    return CBaseFilter::QueryOtherInterface(iid, ppv);
}

HRESULT CDvdTitleSource::Load(const std::string& path, const CMediaType*)
{
    std::lock_guard state(m_stateLock);
    // A connected pin holds a reader for the current file, so a new file is refused until it
    // disconnects.
    if (m_output->IsConnected())
        return VFW_E_ALREADY_CONNECTED;
    const QString name = QString::fromStdString(path);
    int titleSet = 0;
    int part = 0;
    if (!ParseVobName(name, &titleSet, &part))
        return HResultFromWin32(ERROR_FILE_NOT_FOUND);
    QString why;
    std::shared_ptr<CDvdVolume> volume = CDvdVolume::Open(name, &why);
    if (!volume)
        return HResultFromWin32(ERROR_PATH_NOT_FOUND);
    // A count of zero means the chosen files are not on the volume.
    const uint32_t sectors = part < 0 ? volume->GetTitleSectorCount(titleSet) : volume->GetVobSectorCount(titleSet, part);
    if (sectors == 0)
        return HResultFromWin32(ERROR_FILE_NOT_FOUND);
    // A scrambled disc fails here, before a graph is built on it, rather than on its first read.
    std::vector<uint8_t> start(size_t(std::min(sectors, kCheckedAtLoad)) * CDvdVolume::kSectorSize);
    // At most kCheckedAtLoad sectors, fewer for a short file.
    const uint32_t count = uint32_t(start.size() / CDvdVolume::kSectorSize);
    const HRESULT hr = part < 0 ? volume->ReadTitleSectors(titleSet, 0, count, start.data())
                                : volume->ReadVobSectors(titleSet, part, 0, count, start.data());
    // The read's own error is returned before any member changes.
    if (FAILED(hr))
        return hr;

    // m_stateLock is taken before m_lock, here and in AddRange and SetRanges.
    std::lock_guard lock(m_lock);
    m_volume = std::move(volume);
    m_path = path;
    m_titleSet = titleSet;
    m_part = part;
    m_sectors = sectors;
    // With no ranges the reader spans everything loaded, and Read starts again at 0.
    return UseRanges({});
}

HRESULT CDvdTitleSource::GetCurFile(std::string* path, CMediaType* type)
{
    if (!path)
        return E_POINTER;
    std::lock_guard lock(m_lock);
    if (!m_volume)
        return E_FAIL;
    *path = m_path;
    if (type)
        *type = CMediaType(MEDIATYPE_Stream, MEDIASUBTYPE_NULL);
    return S_OK;
}

HRESULT CDvdTitleSource::UseRanges(std::vector<Range> ranges)
{
    // Before a successful Load there is nothing to check ranges against.
    if (!m_volume)
        return VFW_E_WRONG_STATE;
    // One bad range rejects them all and keeps the old reader. With m_sectors 1000, {990, 1000}
    // fails and {990, 999} passes.
    for (const Range& r : ranges)
        if (r.first > r.last || r.last >= m_sectors)
            return E_INVALIDARG;
    std::vector<CDvdRangeReader::Range> read;
    for (const Range& r : ranges)
        read.push_back({ r.first, r.last });
    // Load guarantees m_sectors > 0, so m_sectors - 1 cannot wrap. m_ranges stays empty, which
    // ReadTitleInfo reads as first sector 0.
    if (read.empty())
        read.push_back({ 0, m_sectors - 1 });
    // A pin that already took the old reader keeps it through its own shared_ptr.
    m_reader = std::make_shared<CDvdRangeReader>(m_volume, m_titleSet, m_part, std::move(read));
    m_ranges = std::move(ranges);
    // Read's stream is the new reader's, from its first byte.
    m_readPosition = 0;
    return S_OK;
}

HRESULT CDvdTitleSource::AddRange(uint32_t first, uint32_t last)
{
    std::lock_guard state(m_stateLock);
    if (m_output->IsConnected())
        return VFW_E_ALREADY_CONNECTED;
    std::lock_guard lock(m_lock);
    // Built on a copy, so a rejected range leaves m_ranges as it was.
    std::vector<Range> ranges = m_ranges;
    ranges.push_back({ first, last });
    return UseRanges(std::move(ranges));
}

HRESULT CDvdTitleSource::ClearRanges()
{
    return SetRanges(nullptr, 0);
}

HRESULT CDvdTitleSource::SetRanges(const uint32_t* pairs, uint32_t count)
{
    // A null array with count 0 is valid and clears the ranges.
    if (!pairs && count)
        return E_POINTER;
    std::lock_guard state(m_stateLock);
    if (m_output->IsConnected())
        return VFW_E_ALREADY_CONNECTED;
    std::lock_guard lock(m_lock);
    std::vector<Range> ranges;
    for (uint32_t i = 0; i < count; ++i)
        ranges.push_back({ pairs[2 * i], pairs[2 * i + 1] });
    return UseRanges(std::move(ranges));
}

HRESULT CDvdTitleSource::GetLength(int64_t* bytes)
{
    if (!bytes)
        return E_POINTER;
    std::lock_guard lock(m_lock);
    if (!m_reader)
        return VFW_E_WRONG_STATE;
    *bytes = m_reader->Size();
    return S_OK;
}

HRESULT CDvdTitleSource::Read(uint8_t* buffer, uint32_t size)
{
    if (!buffer && size)
        return E_POINTER;
    std::lock_guard lock(m_lock);
    if (!m_reader)
        return VFW_E_WRONG_STATE;
    // All or nothing: a size beyond what remains after m_readPosition returns kEndOfFile without
    // reading. m_readPosition moves only after the whole size is in.
    if (size > m_reader->Size() - m_readPosition)
        return kEndOfFile;
    uint32_t done = 0;
    while (done < size) {
        // The reader takes an int32_t length, so a larger size goes in chunks.
        const int32_t chunk = int32_t(std::min<uint32_t>(size - done, INT32_MAX));
        int32_t read = 0;
        const HRESULT hr = m_reader->Read(m_readPosition + done, chunk, buffer + done, &read);
        if (FAILED(hr))
            return hr;
        // No progress ends the loop as end of file instead of spinning.
        if (read <= 0)
            return kEndOfFile;
        done += uint32_t(read);
    }
    m_readPosition += size;
    return S_OK;
}

bool CDvdTitleSource::ReadTitleInfo(QByteArray* ifo, uint32_t* firstSector)
{
    std::shared_ptr<CDvdVolume> volume;
    int titleSet = 0;
    {
        std::lock_guard lock(m_lock);
        // A single VOB file (m_part >= 0) gives no title set's information file here.
        if (!m_volume || m_part >= 0)
            return false;
        volume = m_volume;
        titleSet = m_titleSet;
        *firstSector = m_ranges.empty() ? 0 : m_ranges.front().first;
    }
    // The file is read outside m_lock, on its own reference to the volume. Reader and the other
    // methods are not held up meanwhile, and a Load in between cannot free this volume.
    return volume->ReadInfoFile(titleSet, ifo);
}

HRESULT CDvdTitleSource::GetSubpicturePalette(uint32_t palette[16])
{
    if (!palette)
        return E_POINTER;
    QByteArray ifo;
    uint32_t sector = 0;
    if (!ReadTitleInfo(&ifo, &sector))
        return S_FALSE;
    const int64_t chain = FindChain(ifo, sector);
    if (chain < 0)
        return S_FALSE;
    // FindChain checked these 64 bytes; entries stay as the caller passed them if a read failed.
    for (int i = 0; i < 16; ++i)
        BigEndian(ifo, chain + 0xA4 + 4 * i, 4, &palette[i]);
    return S_OK;
}

HRESULT CDvdTitleSource::GetAudioStreams(uint32_t streams[8], uint32_t* count)
{
    if (!streams || !count)
        return E_POINTER;
    *count = 0;
    QByteArray ifo;
    uint32_t sector = 0;
    uint32_t audioCount = 0;
    // The count at 0x202 must be at most 8, and its 8-byte entries from 0x204 must all fit in the
    // file.
    if (!ReadTitleInfo(&ifo, &sector) || !BigEndian(ifo, 0x202, 2, &audioCount) || audioCount > 8 || uint64_t(ifo.size()) < 0x204 + 8 * audioCount)
        return S_FALSE;
    // Which stream of the data plays each audio stream: the chain's audio control table.
    const int64_t chain = FindChain(ifo, sector);
    for (uint32_t i = 0; i < audioCount; ++i) {
        // Coding is the first byte's top three bits; channels are the second byte's low three bits
        // plus one.
        const auto coding = uint8_t(ifo[qsizetype(0x204 + 8 * i)]) >> 5;
        const uint32_t channels = (uint8_t(ifo[qsizetype(0x204 + 8 * i + 1)]) & 7) + 1;
        uint32_t number = i, control = 0;
        // A control word with its top bit set gives the stream number in bits 8..10. Otherwise, or
        // without a chain, the listing index is used.
        if (chain >= 0 && BigEndian(ifo, chain + 0x0C + 2 * int64_t(i), 2, &control) && (control & 0x8000))
            number = control >> 8 & 7;
        uint32_t base;
        // Coding 0, number 1 and 6 channels give (0x80 + 1) | 6 << 8 = 0x0681.
        switch (coding) {
        case 0: base = 0x80; break;
        case 2:
        case 3: base = 0xC0; break;
        case 4: base = 0xA0; break;
        case 6: base = 0x88; break;
        default: continue; // a coding no decoder knows
        }
        // An entry with an unknown coding is skipped, so *count can be below audioCount.
        streams[(*count)++] = (base + number) | channels << 8;
    }
    return S_OK;
}

std::shared_ptr<CByteReader> CDvdTitleSource::Reader() const
{
    std::lock_guard lock(m_lock);
    // Copied under m_lock, so the caller keeps a reader a later UseRanges cannot free.
    return m_reader;
}

} // namespace vidlume

/*
 * Reads a DVD title set's information file into a DvdTitleSet and turns that into title
 * descriptions. ReadDvdTitleSet checks the minimum size, then reads the stream lists, the program
 * chain table and the title table, in that order, because titles name program chains by number.
 * What cannot be read is noted in problems and reading goes on. MakeDvdTitles gives each title the
 * sector ranges and play times of its chains, and drops titles with a backward range, without
 * audio or shorter than kShortestTitle sectors. All reads go through CInfoBytes, which refuses
 * offsets past the file's end.
 */
#include "DvdInfoFile.h"

#include "res/CStringTable.h"

namespace vidlume {

namespace {
    constexpr unsigned IDS_UNKNOWN_AUDIO_FORMAT = 233, IDS_SURROUND_51 = 234, IDS_CHANNELS = 235, IDS_STEREO = 236;
    constexpr unsigned IDS_UNSPECIFIED_LANGUAGE = 2144;
    constexpr qint64 kSector = 2048;
    // A title whose ranges add up to fewer sectors than this is not offered: 100 sectors of 2048
    // bytes are 204800 bytes.
    constexpr uint32_t kShortestTitle = 100; // sectors

    struct Language {
        char letters[3];
        unsigned stringId;
    };
    // Searched from the start: the old codes (iw, ji, in) stand beside the new.
    constexpr Language kLanguages[] = {
    { "aa", 2000 }, { "ab", 2001 }, { "af", 2002 }, { "am", 2003 }, { "ar", 2004 }, { "as", 2005 }, { "ay", 2006 }, { "az", 2007 },
    { "ba", 2008 }, { "be", 2009 }, { "bg", 2010 }, { "bh", 2011 }, { "bi", 2012 }, { "bn", 2013 }, { "bo", 2014 }, { "br", 2015 },
    { "ca", 2016 }, { "co", 2017 }, { "cs", 2018 }, { "cy", 2019 }, { "da", 2020 }, { "de", 2021 }, { "dz", 2022 }, { "el", 2023 },
    { "en", 2024 }, { "eo", 2025 }, { "es", 2026 }, { "et", 2027 }, { "eu", 2028 }, { "fa", 2029 }, { "fi", 2030 }, { "fj", 2031 },
    { "fo", 2032 }, { "fr", 2033 }, { "fy", 2034 }, { "ga", 2035 }, { "gd", 2036 }, { "gl", 2037 }, { "gn", 2038 }, { "gu", 2039 },
    { "ha", 2040 }, { "he", 2041 }, { "hi", 2042 }, { "hr", 2044 }, { "hu", 2045 }, { "hy", 2046 }, { "ia", 2047 }, { "id", 2048 },
    { "ie", 2049 }, { "ik", 2050 }, { "in", 2051 }, { "is", 2052 }, { "it", 2053 }, { "iu", 2054 }, { "iw", 2055 }, { "ja", 2056 },
    { "ji", 2057 }, { "jw", 2058 }, { "ka", 2059 }, { "kk", 2060 }, { "kl", 2061 }, { "km", 2062 }, { "kn", 2063 }, { "ko", 2064 },
    { "ks", 2065 }, { "ku", 2066 }, { "ky", 2067 }, { "la", 2068 }, { "ln", 2069 }, { "lo", 2070 }, { "lt", 2071 }, { "lv", 2072 },
    { "mg", 2073 }, { "mi", 2074 }, { "mk", 2075 }, { "ml", 2076 }, { "mn", 2077 }, { "mo", 2078 }, { "mr", 2079 }, { "ms", 2080 },
    { "mt", 2081 }, { "my", 2082 }, { "na", 2083 }, { "ne", 2084 }, { "nl", 2085 }, { "no", 2087 }, { "oc", 2088 }, { "om", 2089 },
    { "or", 2090 }, { "pa", 2091 }, { "pl", 2092 }, { "ps", 2093 }, { "pt", 2094 }, { "qu", 2095 }, { "rm", 2096 }, { "rn", 2097 },
    { "ro", 2098 }, { "ru", 2099 }, { "rw", 2100 }, { "sa", 2101 }, { "sd", 2102 }, { "sg", 2103 }, { "sh", 2104 }, { "si", 2105 },
    { "sk", 2106 }, { "sl", 2107 }, { "sm", 2108 }, { "sn", 2109 }, { "so", 2110 }, { "sq", 2111 }, { "sr", 2112 }, { "ss", 2113 },
    { "st", 2114 }, { "su", 2115 }, { "sv", 2116 }, { "sw", 2117 }, { "ta", 2118 }, { "te", 2119 }, { "tg", 2120 }, { "th", 2121 },
    { "ti", 2122 }, { "tk", 2123 }, { "tl", 2124 }, { "tn", 2125 }, { "to", 2126 }, { "tr", 2127 }, { "ts", 2128 }, { "tt", 2129 },
    { "tw", 2130 }, { "ug", 2131 }, { "uk", 2132 }, { "ur", 2133 }, { "uz", 2134 }, { "vi", 2135 }, { "vo", 2136 }, { "wo", 2137 },
    { "xh", 2138 }, { "yi", 2139 }, { "yo", 2140 }, { "za", 2141 }, { "zh", 2142 }, { "zu", 2143 },
    };

    // Big-endian numbers at byte offsets of the file; false past its end.
    class CInfoBytes {
    public:
        // Keeps a reference, not a copy, so the byte array must outlive the reader, as it does
        // inside ReadDvdTitleSet.
        explicit CInfoBytes(const QByteArray& bytes) : m_bytes(bytes) { }
        // Written as offset <= size - n so that adding offset and n can never overflow. Example:
        // in a 10-byte file Has(8, 2) is true and Has(9, 2) is false. On a failed check the
        // readers leave their output untouched.
        bool Has(qint64 offset, qint64 size) const { return offset >= 0 && size >= 0 && offset <= m_bytes.size() - size; }
        bool U8(qint64 offset, uint8_t* value) const
        {
            if (!Has(offset, 1))
                return false;
            *value = Byte(offset);
            return true;
        }
        bool U16(qint64 offset, uint16_t* value) const
        {
            if (!Has(offset, 2))
                return false;
            *value = uint16_t(Byte(offset) << 8 | Byte(offset + 1));
            return true;
        }
        bool U32(qint64 offset, uint32_t* value) const
        {
            if (!Has(offset, 4))
                return false;
            *value = uint32_t(Byte(offset)) << 24 | uint32_t(Byte(offset + 1)) << 16 | uint32_t(Byte(offset + 2)) << 8 | Byte(offset + 3);
            return true;
        }
        const uint8_t* At(qint64 offset) const { return reinterpret_cast<const uint8_t*>(m_bytes.constData()) + offset; }

    private:
        uint8_t Byte(qint64 offset) const { return static_cast<uint8_t>(m_bytes[offset]); }
        const QByteArray& m_bytes;
    };

    // Each nibble is one decimal digit: 0x59 gives 9 + 10 * 5 = 59.
    int FromBcd(uint8_t x) { return (x & 0x0F) + 10 * (x >> 4); }

    uint16_t LanguageCode(const uint8_t* letters) { return uint16_t(letters[0] << 8 | letters[1]); }

    // Both counts lie inside the 0x256 bytes that ReadDvdTitleSet has checked, so their reads
    // succeed there. Audio entries are 8 bytes each from 0x204; subtitle entries are 6 bytes each
    // from 0x256, with the language code 2 bytes in. A list that runs past the end keeps the
    // entries read so far.
    void ReadStreams(const CInfoBytes& file, DvdTitleSet* set)
    {
        uint16_t audioCount = 0, subtitleCount = 0;
        file.U16(0x202, &audioCount);
        for (uint16_t i = 0; i < audioCount; ++i) {
            if (!file.Has(0x204 + 8 * qint64(i), 8)) {
                set->problems << QStringLiteral("the audio stream list runs past the end of the file");
                break;
            }
            set->audioStreams << DescribeAudioStream(file.At(0x204 + 8 * qint64(i)));
        }
        file.U16(0x254, &subtitleCount);
        for (uint16_t i = 0; i < subtitleCount; ++i) {
            if (!file.Has(0x256 + 6 * qint64(i), 6)) {
                set->problems << QStringLiteral("the subtitle stream list runs past the end of the file");
                break;
            }
            set->subtitles << GetLanguageName(LanguageCode(file.At(0x256 + 6 * qint64(i) + 2)));
        }
    }

    // chain is the chain's byte offset in the file, and every offset read here is relative to it.
    // Any failed read, or a chain with no programs, returns the chain as it was constructed; valid
    // is set only after every read has succeeded.
    DvdProgramChain ReadProgramChain(const CInfoBytes& file, qint64 chain)
    {
        DvdProgramChain read;
        uint8_t programs = 0, hours = 0, minutes = 0, seconds = 0;
        uint16_t mapOffset = 0, cellOffset = 0;
        if (!file.U8(chain + 2, &programs) || !file.U8(chain + 4, &hours) || !file.U8(chain + 5, &minutes) || !file.U8(chain + 6, &seconds)
            || !file.U16(chain + 0xE6, &mapOffset) || !file.U16(chain + 0xE8, &cellOffset) || programs == 0)
            return read;
        // Example: hours 0x01, minutes 0x30 and seconds 0x15 give 15 + 60 * (30 + 60 * 1) = 5415
        // seconds.
        read.seconds = FromBcd(seconds) + 60 * (FromBcd(minutes) + 60 * FromBcd(hours));
        uint8_t firstCell = 0, lastEntryCell = 0;
        // The map holds one byte per program, naming the program's entry cell; the first and last
        // entries bound the cells read below. Cell 0 would address before the cell table, so it is
        // refused.
        if (!file.U8(chain + mapOffset, &firstCell) || !file.U8(chain + mapOffset + programs - 1, &lastEntryCell) || firstCell == 0)
            return read;
        const qint64 cells = chain + cellOffset;
        // Cells are numbered from 1 and are 24 bytes each. The first sector lies 8 bytes into an
        // entry and the last sector 20 bytes in, so cell 3's first sector is read at cells + 56.
        if (!file.U32(cells + (firstCell - 1) * 24 + 8, &read.firstSector))
            return read;
        // The largest last sector of the cells up to the last program's entry cell.
        for (int cell = firstCell; cell <= lastEntryCell; ++cell) {
            uint32_t last = 0;
            if (!file.U32(cells + (cell - 1) * 24 + 20, &last))
                return read;
            read.lastSector = std::max(read.lastSector, last);
        }
        // If the last program's entry cell comes before the first, the loop above does not run and
        // lastSector keeps its starting value. MakeDvdTitles rejects the range when it then ends
        // before it begins.
        read.valid = true;
        return read;
    }

    // The table's sector number at 0xCC lies within the checked size. Entries are 8 bytes each
    // from table + 8, and each holds the chain's offset from the table start in its second four
    // bytes. programChains gets one slot per entry, so chain number n is slot n - 1. A slot whose
    // offset cannot be read keeps its default value.
    void ReadProgramChains(const CInfoBytes& file, DvdTitleSet* set)
    {
        uint32_t tableSector = 0;
        uint16_t count = 0;
        const qint64 table = [&] {
            file.U32(0xCC, &tableSector);
            return qint64(tableSector) * kSector;
        }();
        if (!file.U16(table, &count)) {
            set->problems << QStringLiteral("the program chain table lies outside the file");
            return;
        }
        set->programChains.resize(count);
        int lost = 0;
        for (uint16_t k = 0; k < count; ++k) {
            uint32_t offset = 0;
            if (file.U32(table + 8 + 8 * qint64(k) + 4, &offset))
                set->programChains[k] = ReadProgramChain(file, table + offset);
            lost += set->programChains[k].valid ? 0 : 1;
        }
        if (lost > 0)
            set->problems << QStringLiteral("%1 of %2 program chains could not be read").arg(lost).arg(count);
    }

    // The title count stands at the table's start and the table's end offset at +4. Each title's
    // chapter list runs from its own start offset to the next title's, or to the table's end for
    // the last title. A list that starts at or after its end yields no chapters.
    void ReadTitles(const CInfoBytes& file, DvdTitleSet* set)
    {
        uint32_t tableSector = 0;
        file.U32(0xC8, &tableSector);
        const qint64 table = qint64(tableSector) * kSector;
        uint16_t count = 0;
        uint32_t end = 0;
        if (!file.U16(table, &count) || !file.U32(table + 4, &end)) {
            set->problems << QStringLiteral("the title table lies outside the file");
            return;
        }
        int skipped = 0;
        for (uint16_t j = 0; j < count; ++j) {
            uint32_t from = 0, to = end;
            if (!file.U32(table + 8 + 4 * qint64(j), &from)) {
                set->problems << QStringLiteral("the title table runs past the end of the file");
                break;
            }
            if (j + 1 < count)
                file.U32(table + 8 + 4 * qint64(j + 1), &to);
            std::vector<uint16_t> chains;
            uint16_t previous = 0xFFFF;
            for (qint64 entry = table + from; entry < table + qint64(to); entry += 4) {
                uint16_t chain = 0;
                if (!file.U16(entry, &chain))
                    break; // the rest of the list lies outside the file
                // A chapter naming a chain that does not exist, or one that could not be read,
                // is left out; it does not end a run of the chain before it.
                if (chain == 0 || chain > set->programChains.size() || !set->programChains[chain - 1].valid) {
                    ++skipped;
                    continue;
                }
                // Consecutive chapters of one chain make one range. Chains 3, 3, 4, 3 give 3, 4,
                // 3, and 3, then a left-out chapter, then 3 give a single 3.
                if (chain != previous)
                    chains.push_back(chain);
                previous = chain;
            }
            set->titleChains.push_back(std::move(chains));
        }
        if (skipped > 0)
            set->problems << QStringLiteral("%1 chapters name no program chain that could be read").arg(skipped);
    }
} // namespace

// A linear search from the start, in which the first entry with the code wins. A code that matches
// no entry, 0 included, gives the unspecified-language name.
QString GetLanguageName(uint16_t code)
{
    for (const Language& language : kLanguages) {
        if (LanguageCode(reinterpret_cast<const uint8_t*>(language.letters)) == code)
            return CStringTable::LoadString(language.stringId);
    }
    return CStringTable::LoadString(IDS_UNSPECIFIED_LANGUAGE);
}

// attributes points at an 8-byte audio entry. The top three bits of byte 0 select the coding, and
// values 1, 5 and 7 give the unknown-format text. The low three bits of byte 1 give the channel
// text, and bytes 2 and 3 the language. Example: a channel value of 3 formats the channels text
// with 4.
QString DescribeAudioStream(const uint8_t* attributes)
{
    QString coding;
    switch (attributes[0] >> 5) {
    case 0: coding = QStringLiteral("Dolby Digital"); break;
    case 2: coding = QStringLiteral("MPEG-1"); break;
    case 3: coding = QStringLiteral("MPEG-2"); break;
    case 4: coding = QStringLiteral("LPCM"); break;
    case 6: coding = QStringLiteral("DTS"); break;
    default: coding = CStringTable::LoadString(IDS_UNKNOWN_AUDIO_FORMAT); break;
    }
    const int channels = attributes[1] & 0x07;
    const QString channelText = channels == 1 ? CStringTable::LoadString(IDS_STEREO)
        : channels == 5                       ? CStringTable::LoadString(IDS_SURROUND_51)
                                              : CStringTable::Format(IDS_CHANNELS, channels + 1);
    return QStringLiteral("%1 (%2, %3)").arg(GetLanguageName(LanguageCode(attributes + 2)), coding, channelText);
}

// Returns false only when the file is too short for the fixed fields. Every later problem goes
// into set->problems while reading goes on, so true does not mean the set has no problems.
bool ReadDvdTitleSet(const QByteArray& ifo, DvdTitleSet* set)
{
    const CInfoBytes file(ifo);
    if (!file.Has(0, 0x256)) {
        set->problems << QStringLiteral("the information file is too short");
        return false;
    }
    ReadStreams(file, set);
    ReadProgramChains(file, set);
    ReadTitles(file, set);
    return true;
}

// Each chapter list becomes one title, with the sector range and play time of each chain in order.
// Chain numbers were checked against programChains by ReadTitles, so chain - 1 is a valid index.
// Example: ranges 1000 to 1050 and 2000 to 2040 cover 50 + 40 = 90 sectors, fewer than
// kShortestTitle, so that title is dropped.
void MakeDvdTitles(const DvdTitleSet& read, CTitleSetInfo* titleSet, std::vector<std::unique_ptr<CTitleInfo>>* titles)
{
    titleSet->m_audioStreams = read.audioStreams;
    titleSet->m_subtitles = read.subtitles;
    for (const std::vector<uint16_t>& chains : read.titleChains) {
        auto title = std::make_unique<CTitleInfo>(titleSet);
        uint64_t sectors = 0;
        bool valid = true;
        for (uint16_t chain : chains) {
            const DvdProgramChain& pgc = read.programChains[chain - 1];
            title->m_sectorRanges.push_back({ pgc.firstSector, pgc.lastSector });
            title->m_duration += pgc.seconds;
            // A range that ends before it begins (a chain whose last program's cell comes before
            // its first) is nothing the title source can read: the title could never convert.
            valid = valid && pgc.lastSector >= pgc.firstSector;
            sectors += valid ? pgc.lastSector - pgc.firstSector : 0;
        }
        if (valid && titleSet->GetAudioStreamCount() > 0 && !title->m_sectorRanges.empty() && sectors >= kShortestTitle)
            titles->push_back(std::move(title));
    }
}

} // namespace vidlume

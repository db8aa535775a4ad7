#pragma once
// Builds a title set's information file in memory, laid out as discs have it, for the tests of
// the reader and of the DVD device.

#include <QByteArray>

#include <cstdint>
#include <utility>
#include <vector>

namespace vidlume::test {

struct TestChain {
    uint32_t firstSector, lastSector;
    uint8_t hours, minutes, seconds; // BCD as stored
};

// A chain of several programs and cells: the entry cell of each program (from 1), and each cell's
// first and last sector.
struct TestCells {
    std::vector<uint8_t> programMap;
    std::vector<std::pair<uint32_t, uint32_t>> cells;
};

struct TestTitleSet {
    std::vector<std::vector<uint8_t>> audio;     // 8-byte attributes
    std::vector<std::pair<char, char>> subtitles; // language letters
    std::vector<TestChain> chains;
    std::vector<std::vector<uint16_t>> titles;    // the program chain of each chapter
    std::vector<std::pair<size_t, TestCells>> cellLayouts; // chains (by index) laid out otherwise
};

inline QByteArray MakeInfoFile(const TestTitleSet& set)
{
    constexpr int kSector = 2048;
    QByteArray file(6 * kSector, '\0');
    auto put16 = [&](int at, uint16_t v) { file[at] = char(v >> 8), file[at + 1] = char(v); };
    auto put32 = [&](int at, uint32_t v) { put16(at, uint16_t(v >> 16)), put16(at + 2, uint16_t(v)); };
    file.replace(0, 12, "DVDVIDEO-VTS");
    put32(0xC8, 1); // title table in sector 1
    put32(0xCC, 2); // program chain table in sector 2
    put16(0x202, uint16_t(set.audio.size()));
    for (size_t i = 0; i < set.audio.size(); ++i)
        for (int b = 0; b < 8; ++b)
            file[int(0x204 + 8 * i + b)] = char(set.audio[i][b]);
    put16(0x254, uint16_t(set.subtitles.size()));
    for (size_t i = 0; i < set.subtitles.size(); ++i)
        file[int(0x256 + 6 * i + 2)] = set.subtitles[i].first, file[int(0x256 + 6 * i + 3)] = set.subtitles[i].second;

    // Title table: count, end offset, the offsets of the chapter lists, then the lists.
    const int titles = kSector;
    put16(titles, uint16_t(set.titles.size()));
    int at = 8 + 4 * int(set.titles.size());
    for (size_t j = 0; j < set.titles.size(); ++j) {
        put32(titles + 8 + 4 * int(j), uint32_t(at));
        for (uint16_t chain : set.titles[j])
            put16(titles + at, chain), put16(titles + at + 2, 1), at += 4;
    }
    put32(titles + 4, uint32_t(at - 1));

    // Program chains, 0x200 bytes apart after the search table: one program of one cell each
    // unless laid out otherwise, the program map at 0xEC and the cell table at 0xF0.
    const int chains = 2 * kSector;
    put16(chains, uint16_t(set.chains.size()));
    for (size_t k = 0; k < set.chains.size(); ++k) {
        const int offset = 8 + 8 * int(set.chains.size()) + 0x200 * int(k);
        put32(chains + 8 + 8 * int(k) + 4, uint32_t(offset));
        const int g = chains + offset;
        TestCells layout { { 1 }, { { set.chains[k].firstSector, set.chains[k].lastSector } } };
        for (const auto& [chain, cells] : set.cellLayouts)
            if (chain == k)
                layout = cells;
        file[g + 2] = char(layout.programMap.size()), file[g + 3] = char(layout.cells.size());
        file[g + 4] = char(set.chains[k].hours), file[g + 5] = char(set.chains[k].minutes), file[g + 6] = char(set.chains[k].seconds);
        put16(g + 0xE6, 0xEC);
        for (size_t p = 0; p < layout.programMap.size(); ++p)
            file[g + 0xEC + int(p)] = char(layout.programMap[p]);
        put16(g + 0xE8, 0xF0);
        for (size_t c = 0; c < layout.cells.size(); ++c) {
            put32(g + 0xF0 + 24 * int(c) + 8, layout.cells[c].first);
            put32(g + 0xF0 + 24 * int(c) + 20, layout.cells[c].second);
        }
    }
    return file;
}

} // namespace vidlume::test

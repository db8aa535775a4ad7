#pragma once
// What a title set's information file (VIDEO_TS/VTS_nn_0.IFO) tells about the set: its audio and
// subtitle streams, its program chains and its titles. The file is taken as bytes, read the way
// it is laid out (big-endian numbers, 2048-byte sectors counted from its start), and never
// trusted: a number that points outside the file or at a chain that does not exist leaves that
// entry out rather than reading past the end.

#include "devices/CTitleInfo.h"
#include "devices/CTitleSetInfo.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <vector>

namespace vidlume {

// The name of a language from its two letters (ISO 639-1, first letter in the high byte);
// "Unspecified language" for zero and for codes not known.
QString GetLanguageName(uint16_t code);
// "English (Dolby Digital, 5.1 Surround)" from an 8-byte audio stream attribute.
QString DescribeAudioStream(const uint8_t* attributes);

// One program chain: its sectors and its playing time. A chain whose entry lies outside the file
// is not valid, and chapters that name it are left out.
struct DvdProgramChain {
    uint32_t firstSector = 0;
    uint32_t lastSector = 0;
    int seconds = 0;
    bool valid = false;
};

struct DvdTitleSet {
    QStringList audioStreams; // descriptions, in stream order
    QStringList subtitles;    // language names, in stream order
    std::vector<DvdProgramChain> programChains;
    // Per title of the set's title table, in order: the program chain numbers (from 1) of its
    // chapters, each valid one once per run of consecutive chapters.
    std::vector<std::vector<uint16_t>> titleChains;
    // What was wrong with the file, for the user; empty when nothing was.
    QStringList problems;
};

// Reads everything the set's information file holds. False when the file is too short to hold
// even the stream attributes (it is no title set's information file).
bool ReadDvdTitleSet(const QByteArray& ifo, DvdTitleSet* set);

// Fills the title set's stream lists and appends its titles worth listing: those of a set with
// sound, whose every range ends at or after its start, and with at least 100 sectors in all. Menus,
// stills, very short clips and titles the title source could never read so stay out.
void MakeDvdTitles(const DvdTitleSet& read, CTitleSetInfo* titleSet, std::vector<std::unique_ptr<CTitleInfo>>* titles);

} // namespace vidlume

#pragma once
// CD images made at test time, for the drive table to offer as discs (VIDLUME_DRIVES): one .bin
// with every track's sectors (or a file per track), and a .cue naming the tracks, or a cdrdao .toc
// when the disc carries CD-Text (unless the CD-Text is to go into the .cue). Audio tracks are
// tones of their own, 16-bit little-endian stereo at 44.1 kHz (as an image holds CD audio); a data
// track is a pattern no tone has.

#include <cstdint>
#include <string>
#include <vector>

namespace vidlume::test {

struct CdTrack {
    CdTrack(int frames, bool data = false, std::string title = {}, std::string performer = {}, int session = 1)
        : frames(frames), data(data), title(std::move(title)), performer(std::move(performer)), session(session)
    {
    }
    int frames = 0;      // sectors of 1/75 s
    bool data = false;   // a mode-1 data track
    std::string title;   // CD-Text; a disc with any title is written as a .toc unless cueText
    std::string performer;
    int session = 1;     // a .cue gives each new session a "REM SESSION" line
};

// How the .cue is laid out.
struct CdSheet {
    std::string dataName;    // the .bin's name without ".bin" when it is not the sheet's own
    bool filePerTrack = false; // <name>-NN.bin (or .wav) for each track, instead of one .bin
    bool wave = false;       // with filePerTrack: the audio tracks' files are WAVE files
    bool cueText = false;    // CD-Text goes into the .cue, byte for byte as given
};

struct CdImage {
    std::string path;                         // the .cue or .toc a drive entry names
    std::vector<std::vector<uint8_t>> tracks; // each track's bytes as the image holds them
};

// Makes <folder>/<name>.bin and its .cue or .toc; the album's CD-Text is albumTitle and, when
// given, the first track's performer. False, with the reason, when ffmpeg cannot make the tones.
bool MakeCdImage(const std::string& folder, const std::string& name, const std::vector<CdTrack>& tracks, CdImage* image,
    std::string* error, const std::string& albumTitle = "", const CdSheet& sheet = {});

// "mm:ss:ff" of a number of frames.
std::string Msf(int frames);

} // namespace vidlume::test

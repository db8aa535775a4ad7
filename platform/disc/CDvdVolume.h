#pragma once
// A video DVD's file system, whatever holds it: a folder with a VIDEO_TS folder, a mounted disc,
// an ISO image file or an optical drive's block device. Read with libdvdread, whose own UDF
// reader serves images and devices, so nothing needs to be mounted.
//
// Scrambled (CSS) discs: without libdvdcss the VOB data reads as it is stored, scrambled.
// ReadTitleSectors checks every pack it returns and fails with kErrorScrambledDvd rather than
// hand out data no decoder can use.
//
// Thread-safe: one lock serialises the calls into libdvdread.

#include "platform/com/HResult.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace vidlume {

// The disc's video data is scrambled (CSS) and cannot be read without its keys. A code of this
// program's own; callers compare against it to tell the user why the disc cannot be converted.
constexpr HRESULT kErrorScrambledDvd = MakeHResult(0x80040286);
// The video data is not what a video DVD holds (no program stream packs where they belong).
constexpr HRESULT kErrorDvdDataDamaged = HResultFromWin32(ERROR_INVALID_DATA);

class CDvdVolume {
public:
    // Opens the volume a VIDEO_TS path lies on: "<root>/VIDEO_TS" or a path below it (a VOB
    // pattern "<root>/VIDEO_TS/VTS_01_?.VOB"), where root is a folder holding VIDEO_TS, a
    // disc's mount point, an ISO image file or a block device. Null, with a message for the user
    // in *error, when it is none of these.
    static std::unique_ptr<CDvdVolume> Open(const QString& videoTsPath, QString* error);
    ~CDvdVolume();
    CDvdVolume(const CDvdVolume&) = delete;
    CDvdVolume& operator=(const CDvdVolume&) = delete;

    // An image's or device's volume identifier (also a mounted disc's, when libdvdread reaches
    // its device); a folder's own name.
    QString GetLabel() const;
    // The whole information file VIDEO_TS/VTS_nn_0.IFO of title set nn (from 1), as stored.
    // False when the title set has no information file.
    bool ReadInfoFile(int titleSet, QByteArray* bytes) const;
    // The title set's VOB files (VTS_nn_1.VOB, VTS_nn_2.VOB, ...) as one sector space of
    // 2048-byte sectors: how many there are, and reading count sectors from first on.
    uint32_t GetTitleSectorCount(int titleSet) const;
    // S_OK with all count sectors in buffer (count * 2048 bytes); E_INVALIDARG for sectors beyond
    // the end, kErrorScrambledDvd for scrambled data, kErrorDevice when the medium cannot be read.
    HRESULT ReadTitleSectors(int titleSet, uint32_t first, uint32_t count, uint8_t* buffer);

    // One VOB file by itself, as the disc holds it (for copying the disc file by file):
    // titleSet 0 with part 0 is VIDEO_TS.VOB, part 0 of a title set VTS_nn_0.VOB (its menus),
    // parts 1..9 VTS_nn_1.VOB ... Its size in sectors (0 when it does not exist), and reading
    // its sectors; the title parts read through the title set's sector space.
    uint32_t GetVobSectorCount(int titleSet, int part) const;
    HRESULT ReadVobSectors(int titleSet, int part, uint32_t first, uint32_t count, uint8_t* buffer);

    // The files of the VIDEO_TS folder that make the video DVD, for copying a disc that is not a
    // folder file by file: VIDEO_TS.IFO, .BUP and .VOB, then each title set's VTS_nn_0.IFO, .BUP,
    // .VOB and VTS_nn_1.VOB ... in that order, each with its size in bytes; only those the volume
    // holds. (libdvdread reaches nothing else of an image or a disc.)
    struct VideoTsFile {
        QString name;
        int64_t size = 0;
    };
    std::vector<VideoTsFile> ListVideoTsFiles() const;
    // An information file of that list (an .IFO or its .BUP backup), whole, as stored. False for
    // any other name or when it cannot be read.
    bool ReadVideoTsInfoFile(const QString& name, QByteArray* bytes) const;

    // The root the volume was opened on (folder, image or device).
    QString GetRoot() const { return m_root; }

    static constexpr uint32_t kSectorSize = 2048;

private:
    struct Reader;
    struct File;
    CDvdVolume(QString root, bool folder);

    File* OpenedFile(int titleSet, bool menu) const; // under m_lock; null when it has none
    uint32_t PartOffset(int titleSet, int part) const;   // under m_lock
    static HRESULT ReadFrom(File* file, uint32_t first, uint32_t count, uint8_t* buffer); // under m_lock

    const QString m_root;
    const bool m_folder;
    mutable std::mutex m_lock;
    std::unique_ptr<Reader> m_reader;
};

// The title set number of a VOB pattern ".../VTS_07_?.VOB" (7), or 0 when it is none.
int TitleSetOfVobPattern(const QString& pattern);

// Whether the sector (one 2048-byte pack of a VOB) carries scrambled data: a program stream
// packet whose scrambling control bits are set.
bool IsScrambledPack(const uint8_t* sector);

} // namespace vidlume

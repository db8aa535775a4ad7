#pragma once
// The DVD title source (CLSID_DVDTitleSource): the sectors of a video DVD's VOB files, read with
// CDvdVolume from a folder, a disc or an ISO image, as one MPEG-2 program stream.
//
// IFileSourceFilter::Load takes a title set's VOB pattern ".../VIDEO_TS/VTS_nn_?.VOB" (its
// VTS_nn_1.VOB, VTS_nn_2.VOB, ... as one sector space) or one VOB file ".../VTS_nn_k.VOB",
// ".../VIDEO_TS.VOB". The path's part up to VIDEO_TS is a folder, a mount point, an image file or
// a drive's device. Load fails with HResultFromWin32(ERROR_PATH_NOT_FOUND) when that is no video
// DVD, ERROR_FILE_NOT_FOUND when the files are not on it, kErrorScrambledDvd when its video data
// is scrambled (checked on the first sectors; every later read checks again).
//
// IDvdTitleRanges (platform/disc/IDvdTitleRanges.h): the sector ranges delivered, in the order
// added; without ranges the whole of what was loaded.
//
// Pin "Output": MEDIATYPE_Stream (subtype GUID_NULL), with IAsyncReader
// (CAsyncReaderPin): the ranges' bytes end to end. The demultiplexer pulls them and answers for
// seeking; its DVD settings (program stream, no probing by format, times repaired where the
// ranges join) make the joins play on continuously. No thread of its own.

#include "platform/disc/IDvdTitleRanges.h"
#include "platform/graph/CBaseFilter.h"

#include <QByteArray>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace vidlume {

class CAsyncReaderPin;
class CByteReader;
class CDvdRangeReader;
class CDvdVolume;

class CDvdTitleSource final : public CBaseFilter, public IFileSourceFilter, public IDvdTitleRanges {
public:
    CDvdTitleSource();
    ~CDvdTitleSource() override;

    VIDLUME_UNKNOWN_VIA(CBaseFilter)

    // IFileSourceFilter. VFW_E_ALREADY_CONNECTED while the output is connected; on failure the
    // filter stays as it was.
    HRESULT Load(const std::string& path, const CMediaType* type) override;
    HRESULT GetCurFile(std::string* path, CMediaType* type) override;

    // IDvdTitleRanges; thread-safe.
    HRESULT AddRange(uint32_t first, uint32_t last) override;
    HRESULT ClearRanges() override;
    HRESULT GetLength(int64_t* bytes) override;
    HRESULT SetRanges(const uint32_t* pairs, uint32_t count) override;
    HRESULT Read(uint8_t* buffer, uint32_t size) override;
    HRESULT GetSubpicturePalette(uint32_t palette[16]) override;
    HRESULT GetAudioStreams(uint32_t streams[8], uint32_t* count) override;

    // What the output pin serves: null before a successful Load. Thread-safe.
    std::shared_ptr<CByteReader> Reader() const;

protected:
    HRESULT QueryOtherInterface(REFIID iid, void** ppv) override;

private:
    struct Range {
        uint32_t first;
        uint32_t last;
    };
    // The title set's information file and the first sector of the title; false when the
    // information file cannot be read or a single VOB file was loaded.
    bool ReadTitleInfo(QByteArray* ifo, uint32_t* firstSector);
    // Checks the ranges against the loaded files and makes their reader; under m_lock.
    HRESULT UseRanges(std::vector<Range> ranges);

    CAsyncReaderPin* m_output;
    mutable std::mutex m_lock;
    std::shared_ptr<CDvdVolume> m_volume;
    std::string m_path;
    int m_titleSet = 0;
    int m_part = -1;          // -1: the title set's sector space
    uint32_t m_sectors = 0;   // in what was loaded
    std::vector<Range> m_ranges;
    std::shared_ptr<CDvdRangeReader> m_reader;
    int64_t m_readPosition = 0; // of Read
};

} // namespace vidlume

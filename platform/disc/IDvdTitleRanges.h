#pragma once
// The range interface of the DVD title source (CLSID_DVDTitleSource): which sectors of the VOB
// files loaded through IFileSourceFilter the source delivers, and reading them without a graph
// (copying a disc file by file). Sector numbers count 2048-byte sectors from the first sector of
// what was loaded: for a title set's pattern "VTS_nn_?.VOB", VTS_nn_1.VOB, VTS_nn_2.VOB, ... are
// one sector space, as the title set's cell table numbers them.

#include "platform/com/Guid.h"
#include "platform/com/IUnknown.h"

#include <cstdint>

namespace vidlume {

struct IDvdTitleRanges : IUnknown {
    static constexpr IID kIid = MakeGuid("9E45075F-BCB7-44E1-B60D-CF4B506DDA88");
    // Appends the sectors first..last (both included). E_INVALIDARG when first > last or last lies
    // beyond the loaded files, VFW_E_WRONG_STATE before a Load, VFW_E_ALREADY_CONNECTED while the
    // output is connected.
    virtual HRESULT AddRange(uint32_t first, uint32_t last) = 0;
    // Forgets every range: the whole of the loaded files is delivered again.
    virtual HRESULT ClearRanges() = 0;
    // The number of bytes the ranges hold (the whole files' size without ranges).
    virtual HRESULT GetLength(int64_t* bytes) = 0;
    // Replaces the ranges by count pairs (first, last) and puts Read back at the beginning;
    // null and 0 select the whole of the loaded files. Checked as AddRange; nothing changes on
    // failure.
    virtual HRESULT SetRanges(const uint32_t* pairs, uint32_t count) = 0;
    // Reads the next size bytes of the ranges into buffer, from where the last Read ended.
    // S_OK when all were read; HResultFromWin32(38) (end of file) when fewer than size remain,
    // nothing read; the volume's error (kErrorScrambledDvd, kErrorDevice) otherwise.
    virtual HRESULT Read(uint8_t* buffer, uint32_t size) = 0;
    // The subpicture palette of the title: 16 colours as the title set's program chain stores
    // them, 0x00YYCrCb each, from the program chain whose cells hold the first range's first
    // sector (the first program chain without ranges). S_FALSE when the title set's
    // information file holds none (a single VOB file loaded, a damaged file).
    virtual HRESULT GetSubpicturePalette(uint32_t palette[16]) = 0;
    // The title set's audio streams in the order of its information file (the order the user
    // chooses them in), however late each first shows in the data: *count entries, at most 8,
    // each 0x0000CCII with II the stream's id in the program stream (0x80 + n AC-3, 0x88 + n
    // DTS, 0xA0 + n LPCM, 0xC0 + n MPEG audio) and CC its number of channels. S_FALSE with
    // *count 0 when the information file cannot tell.
    virtual HRESULT GetAudioStreams(uint32_t streams[8], uint32_t* count) = 0;
};

} // namespace vidlume

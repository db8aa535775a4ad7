#pragma once
// The burning engine of the burner device: writes an ISO image, or a folder with VIDEO_TS and
// AUDIO_TS as a video DVD, onto the medium of a burner drive. A burn runs on the engine's own
// thread once started; callers poll QueryBurnProgress (every 100 ms is plenty) until it reports
// finished, then ask QueryBurnResult once. One burn at a time per engine.
//
// Burner drives are named "E: <what the drive is>": the first two characters are the drive of
// the drive table, the rest is for the user.

#include "platform/com/Guid.h"
#include "platform/com/HResult.h"
#include "platform/com/IUnknown.h"

#include <QString>

#include <cstdint>

namespace vidlume {

// The burn would write over what it reads: the drive's file is the image to be burnt, or lies
// inside the folder to be burnt.
constexpr HRESULT kErrorBurnOntoSource = MakeHResult(0x80040287);

struct IBurnEngine : IUnknown {
    static constexpr IID kIid = MakeGuid("3F1B7C52-8E0A-4D6B-9C21-5A7E4F9D2B10");

    // total and current run from 0 to 1 (the whole burn and its current step); text names the
    // current step. finished turns true once the burn has ended, however it ended (and stays so
    // when no burn was ever started).
    virtual HRESULT QueryBurnProgress(float* total, float* current, QString* text, bool* finished) = 0;
    // After finished: whether the burn failed and, if so, why, in words for the user.
    virtual HRESULT QueryBurnResult(bool* failed, QString* error) = 0;
    // Stops a running burn; it then finishes as failed. Returns at once; S_FALSE without a burn.
    virtual HRESULT AbortBurn() = 0;
    virtual HRESULT GetBurnerCount(uint16_t* count) = 0;
    // E_INVALIDARG for an index beyond the count.
    virtual HRESULT GetBurnerName(uint16_t index, QString* name) = 0;
    // Starts burning the image as it is. drive is two characters, "E:". E_INVALIDARG for an unknown
    // drive or a missing image, kErrorBurnOntoSource when the drive's file is the image,
    // VFW_E_WRONG_STATE while another burn runs.
    virtual HRESULT BurnIsoImage(const QString& imagePath, const QString& drive) = 0;
    // Starts burning the folder (VIDEO_TS, AUDIO_TS) as a video DVD named volumeName (what players
    // show; at most 32 characters are kept, and an empty name gives "DVD_VIDEO"). Errors as
    // BurnIsoImage; kErrorBurnOntoSource when the drive's file lies inside the folder.
    virtual HRESULT BurnVideoFolder(const QString& folder, const QString& drive, const QString& volumeName) = 0;
    // How many bytes a burn on the drive can write now: a blank disc's capacity, or for a drive
    // whose disc is a file the free space of the file's file system (with what the file holds,
    // which a burn replaces). S_FALSE with -1 when that cannot be told now (no blank disc in the
    // drive), E_INVALIDARG for an unknown drive, VFW_E_WRONG_STATE while a burn runs. A real drive
    // may take seconds to answer: not for the window's thread.
    virtual HRESULT GetDiscCapacity(const QString& drive, int64_t* bytes) = 0;
};

} // namespace vidlume

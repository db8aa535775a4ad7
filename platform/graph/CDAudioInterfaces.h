#pragma once
// The control interface of the audio CD track source (CLSID_CDAudioSource): which drive and which
// track it reads. Set both before the output pin is connected; the pin offers its type only once
// a track is chosen.

#include "platform/com/IUnknown.h"

#include <cstdint>
#include <string>

namespace vidlume {

struct ICDAudioSource : IUnknown {
    static constexpr IID kIid = MakeGuid("B2634E80-E2BB-4D58-9912-A3A648339097");
    // The drive as letter and colon ("E:"); opens the disc and reads its table of contents.
    // A failure (no such optical drive, no disc, no table of contents) leaves no drive chosen.
    virtual HRESULT SetDrive(const std::string& drive) = 0;
    // The track by its zero-based position in the table of contents. Fails for a position that
    // is not on the disc and for a data track, which holds no sound.
    virtual HRESULT SetTrack(uint16_t position) = 0;
};

} // namespace vidlume

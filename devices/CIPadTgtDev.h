#pragma once
// The iPad as a target: the player's own MPEG-4 profile, the files handed to its library.

#include "devices/CITunesTgtDev.h"

namespace vidlume {

constexpr Guid DEVICE_IPadTarget = MakeGuid("D071AD18-7775-4EC8-B6B5-E081F373F168");

class CIPadTgtDev final : public CITunesTgtDev {
public:
    explicit CIPadTgtDev(IDeviceDocument* document) : CITunesTgtDev(document, 126, DEVICE_IPadTarget, 402, 2) { }
};

} // namespace vidlume

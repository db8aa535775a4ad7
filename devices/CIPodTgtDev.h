#pragma once
// The iPod as a target: the player's own MPEG-4 profile, the files handed to its library.

#include "devices/CITunesTgtDev.h"

namespace vidlume {

constexpr Guid DEVICE_IPodTarget = MakeGuid("D39C35EB-B174-4827-982D-8C8D0AA4BA43");

class CIPodTgtDev final : public CITunesTgtDev {
public:
    explicit CIPodTgtDev(IDeviceDocument* document) : CITunesTgtDev(document, 245, DEVICE_IPodTarget, 319, 0) { }
};

} // namespace vidlume

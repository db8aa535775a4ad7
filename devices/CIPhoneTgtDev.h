#pragma once
// The iPhone as a target: the player's own MPEG-4 profile, the files handed to its library.

#include "devices/CITunesTgtDev.h"

namespace vidlume {

constexpr Guid DEVICE_IPhoneTarget = MakeGuid("B81A5614-E2B1-460E-B42D-5B4017E0034F");

class CIPhoneTgtDev final : public CITunesTgtDev {
public:
    explicit CIPhoneTgtDev(IDeviceDocument* document) : CITunesTgtDev(document, 261, DEVICE_IPhoneTarget, 371, 1) { }
};

} // namespace vidlume

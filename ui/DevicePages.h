#pragma once
// The pages of the devices the program has, registered for the devices to make (IDevicePage).
// Call before the first device is created; calling again changes nothing.

namespace vidlume {

void RegisterDevicePages();

} // namespace vidlume

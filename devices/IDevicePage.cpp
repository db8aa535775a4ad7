#include "IDevicePage.h"

#include "devices/CBaseDevice.h"

#include <map>

namespace vidlume {

namespace {
    std::map<Guid, DevicePageFactory>& Factories()
    {
        static std::map<Guid, DevicePageFactory> factories;
        return factories;
    }
} // namespace

void RegisterDevicePage(const Guid& deviceId, DevicePageFactory factory)
{
    if (factory)
        Factories()[deviceId] = std::move(factory);
    else
        Factories().erase(deviceId);
}

std::unique_ptr<IDevicePage> CreateDevicePage(CBaseDevice* device)
{
    const auto found = Factories().find(device->GetId());
    return found == Factories().end() ? nullptr : found->second(device);
}

} // namespace vidlume

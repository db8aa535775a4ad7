/*
 * Registers a factory for each device kind that makes that kind's page for a given device. Each
 * lambda returns a new page, owned by a unique_ptr, built on the CBaseDevice it receives. The
 * three player targets in the loop share a single page class, CITunesTgtPage, while every other
 * kind has its own class.
 */
#include "DevicePages.h"

#include "devices/CAudioCDSrcDev.h"
#include "devices/CComputerSrcDev.h"
#include "devices/CComputerTgtDev.h"
#include "devices/CIPadTgtDev.h"
#include "devices/CIPhoneTgtDev.h"
#include "devices/CIPodTgtDev.h"
#include "devices/CNetbookTgtDev.h"
#include "devices/CSlideShowSrcDev.h"
#include "devices/CVideoDVDSrcDev.h"
#include "devices/CYouTubeSrcDev.h"
#include "ui/CAudioCDSrcPage.h"
#include "ui/CComputerSrcPage.h"
#include "ui/CComputerTgtPage.h"
#include "ui/CITunesTgtPage.h"
#include "ui/CNetbookTgtPage.h"
#include "ui/CSlideShowSrcPage.h"
#include "ui/CVideoDVDSrcPage.h"
#include "ui/CYouTubeSrcPage.h"

namespace vidlume {

void RegisterDevicePages()
{
    RegisterDevicePage(DEVICE_ComputerSource, [](CBaseDevice* device) { return std::make_unique<CComputerSrcPage>(device); });
    RegisterDevicePage(DEVICE_VideoDVD, [](CBaseDevice* device) { return std::make_unique<CVideoDVDSrcPage>(device); });
    RegisterDevicePage(DEVICE_YouTubeSource, [](CBaseDevice* device) { return std::make_unique<CYouTubeSrcPage>(device); });
    RegisterDevicePage(DEVICE_SlideShowSource, [](CBaseDevice* device) { return std::make_unique<CSlideShowSrcPage>(device); });
    RegisterDevicePage(DEVICE_AudioCDSource, [](CBaseDevice* device) { return std::make_unique<CAudioCDSrcPage>(device); });
    RegisterDevicePage(DEVICE_ComputerTarget, [](CBaseDevice* device) { return std::make_unique<CComputerTgtPage>(device); });
    // The same lambda is registered once for each of the three identifiers.
    for (const Guid& player : { DEVICE_IPadTarget, DEVICE_IPodTarget, DEVICE_IPhoneTarget })
        RegisterDevicePage(player, [](CBaseDevice* device) { return std::make_unique<CITunesTgtPage>(device); });
    RegisterDevicePage(DEVICE_NetbookTarget, [](CBaseDevice* device) { return std::make_unique<CNetbookTgtPage>(device); });
}

} // namespace vidlume

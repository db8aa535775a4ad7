/*
 * Sets the computer source's identity and makes its page; everything else is CSourceDevice's.
 */
#include "CComputerSrcDev.h"

#include "devices/IDevicePage.h"

namespace vidlume {

CComputerSrcDev::CComputerSrcDev(IDeviceDocument* document) : CSourceDevice(document)
{
    SetIdentity(197, DEVICE_ComputerSource, kSourceDevice, 312);
    m_page = CreateDevicePage(this);
}

} // namespace vidlume

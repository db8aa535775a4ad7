/*
 * Holds what every device shares; SetIdentity loads the name from the string table and stores the
 * identifier, kind and picture.
 */
#include "CBaseDevice.h"

#include "devices/IDevicePage.h"
#include "res/CStringTable.h"

namespace vidlume {

CBaseDevice::CBaseDevice(IDeviceDocument* document) : m_document(document) { }

CBaseDevice::~CBaseDevice() = default;

void CBaseDevice::SetIdentity(unsigned nameId, const Guid& id, DeviceKind kind, int picture)
{
    m_name = CStringTable::LoadString(nameId);
    m_id = id;
    m_kind = kind;
    m_picture = picture;
}

} // namespace vidlume

/*
 * Default target behaviour: the volume name comes from string 103.
 */
#include "CTargetDevice.h"

#include "conversion/CTargetHandler.h"
#include "res/CStringTable.h"

namespace vidlume {

QString CTargetDevice::GetVolumeName()
{
    return CStringTable::LoadString(103);
}

QSize CTargetDevice::GetPictureSize() const
{
    const CTargetHandler* handler = GetCurrentFormat();
    // No current format means an empty size: pictures are not fixed.
    return handler ? handler->FixedPictureSize() : QSize();
}

} // namespace vidlume

#pragma once
// The layering check is run on this tree: the include of app/ is the one it must report.

#include "CPageBase.h"
#include "devices/CDevice.h"
#include "app/CDocument.h"
#include "ui/CAnchor.h"

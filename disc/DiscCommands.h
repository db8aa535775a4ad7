#pragma once
// The two disc tools as the menu starts them, and what their dialogs share.

#include "platform/com/HResult.h"

#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

namespace vidlume {

class CBurnerDevice;
class CVideoDVDSrcDev;
struct IBurnEngine;

// "Copy Video DVD...": the copy disc dialog, modal. Nothing happens without a burner drive.
void CopyVideoDvd(CVideoDVDSrcDev* dvd, CBurnerDevice* burner, QWidget* parent);

// Asks for an ISO image with a file dialog of this filter (Qt's form); empty when cancelled.
using IsoImageChooser = std::function<QString(const QString& filter)>;
// The file-open dialog for ISO images.
QString ChooseIsoImage(QWidget* parent, const QString& filter);
// "Burn ISO image...": an image (through choose), a burner drive, the burn with its progress,
// and message 297 once it has succeeded. Nothing happens without a burner drive. A file that is
// no ISO 9660 or UDF image is refused before a drive is asked for, and a drive whose disc is a
// file is refused when that file is the image or lies in the staging folder.
void BurnIsoImage(CBurnerDevice* burner, QWidget* parent, const IsoImageChooser& choose);

// The engine's burner names in its order; empty without an engine.
QStringList GetBurnerNames(IBurnEngine* engine);
// Why the engine would not start a burn on the drive (its BurnIsoImage or BurnVideoFolder
// result), for the user.
QString DescribeBurnStartError(const QString& drive, HRESULT hr);

} // namespace vidlume

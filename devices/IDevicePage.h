#pragma once
// What a device asks of the page that shows it. The pages belong to the user interface, which
// registers a factory for each kind of device before the first device is made; a device makes
// its page from the factory of its id when it is created, and owns it. A device whose id has no
// factory has no page: it transfers only the paths it is given, and a target has no folder.
// User-interface thread only.

#include "platform/com/Guid.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace vidlume {

class CBaseDevice;
class CTranscodeTask;

class IDevicePage {
public:
    virtual ~IDevicePage() = default;
    // The document's events (DocumentEvent), after the device has had them.
    virtual void OnDocumentEvent(int code, CTranscodeTask* task) = 0;
    // The full paths of the items the user marked for a transfer.
    virtual void GetTransferFiles(QStringList* files) = 0;
    // The rows of the items the user marked (or, after asking, the selected rows), in list order;
    // a device whose items are its own list (a disc's titles or tracks) takes these.
    virtual void GetCheckedItems(QList<int>* rows, bool ask) = 0;
    // Clears the marks after their tasks were made.
    virtual void UncheckAll() = 0;
    // The folder the page shows, where a target writes its files; empty when it shows none of
    // the file system.
    virtual QString GetFolderPath() const = 0;
};

using DevicePageFactory = std::function<std::unique_ptr<IDevicePage>(CBaseDevice* device)>;

// The pages of the devices with this id from now on; an empty factory takes the pages away again.
void RegisterDevicePage(const Guid& deviceId, DevicePageFactory factory);
// A new page for the device from the factory registered for its id; null when there is none.
std::unique_ptr<IDevicePage> CreateDevicePage(CBaseDevice* device);

} // namespace vidlume

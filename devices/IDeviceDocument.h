#pragma once
// What the devices and their pages ask of the document that holds them.

#include "conversion/ITask.h"

#include <memory>

namespace vidlume {

class CTranscodeTask;

class IDeviceDocument {
public:
    virtual ~IDeviceDocument() = default;
    // Delivers a DocumentEvent to every device and its page, in device order, then to whoever
    // else listens to the document; the task comes only with kTaskFinished.
    virtual void BroadcastEvent(int code, CTranscodeTask* task) = 0;
    // Appends a task of the device's own to the queue; it runs after what is queued now.
    virtual void QueueTask(std::unique_ptr<ITask> task) = 0;
};

} // namespace vidlume

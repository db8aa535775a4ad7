#pragma once
// A device that converted files go to.

#include "conversion/ITranscodeEnds.h"
#include "devices/CBaseDevice.h"
#include "devices/CDeviceTitle.h"
#include "platform/com/HResult.h"

#include <QList>
#include <QSize>

namespace vidlume {

class CSourceDevice;
class CTargetHandler;

class CTargetDevice : public CBaseDevice, public ITranscodeTarget {
public:
    virtual bool AcceptsSource(CSourceDevice* source) { return true; }
    // ITranscodeTarget; AddTargetPart is each device's own. The source is always the
    // CSourceDevice that made the task.
    HRESULT FinishGraph(ITranscodeSource* source, CTranscodeTask* task) override { return S_OK; }
    virtual QString GetVolumeName();
    // Appends what the medium holds; false (and nothing appended) when the device cannot tell.
    virtual bool GetTitles(QList<CDeviceTitle*>* titles) { return false; }

    // The formats the user picks from (the target's format box), and the one in use. A target
    // with one format of its own offers none here.
    virtual int GetFormatCount() const { return 0; }
    virtual CTargetHandler* GetFormat(int index) const { return nullptr; }
    virtual CTargetHandler* GetCurrentFormat() const { return nullptr; }
    virtual void SetCurrentFormat(CTargetHandler* handler) { }
    // The size of every picture of a video sent now, when the target makes them all one size
    // (the current format's); empty otherwise.
    virtual QSize GetPictureSize() const;

    // Called as a task for this target joins the queue: a target whose destination the user
    // picks (a drive, a profile) notes the one picked now in the task, which keeps it however
    // the choice changes before the task's turn comes.
    virtual void FixDestination(CTranscodeTask* task) { }

protected:
    using CBaseDevice::CBaseDevice;
};

} // namespace vidlume

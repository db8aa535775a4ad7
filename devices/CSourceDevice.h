#pragma once
// A device that items come from. The default behaviour is the plain file source: video files
// become video tasks, audio files audio-only tasks, and the source part of a task's graph is a
// file source, a demultiplexer and a decoder.

#include "conversion/ITranscodeEnds.h"
#include "devices/CBaseDevice.h"
#include "platform/com/HResult.h"

#include <QList>
#include <QStringList>

namespace vidlume {

class CTargetDevice;

// One item of a source as the command line sees it: the text its list shows and what
// CreateTasks takes for it.
struct CSourceItem {
    QString text;
    QString path;
};

class CSourceDevice : public CBaseDevice, public ITranscodeSource {
public:
    // ITranscodeSource; the target is always the CTargetDevice the task was made for.
    HRESULT AddAudioSource(ITranscodeTarget* target, CTranscodeTask* task) override;
    HRESULT AddVideoSource(ITranscodeTarget* target, CTranscodeTask* task) override;
    HRESULT FinishGraph(ITranscodeTarget* target, CTranscodeTask* task) override { return S_OK; }
    // Web addresses (IsNetworkPath) are opened through the network source.
    bool ReadsOverNetwork(CTranscodeTask* task) override;
    // Seconds of playing time of the items a transfer would take now.
    virtual double GetSelectedDuration();
    // Appends one task per item (the given paths, or the page's marked items) to tasks; an item
    // of an unknown kind is reported with message 300 and skipped. False when the target refuses
    // this source.
    virtual bool CreateTasks(QList<CTranscodeTask*>* tasks, CTargetDevice* target, const QStringList* paths);
    // The items a command line names, in the order they are listed. The computer's: each path
    // given, a folder standing for the media files in it, by name. A disc source lists the items
    // of the drive (a letter, "E:") instead. Their texts only when describe is set (reading them
    // may take a while). False, with the reason, when there is nothing to list.
    virtual bool GetCommandLineItems(const QString& drive, const QStringList& arguments, bool describe, QList<CSourceItem>* items, QString* error);
    // The command line's -search text: the items are then what a search for it finds. False, with
    // the reason, for a source that does not search.
    virtual bool SetCommandLineSearch(const QString& text, QString* error);

protected:
    using CBaseDevice::CBaseDevice;
    // A file of a video kind whose streams are sound alone.
    static bool HasSoundOnly(const QString& path);
};

} // namespace vidlume

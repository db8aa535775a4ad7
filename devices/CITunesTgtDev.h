#pragma once
// The portable players as targets (iPad, iPod, iPhone): each converts into the shared folder
// "iTunes" in the user's videos folder, in MPEG-4 with the player's profile (sound alone in
// MPEG-4 audio), and hands every finished file to the media library of the connected player.
// The three devices differ only in name, identity, picture and the profile they select.

#include "conversion/CMPEG4TargetHandler.h"
#include "devices/CTargetDevice.h"

#include <QString>

#include <functional>

namespace vidlume {

class CITunesTgtDev : public CTargetDevice {
public:
    ~CITunesTgtDev() override;

    // Where all three devices write: the videos folder + "/iTunes". Made when a page shows it or
    // a task writes into it, not before: a run that never uses the players leaves the videos
    // folder as it was.
    QString GetOutputFolder() const { return m_outputFolder; }

    // The output folder must exist (it is created when missing); a folder that cannot be made
    // fails the task at its start.
    HRESULT AddTargetPart(ITranscodeSource* source, CTranscodeTask* task) override;
    HRESULT FinishGraph(ITranscodeSource* source, CTranscodeTask* task) override;
    // A task of this device that finished with a complete file is queued to be added to the
    // player's library (CLibraryAddTask); everything else is ignored.
    void OnDocumentEvent(int code, CTranscodeTask* task) override;

    // The library exchange for one file: the library's playlist, AddFile, UpdateIPod. Returns 1
    // when no library could be opened (nothing added), 0 when the file was added and the player
    // updated, and a failure code otherwise. Any thread; blocks for as long as the copy onto the
    // player takes. progress as ILibraryPlaylist::AddFile has it.
    static HRESULT AddToITunes(const QString& path, const std::function<bool(double)>& progress = {});
    // Tells the user what AddToITunes answered, in the error window: message 303 for 1, 304 for
    // a failure, both naming the folder that keeps the file; nothing on success. Window's thread.
    static void ReportLibraryResult(HRESULT result, const QString& path);

    CMPEG4TargetHandler* GetVideoHandler() { return &m_videoHandler; }
    CM4ATargetHandler* GetAudioHandler() { return &m_audioHandler; }

protected:
    // The profile is the video handler's, by position; one it does not have leaves the default.
    CITunesTgtDev(IDeviceDocument* document, unsigned nameId, const Guid& id, int picture, int profile);

private:
    CMPEG4TargetHandler* HandlerFor(CTranscodeTask* task);

    CMPEG4TargetHandler m_videoHandler;
    CM4ATargetHandler m_audioHandler;
    QString m_outputFolder;
    // Between AddTargetPart and FinishGraph of the task being built (one at a time): the
    // handler that holds its encoders.
    CMPEG4TargetHandler* m_building = nullptr;
};

} // namespace vidlume

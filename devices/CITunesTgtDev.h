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

    // How handing one file to the player's library went.
    struct CLibraryResult {
        // S_OK: on the player. 1: no library could be opened - no player connected, or its
        // database unreadable (nothing copied). A failure code: the copy or the database write
        // failed (nothing left on the player).
        HRESULT result = S_OK;
        // Why it is not on the player, in the user's words (one line); empty on success.
        QString reason;
        // Where the player is (its folder), when one was found.
        QString player;
    };
    // The library exchange for one file: the library's playlist, AddFile, UpdateIPod. Any
    // thread; blocks for as long as the copy onto the player (or another program's) takes.
    // progress as ILibraryPlaylist::AddFile has it.
    static CLibraryResult AddToITunes(const QString& path, const std::function<bool(double)>& progress = {});
    // Tells the user, in the error window, that the file is not on the player, why, and which
    // folder keeps it: message 303 when no library could be opened, 310 when the copy or the
    // database failed, each with its reason under it. Nothing on success. Window's thread.
    // Also keeps the account of the players' folder: a file that got onto the player is taken
    // off the list of files that are not on it, one that did not is put on it.
    static void ReportLibraryResult(const CLibraryResult& result, const QString& path);

    // The player the library would hand files to now (IMediaLibrary::GetPlayer). False when none
    // is connected. Cheap; window's thread.
    static bool GetConnectedPlayer(QString* name, QString* folder);
    // Converted files whose hand-over failed, in this run or an earlier one (the list is kept in
    // the settings), that are still in the players' folder, oldest first.
    static QStringList GetFilesNotOnPlayer();
    // Queues a hand-over for each of the files (CLibraryAddTask) with the document.
    void QueueHandOvers(const QStringList& paths);
    // What the last hand-over of this run did, for the pages: "clip.mp4 was copied onto the
    // player ..."; empty before the first.
    static QString GetLastCopyReport();

    QSize GetPictureSize() const override { return m_videoHandler.FixedPictureSize(); }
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

#pragma once
// The audio CD source's page: the CD drive box and the list of the disc's tracks with their
// durations, marked for a transfer with their check boxes. A double-click plays the track: it is
// written into a Wave file of its own (in the background, as a task reads it) and handed to the
// player. Drives and discs are listed again when a device arrives or goes; the marks stay while
// the disc is the same one.
//
// Above the list a line names the disc ("Album - Artist") once its names are known, from CD-Text
// or the music database; the database is asked after the tracks are listed, so they show their
// numbers first and their names when the answer comes. When it offers several releases for the
// disc, a box beside the line offers the others. The user renames a track in the list (F2, or
// Rename in its menu). The release chosen and the names given are kept for the disc.
//
// Everything that opens a drive - its label, whether it holds music, its tracks - runs on a worker;
// the window never waits for a disc to spin up. A drive is chosen by its letter: on first showing
// (and when the chosen drive goes) the first drive that holds an audio CD, and when the chosen
// one holds none, the page says so in a line of its own.

#include "ui/CDevicePage.h"
#include "devices/CMusicBrainzLookup.h"
#include "ui/CDiscReading.h"

#include <atomic>
#include <functional>
#include <memory>

class QComboBox;
class QTemporaryDir;

namespace vidlume {

class CAudioCDSrcDev;
class CExStatic;
class CMediaListCtrl;

class CAudioCDSrcPage : public CDevicePage {
    Q_OBJECT
public:
    explicit CAudioCDSrcPage(CBaseDevice* device);
    ~CAudioCDSrcPage() override;

    int GetTemplateID() const override { return 394; }
    void SetEraseHandler(CEraseHandler* painter) override;
    void OnFirstShow() override;
    void OnDocumentEvent(int code, CTranscodeTask* task) override;
    void GetCheckedItems(QList<int>* rows, bool ask) override;
    void UncheckAll() override;

    // The device's drive list in the box, its selected drive chosen.
    void FillDriveBox();
    // The device's tracks in the list; the marks stay when the disc is the one listed before.
    void FillTrackList();
    // Reads the drives and the disc of the wanted drive (see CAudioCDSrcDev::ChooseDrive) on a
    // worker, and lists them when done; only the newest reading is taken.
    void ReadDrives(QChar wanted);
    bool IsReading() const { return m_reading.IsRunning(); }
    // Writes the track at the position into a temporary Wave file on a worker, then opens it.
    // The files go when the page does.
    void PlayTrack(int position);
    // Replaces the player (tests).
    void SetOpener(std::function<bool(const QString&)> open) { m_open = std::move(open); }

    QComboBox* GetDriveBox() const { return m_drives; }
    // The releases the music database offers for the disc; hidden unless there are several.
    QComboBox* GetReleaseBox() const { return m_releases; }
    CMediaListCtrl* GetMediaList() const { return m_list; }
    // What the page says about the chosen drive when it lists nothing ("E: holds no audio CD").
    QString GetStatusText() const;
    // The line above the tracks ("Album - Artist", or why there are no names); empty when hidden.
    QString GetNamesText() const;

protected:
    void OnInitDialog() override;

signals:
    // A reading of the drives and the disc has ended and its tracks are listed.
    void DiscRead();
    // The music database answered for the listed disc (with names, with none, or with a failure)
    // and the page shows it.
    void NamesFound();
    // A track to be played was written (ok) and handed to the player, or could not be.
    void TrackPlayed(const QString& path, bool ok);

private:
    CAudioCDSrcDev* Device() const;
    void OnDriveChanged(int index);
    void OnListNotify(int code);
    void ShowStatus(const QString& text);
    // A disc without CD-Text: its names from the music database, without waiting for them.
    void LookUpNames();
    // The disc's line and the release box, for the disc listed.
    void ShowNames();
    void OnReleaseChosen(int index);
    void OnTrackRenamed(int row, const QString& title);
    void ShowTrackMenu();

    CExStatic* m_driveLabel = nullptr;
    CExStatic* m_heading = nullptr;
    CExStatic* m_status = nullptr;
    CExStatic* m_names = nullptr;
    QComboBox* m_drives = nullptr;
    QComboBox* m_releases = nullptr;
    CMediaListCtrl* m_list = nullptr;
    std::function<bool(const QString&)> m_open;
    CDiscReading m_reading;
    std::unique_ptr<CMusicBrainzLookup> m_lookup;
    QString m_lookupDisc;   // the identity of the disc being looked up; empty when none is
    QString m_namesProblem; // why the listed disc has no names from the music database
    QString m_listedDisc; // the identity of the disc the list shows
    // The folder of the played tracks, shared with a writing still under way.
    std::shared_ptr<QTemporaryDir> m_playFolder;
    std::shared_ptr<std::atomic<bool>> m_playCancel;
    int m_played = 0;
};

} // namespace vidlume

#pragma once
// The tracks of an audio CD as source items. The drive list holds the optical drives of the drive
// table; the page chooses one, ReadDisc lists its disc's tracks, and every marked track becomes an
// audio-only task whose graph starts with the CD track source (CLSID_CDAudioSource) reading the
// track named by the task's locator: the drive's letter and colon, then the track's zero-based
// position ("E:3"). The drive is held (tray locked) only inside ReadDisc and GetSelectedDuration.
//
// When the disc carries CD-Text, a track's text and its task's name are "Artist - Title".

#include "devices/CAudioCDDrive.h"
#include "devices/CSourceDevice.h"

#include <QStringList>

namespace vidlume {

constexpr Guid DEVICE_AudioCDSource = MakeGuid("F455A046-D0D1-4431-82C9-80C9F86ECDE3");

class CAudioCDSrcDev final : public CSourceDevice {
public:
    explicit CAudioCDSrcDev(IDeviceDocument* document);
    ~CAudioCDSrcDev() override;

    // Rebuilds the drive list: "E: (label)", or "E: (no disc)", one per optical drive in letter order.
    void EnumerateDrives();
    const QStringList& GetDriveList() const { return m_driveList; }
    int GetSelectedDriveIndex() const { return m_selectedDrive; }
    void SetSelectedDrive(int index) { m_selectedDrive = index; }
    // The selected drive's letter and colon; empty when the index is outside the list.
    void GetSelectedDrive(QString* drive) const;
    QString GetSelectedDrive() const;
    // Rebuilds the track texts from the disc in the selected drive; false (and no texts) when
    // there is no drive, no disc, or the table of contents cannot be read.
    bool ReadDisc();
    // The same in two steps, for a reading off the window's thread: what is on the disc of a
    // drive ("E:"; any thread, touches no device), and taking it over.
    struct CDiscContents {
        bool read = false;
        QStringList texts;
        QStringList names;
    };
    static CDiscContents ReadDiscContents(const QString& drive);
    void SetDiscContents(const CDiscContents& contents);
    const QStringList& GetTrackTexts() const { return m_trackTexts; }
    // The name a task of the track at the position takes: "Artist - Title" from the last disc
    // read when it had CD-Text (made fit for a file name), otherwise "Audio CD - Track N".
    QString GetTrackName(int position) const;

    HRESULT AddAudioSource(ITranscodeTarget* target, CTranscodeTask* task) override;
    double GetSelectedDuration() override;
    // The page's marked tracks (asking about the selected ones when none is marked); or, from the
    // command line, the given locators.
    bool CreateTasks(QList<CTranscodeTask*>* tasks, CTargetDevice* target, const QStringList* paths) override;
    // The tracks of the disc in the drive ("E:"), or in the selected drive when none is named.
    bool GetCommandLineItems(const QString& drive, const QStringList& arguments, bool describe, QList<CSourceItem>* items, QString* error) override;

    // Replaces the characters a file name cannot hold on the drives a file may go to.
    static QString MakeFileName(const QString& text);

private:
    int m_selectedDrive = 0;
    CAudioCDDrive m_drive;
    QStringList m_trackTexts;
    QStringList m_driveList;
    QStringList m_trackNames; // CD-Text names of the last disc read; empty entries without
};

} // namespace vidlume

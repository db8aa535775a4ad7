#pragma once
// The tracks of an audio CD as source items. The drive list holds the optical drives of the drive
// table; the page chooses one by its letter, ReadDisc lists its disc's tracks, and every marked
// track becomes an audio-only task whose graph starts with the CD track source
// (CLSID_CDAudioSource) reading the track named by the task's locator: the drive's letter and
// colon, then the track's zero-based position ("E:3"). The drive is held (tray locked) only inside
// ReadDisc and GetSelectedDuration.
//
// A track's text and its task's name are "Artist - Title" from the disc's CD-Text, else from the
// music database's release chosen, with the titles the user gave tracks over both (see
// CDiscNames). A data track (of a CD-Extra or mixed-mode disc) is listed as one and never becomes
// a task.

#include "devices/CAudioCDDrive.h"
#include "devices/CMusicBrainzLookup.h"
#include "devices/CSourceDevice.h"
#include "platform/graph/MediaTags.h"

#include <QMap>
#include <QStringList>

#include <atomic>

namespace vidlume {

constexpr Guid DEVICE_AudioCDSource = MakeGuid("F455A046-D0D1-4431-82C9-80C9F86ECDE3");

class CAudioCDSrcDev final : public CSourceDevice {
public:
    // One optical drive: its letter, its entry in the drive box ("E: (label)", "E: (no disc)")
    // and whether its disc holds any music.
    struct CDriveEntry {
        QChar letter;
        QString text;
        bool audio = false;
        friend bool operator==(const CDriveEntry&, const CDriveEntry&) = default;
    };
    // What is on the disc of a drive.
    struct CDiscContents {
        bool read = false;     // the disc holds at least one audio track
        QString drive;         // "E:", the drive it was read from
        QString identity;      // the same for the same disc, whatever else changed
        QStringList texts;
        QStringList names;     // "Artist - Title" made fit for a file; empty entries for a track without a title
        QList<bool> audio;     // per track: sound, or data
        QList<CMediaTags> tags; // per track: what its file is tagged with (album, track number...)
        QString discId;        // the music database's identifier of the disc, from its table of contents
        QString key;           // what the user's choices for the disc are kept under (CDiscNames)
        QString album, artist; // the disc's names, from CD-Text or the release chosen
        QStringList cdTitles, cdArtists; // per track, the disc's CD-Text; empty entries without
        QString cdAlbum, cdArtist;
        QList<CMusicBrainzLookup::CRelease> releases; // what the music database offers for the disc
        int release = -1;      // the one whose names are taken
        QMap<int, QString> edited; // titles the user gave tracks, by position; over all the others
        // Whether the disc named its tracks itself (CD-Text): then nothing is looked up.
        bool HasCdText() const;
        // The title a track has without the user's: the release's, else its CD-Text; empty when none.
        QString OwnTitle(int position) const;
        QString problem;       // when nothing is listed: why, for the page to say
    };

    // Starts with no drive listed and none chosen: finding what the drives hold opens each of
    // them, which is for a worker (the page) or the command line to do.
    explicit CAudioCDSrcDev(IDeviceDocument* document);
    ~CAudioCDSrcDev() override;

    // The optical drives now, in letter order, each opened to read its label or, for a disc without
    // one, its CD-Text album title or "Audio CD". Any thread; touches no device.
    static QList<CDriveEntry> ReadDrives();
    // The drive to show of these: the wanted one while it is there, else the first that holds an
    // audio CD, else the first; none when there is no drive.
    static QChar ChooseDrive(const QList<CDriveEntry>& drives, QChar wanted);
    void SetDrives(const QList<CDriveEntry>& drives) { m_drives = drives; }
    // ReadDrives, taken over, on this thread.
    void EnumerateDrives();
    const QList<CDriveEntry>& GetDrives() const { return m_drives; }
    QStringList GetDriveList() const;
    // The drive is chosen by its letter: a drive coming or going before it changes nothing.
    void SelectDrive(QChar letter) { m_selected = letter.toUpper(); }
    QChar GetSelectedLetter() const { return m_selected; }
    // The selected drive's letter and colon; empty when no listed drive is selected.
    void GetSelectedDrive(QString* drive) const;
    QString GetSelectedDrive() const;
    // Rebuilds the track texts from the disc in the selected drive; false (and no texts) when
    // there is no drive, no disc, no music on it, or the table of contents cannot be read.
    bool ReadDisc();
    // The same in two steps, for a reading off the window's thread: what is on the disc of a
    // drive ("E:"; any thread, touches no device), and taking it over.
    static CDiscContents ReadDiscContents(const QString& drive);
    void SetDiscContents(const CDiscContents& contents) { m_contents = contents; }
    const CDiscContents& GetDiscContents() const { return m_contents; }
    const QStringList& GetTrackTexts() const { return m_contents.texts; }
    // Takes the names of the release at the index of contents->releases into the track texts,
    // file names and tags (the titles the user edited staying over them).
    static void ApplyRelease(CDiscContents* contents, int index);
    // Rebuilds the disc's names, the track texts' first lines, the file names and the tags from
    // what names the tracks, each over the one before: CD-Text, the release chosen, the user's titles.
    static void NameTracks(CDiscContents* contents);
    // Takes over the titles the user gave the disc's tracks before (CDiscNames).
    static void TakeKeptTitles(CDiscContents* contents);
    // Takes over what the music database offers for the disc, and names the tracks after the
    // release the user chose for it before (the first when none was, or the one kept is no longer
    // offered).
    static void TakeReleases(CDiscContents* contents, const QList<CMusicBrainzLookup::CRelease>& releases);
    // The user's choices for the disc read, taken at once and kept for the disc. False, with the
    // reason, when the index names no release (or the position no audio track), or when the choice
    // cannot be kept: then it holds until the disc is read again.
    [[nodiscard]] bool ChooseRelease(int index, QString* error);
    // An empty title (or the track's own) gives the track its own title back.
    [[nodiscard]] bool RenameTrack(int position, const QString& title, QString* error);
    // Looks the disc that was read up (see CMusicBrainzLookup) and waits for the answer, when it
    // has no CD-Text and lookups are on; for the command line. False, with the reason, when the
    // service could not be asked; a disc it does not know is no failure.
    bool LookUpNames(QString* error);
    // The tags a task of the track at the position writes: the disc's names (CD-Text) and the
    // track's number of the disc's tracks; none for a position of no disc read.
    CMediaTags GetTrackTags(int position) const;
    // The name a task of the track at the position takes: "Artist - Title" (or the title alone)
    // from the last disc read, made fit for a file name; "Audio CD - Track N" without a title.
    QString GetTrackName(int position) const;

    HRESULT AddAudioSource(ITranscodeTarget* target, CTranscodeTask* task) override;
    double GetSelectedDuration() override;
    // The page's marked tracks (asking about the selected ones when none is marked); or, from the
    // command line, the given locators. A data track becomes no task: the user is told why.
    bool CreateTasks(QList<CTranscodeTask*>* tasks, CTargetDevice* target, const QStringList* paths) override;
    // The tracks of the disc in the drive ("E:"), or in the selected drive (the first holding an
    // audio CD when none is) when none is named.
    bool GetCommandLineItems(const QString& drive, const QStringList& arguments, bool describe, QList<CSourceItem>* items, QString* error) override;

    // Writes the track of the locator ("E:3") into a new Wave file, through the same CD track
    // source a task reads it with. Blocks until the track is written, it fails, or cancel is set;
    // for a worker thread. On failure no file is left, and *error says why.
    [[nodiscard]] static bool ExtractTrack(const QString& locator, const QString& wavePath, const std::atomic<bool>& cancel, QString* error);

    // Replaces the characters a file name cannot hold on the drives a file may go to, and every
    // control character.
    static QString MakeFileName(const QString& text);

private:
    QChar m_selected;
    CAudioCDDrive m_drive;
    QList<CDriveEntry> m_drives;
    CDiscContents m_contents;
};

} // namespace vidlume

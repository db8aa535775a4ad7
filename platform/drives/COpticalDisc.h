#pragma once
// The disc in an optical drive of the drive table: the drive's device node, or the CD image
// standing in for a drive (a CUE sheet with its BINARY and WAVE files, a cdrdao .toc, a Nero .nrg).
// A real drive and an image answer alike: the table of contents with each track's kind, session
// and CD-Text, and an image's audio sectors. An image has no tray to lock.
//
// Drives, .toc and .nrg images are read with libcdio; a CUE sheet with CCueSheet (libcdio's reader
// finds only a data file named after the sheet). One object is used by one thread at a time.
// libcdio's own chatter is kept to errors.

#include <QChar>
#include <QList>
#include <QString>

#include <cstdint>
#include <memory>
#include <string>

struct _CdIo;

namespace vidlume {

class CCueSheet;

// One track of the table of contents.
struct CDiscTrack {
    int number = 0;  // as the disc numbers it, 1 to 99
    int start = 0;   // sectors from the start of the program area (the first track's two-second offset taken off)
    int length = 0;  // sectors up to the next track, or the lead-out; see MeasureTracks
    bool audio = true;
    int session = 1;
    QString title, performer; // CD-Text; empty without

    friend bool operator==(const CDiscTrack&, const CDiscTrack&) = default;
};

class COpticalDisc {
public:
    // Sectors between the last track of a session and the first track of the next: the session's
    // lead-out (6750), the next one's lead-in (4500) and its first track's pre-gap (150).
    static constexpr int kSessionGap = 11400;

    ~COpticalDisc();
    COpticalDisc(const COpticalDisc&) = delete;
    COpticalDisc& operator=(const COpticalDisc&) = delete;

    // The disc of the optical drive with the letter; null, with the reason, when the letter is
    // no optical drive or its medium cannot be opened. A drive without a disc opens; it then has
    // no tracks.
    static std::unique_ptr<COpticalDisc> OpenDrive(QChar letter, QString* error = nullptr);
    // The same for a device node or image path.
    static std::unique_ptr<COpticalDisc> OpenPath(const QString& deviceOrImage, QString* error = nullptr);

    // The table of contents read at opening, in disc order; empty when there is no disc or the
    // table cannot be read (TocError says why).
    const QList<CDiscTrack>& Tracks() const { return m_tracks; }
    const QString& TocError() const { return m_tocError; }
    // The disc's own CD-Text.
    const QString& Title() const { return m_title; }
    const QString& Performer() const { return m_performer; }

    // libcdio's handle of a drive or a .toc or .nrg image; null for a CUE sheet.
    _CdIo* Handle() const { return m_cdio; }
    bool IsImage() const { return m_image; }
    const QString& Path() const { return m_path; }

    // Of an image only: count audio sectors from the sector (as Tracks() counts) into out, 2352
    // bytes each, little-endian as the image holds them. False, with the reason, when they cannot
    // be read (or lie between two sessions, where no image has any).
    [[nodiscard]] bool ReadImageSectors(int sector, int count, uint8_t* out, std::string* detail);

    // Keeps the tray shut (or lets it open again) with the MMC command, or where the user may not
    // send it, through the kernel's CD-ROM driver. An image has no tray: always true.
    bool LockTray(bool lock);

    // Each track's length from the starts: up to the next track's start, or to the lead-out after
    // the last. The last track of a session ends where its session's lead-out begins, kSessionGap
    // sectors before the next session's first track (a CD-Extra's music would otherwise end in two
    // and a half minutes of lead-out and lead-in). False when the starts do not ascend.
    [[nodiscard]] static bool MeasureTracks(QList<CDiscTrack>* tracks, int leadOut);

private:
    COpticalDisc(_CdIo* cdio, bool image, QString path);
    void ReadCdioToc();
    void ReadSheetToc();

    _CdIo* m_cdio;
    std::unique_ptr<CCueSheet> m_sheet;
    bool m_image;
    QString m_path;
    QList<CDiscTrack> m_tracks;
    QString m_tocError;
    QString m_title, m_performer;
    bool m_locked = false;
    int m_lockDevice = -1; // the kernel's lock lasts as long as this descriptor
};

} // namespace vidlume

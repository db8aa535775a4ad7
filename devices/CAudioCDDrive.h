#pragma once
// Access to the disc in one CD drive: the tray lock and the table of contents, read with libcdio
// from a real drive or from a CD image standing in for one (see COpticalDisc). Used by one thread
// at a time, for one open-read-close sequence at a time (the page reads a disc on a worker).

#include <QChar>
#include <QString>

#include <memory>

namespace vidlume {

class COpticalDisc;
struct CDiscTrack;

class CAudioCDDrive {
public:
    CAudioCDDrive();
    ~CAudioCDDrive();

    // Closes what was open, opens the drive, locks its tray and reads the table of contents into
    // the track table. True when at least one track was found; then the drive stays open and the
    // tray locked until CloseDrive. On failure nothing stays open or locked.
    bool OpenDrive(QChar letter);
    // Unlocks the tray, empties the track table and the texts, closes the drive.
    void CloseDrive();

    // -1 while closed.
    int GetTrackCount() const;
    // Frames (sectors of 1/75 s) of the track at the position in the table, from the start of the
    // program area; 0 for a position outside it. The last track of a session ends at its session's
    // lead-out.
    int GetTrackLength(int position) const;
    int GetTrackStart(int position) const;
    // The disc's CD-Text for the track (its performer, or else the disc's); empty when the disc
    // carries none.
    QString GetTrackTitle(int position) const;
    QString GetTrackArtist(int position) const;
    // Whether the track holds sound (not the data of a CD-Extra or mixed-mode disc).
    bool IsAudioTrack(int position) const;
    // The disc's CD-Text album title and performer; empty without.
    QString GetDiscTitle() const;
    QString GetDiscArtist() const;
    // Why the last OpenDrive failed; empty after one that succeeded.
    const QString& GetError() const { return m_error; }
    // Whether the drive is open and its tray held shut.
    bool IsOpen() const { return bool(m_disc); }

private:
    const CDiscTrack* Track(int position) const;

    std::unique_ptr<COpticalDisc> m_disc;
    QString m_error;
};

} // namespace vidlume

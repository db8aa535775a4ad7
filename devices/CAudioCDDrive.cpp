/*
 * Keeps one COpticalDisc open, with its tray locked, between OpenDrive and CloseDrive, and answers
 * track and CD-Text queries from its table of contents. Each per-track query goes through Track,
 * which yields null for a closed drive or a position outside the table. Such queries then return
 * 0, empty text or false rather than reading out of range. m_error records why the last open
 * failed.
 */
#include "CAudioCDDrive.h"

#include "platform/drives/COpticalDisc.h"

namespace vidlume {

CAudioCDDrive::CAudioCDDrive() = default;

CAudioCDDrive::~CAudioCDDrive()
{
    // Unlocks the tray if the drive was still open.
    CloseDrive();
}

bool CAudioCDDrive::OpenDrive(QChar letter)
{
    // Reopening first unlocks and drops any disc held before.
    CloseDrive();
    // On failure COpticalDisc writes its reason into m_error.
    std::unique_ptr<COpticalDisc> disc = COpticalDisc::OpenDrive(letter, &m_error);
    if (!disc)
        return false;
    // A disc with no readable track is refused with the reason from TocError; the disc object is
    // dropped on return, never having been locked.
    if (disc->Tracks().isEmpty()) {
        m_error = disc->TocError();
        return false;
    }
    if (!disc->LockTray(true)) {
        m_error = QStringLiteral("the drive's tray cannot be locked");
        return false;
    }
    // Only a disc with tracks and a locked tray is kept.
    m_disc = std::move(disc);
    m_error.clear();
    return true;
}

void CAudioCDDrive::CloseDrive()
{
    // The unlock must come before reset, as no object remains to unlock through afterwards.
    if (m_disc)
        m_disc->LockTray(false);
    m_disc.reset();
}

const CDiscTrack* CAudioCDDrive::Track(int position) const
{
    return m_disc && position >= 0 && position < m_disc->Tracks().size() ? &m_disc->Tracks()[position] : nullptr;
}

int CAudioCDDrive::GetTrackCount() const
{
    // While open the count is at least 1, since OpenDrive refuses an empty table.
    return m_disc ? int(m_disc->Tracks().size()) : -1;
}

int CAudioCDDrive::GetTrackLength(int position) const
{
    return Track(position) ? Track(position)->length : 0;
}

int CAudioCDDrive::GetTrackStart(int position) const
{
    return Track(position) ? Track(position)->start : 0;
}

bool CAudioCDDrive::IsAudioTrack(int position) const
{
    return Track(position) && Track(position)->audio;
}

QString CAudioCDDrive::GetTrackTitle(int position) const
{
    return Track(position) ? Track(position)->title : QString();
}

QString CAudioCDDrive::GetTrackArtist(int position) const
{
    if (!Track(position))
        return {};
    // A track without its own performer falls back to the disc's.
    return Track(position)->performer.isEmpty() ? m_disc->Performer() : Track(position)->performer;
}

QString CAudioCDDrive::GetDiscTitle() const
{
    return m_disc ? m_disc->Title() : QString();
}

QString CAudioCDDrive::GetDiscArtist() const
{
    return m_disc ? m_disc->Performer() : QString();
}

} // namespace vidlume

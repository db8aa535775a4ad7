#include "CAudioCDDrive.h"

#include "platform/drives/COpticalDisc.h"

#include <cdio/cdio.h>
#include <cdio/cdtext.h>
#include <cdio/util.h>

namespace vidlume {

namespace {

    // The first track starts two seconds into the disc's addresses.
    constexpr int kLeadInFrames = 150;

    bool FrameAddress(CdIo_t* cdio, track_t track, int* address)
    {
        msf_t msf;
        if (!cdio_get_track_msf(cdio, track, &msf))
            return false;
        const int minutes = cdio_from_bcd8(msf.m), seconds = cdio_from_bcd8(msf.s), frames = cdio_from_bcd8(msf.f);
        *address = (minutes * 60 + seconds) * 75 + frames - kLeadInFrames;
        return true;
    }

    QString CdText(const cdtext_t* text, cdtext_field_t field, track_t track)
    {
        const char* value = text ? cdtext_get_const(text, field, track) : nullptr;
        return value ? QString::fromUtf8(value).trimmed() : QString();
    }

} // namespace

CAudioCDDrive::CAudioCDDrive() = default;

CAudioCDDrive::~CAudioCDDrive()
{
    CloseDrive();
}

bool CAudioCDDrive::OpenDrive(QChar letter)
{
    CloseDrive();
    std::unique_ptr<COpticalDisc> disc = COpticalDisc::OpenDrive(letter);
    if (!disc || !disc->LockTray(true))
        return false;
    // From here on, the disc's destructor unlocks the tray on every way out.
    CdIo_t* cdio = disc->Handle();
    const track_t first = cdio_get_first_track_num(cdio);
    const track_t count = cdio_get_num_tracks(cdio);
    if (first == CDIO_INVALID_TRACK || count == CDIO_INVALID_TRACK || count == 0)
        return false;
    const cdtext_t* text = cdio_get_cdtext(cdio);
    const QString discArtist = CdText(text, CDTEXT_FIELD_PERFORMER, 0);
    std::vector<CTrackExtent> tracks;
    std::vector<QString> titles, artists;
    for (int k = 0; k < count; ++k) {
        // Entry k + 1 of the table is the next track, or the lead-out after the last one.
        const track_t track = track_t(first + k);
        const track_t next = k + 1 == count ? track_t(CDIO_CDROM_LEADOUT_TRACK) : track_t(track + 1);
        int start = 0, end = 0;
        if (!FrameAddress(cdio, track, &start) || !FrameAddress(cdio, next, &end) || end < start)
            return false;
        tracks.push_back({ start, end - start });
        titles.push_back(CdText(text, CDTEXT_FIELD_TITLE, track));
        const QString artist = CdText(text, CDTEXT_FIELD_PERFORMER, track);
        artists.push_back(artist.isEmpty() ? discArtist : artist);
    }
    m_tracks = std::move(tracks);
    m_titles = std::move(titles);
    m_artists = std::move(artists);
    m_disc = std::move(disc);
    return true;
}

void CAudioCDDrive::CloseDrive()
{
    if (m_disc)
        m_disc->LockTray(false);
    m_tracks.clear();
    m_titles.clear();
    m_artists.clear();
    m_disc.reset();
}

int CAudioCDDrive::GetTrackCount() const
{
    return m_disc ? int(m_tracks.size()) : -1;
}

int CAudioCDDrive::GetTrackLength(int position) const
{
    return position >= 0 && position < int(m_tracks.size()) ? m_tracks[size_t(position)].length : 0;
}

int CAudioCDDrive::GetTrackStart(int position) const
{
    return position >= 0 && position < int(m_tracks.size()) ? m_tracks[size_t(position)].start : 0;
}

QString CAudioCDDrive::GetTrackTitle(int position) const
{
    return position >= 0 && position < int(m_titles.size()) ? m_titles[size_t(position)] : QString();
}

QString CAudioCDDrive::GetTrackArtist(int position) const
{
    return position >= 0 && position < int(m_artists.size()) ? m_artists[size_t(position)] : QString();
}

} // namespace vidlume

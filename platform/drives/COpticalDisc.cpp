#include "COpticalDisc.h"

#include "CCueSheet.h"
#include "CDriveTable.h"

#include <QFile>
#include <QFileInfo>

#include <cdio/cdio.h>
#include <cdio/cdtext.h>
#include <cdio/logging.h>
#include <cdio/mmc_ll_cmds.h>

#include <fcntl.h>
#include <linux/cdrom.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <mutex>

namespace vidlume {

namespace {

    void IgnoreLibcdioMessage(cdio_log_level_t, const char*) { }

    void QuietLibcdio()
    {
        // libcdio's own handler ends the process on an error message, which a broken .cue sheet
        // gives; its warnings about an image's odd pre-gap or size are no business of the user's
        // either. Every failure is seen in the results of the calls.
        static std::once_flag once;
        std::call_once(once, [] { cdio_log_set_handler(&IgnoreLibcdioMessage); });
    }

} // namespace

COpticalDisc::COpticalDisc(CdIo_t* cdio, bool image, QString path) : m_cdio(cdio), m_image(image), m_path(std::move(path)) { }

bool COpticalDisc::MeasureTracks(QList<CDiscTrack>* tracks, int leadOut)
{
    for (int k = 0; k < tracks->size(); ++k) {
        CDiscTrack& track = (*tracks)[k];
        const bool last = k + 1 == tracks->size();
        int end = last ? leadOut : (*tracks)[k + 1].start;
        if (!last && (*tracks)[k + 1].session != track.session)
            end -= kSessionGap;
        if (end <= track.start)
            return false;
        track.length = end - track.start;
    }
    return true;
}

COpticalDisc::~COpticalDisc()
{
    if (m_locked)
        LockTray(false);
    if (m_lockDevice >= 0)
        ::close(m_lockDevice);
    if (m_cdio)
        cdio_destroy(m_cdio);
}

std::unique_ptr<COpticalDisc> COpticalDisc::OpenDrive(QChar letter, QString* error)
{
    const std::optional<Drive> drive = CDriveTable::FindByLetter(letter.toUpper());
    if (!drive || drive->type != DriveType::Optical || drive->device.isEmpty()) {
        if (error)
            *error = QStringLiteral("%1: is no optical drive").arg(letter);
        return nullptr;
    }
    return OpenPath(drive->device, error);
}

namespace {
    // libcdio's cdrdao parser trusts what it reads: a byte 0 cuts a line short, and a track whose
    // mode is lost that way makes it divide by a sector size of 0, which ends the process. A sheet
    // is text, and every TRACK names a mode it knows, or the sheet is not handed over at all.
    bool IsPlainSheet(const QString& path)
    {
        QFile file(path);
        constexpr qint64 kLargestSheet = 1 << 20;
        if (!file.open(QIODevice::ReadOnly) || file.size() > kLargestSheet)
            return false;
        const QByteArray text = file.readAll();
        for (const char c : text)
            if (c == '\0' || (static_cast<unsigned char>(c) < 0x20 && c != '\n' && c != '\r' && c != '\t'))
                return false;
        static const QByteArrayList kModes { "AUDIO", "MODE0", "MODE1", "MODE1_RAW", "MODE2", "MODE2_FORM1", "MODE2_FORM2", "MODE2_FORM_MIX", "MODE2_RAW" };
        for (const QByteArray& line : text.split('\n')) {
            const QList<QByteArray> words = line.simplified().split(' ');
            if (words.value(0) == "TRACK" && !kModes.contains(words.value(1)))
                return false;
        }
        return true;
    }
} // namespace

std::unique_ptr<COpticalDisc> COpticalDisc::OpenPath(const QString& path, QString* error)
{
    QuietLibcdio();
    const QByteArray name = QFile::encodeName(path);
    const QString suffix = QFileInfo(path).suffix().toLower();
    auto fail = [&](const QString& why) {
        if (error)
            *error = why;
        return nullptr;
    };
    if (suffix == QLatin1String("cue") && QFileInfo(path).isFile()) {
        QString why;
        std::unique_ptr<CCueSheet> sheet = CCueSheet::Read(path, &why);
        if (!sheet)
            return fail(why);
        std::unique_ptr<COpticalDisc> disc(new COpticalDisc(nullptr, true, path));
        disc->m_sheet = std::move(sheet);
        disc->ReadSheetToc();
        return disc;
    }
    CdIo_t* cdio = nullptr;
    bool image = true;
    if (!QFileInfo(path).isFile()) {
        image = false;
        if (QFileInfo::exists(path) && !QFileInfo(path).isDir())
            cdio = cdio_open(name.constData(), DRIVER_DEVICE);
    } else if (suffix == QLatin1String("toc")) {
        if (IsPlainSheet(path))
            cdio = cdio_open(name.constData(), DRIVER_CDRDAO);
    } else if (suffix == QLatin1String("nrg")) {
        cdio = cdio_open(name.constData(), DRIVER_NRG);
    }
    if (!cdio)
        return fail(QStringLiteral("%1 cannot be opened as a CD").arg(path));
    std::unique_ptr<COpticalDisc> disc(new COpticalDisc(cdio, image, path));
    disc->ReadCdioToc();
    return disc;
}

namespace {
    QString CdText(const cdtext_t* text, cdtext_field_t field, track_t track)
    {
        // libcdio hands CD-Text over as UTF-8, whatever character set the disc used.
        const char* value = text ? cdtext_get_const(text, field, track) : nullptr;
        return value ? QString::fromUtf8(value).trimmed() : QString();
    }
} // namespace

void COpticalDisc::ReadCdioToc()
{
    const track_t first = cdio_get_first_track_num(m_cdio);
    const track_t count = cdio_get_num_tracks(m_cdio);
    if (first == CDIO_INVALID_TRACK || count == CDIO_INVALID_TRACK || count == 0) {
        m_tocError = m_image ? QStringLiteral("%1 holds no track").arg(QFileInfo(m_path).fileName())
                             : QStringLiteral("there is no disc in the drive, or its table of contents cannot be read");
        return;
    }
    // Where a disc's last session starts; on a disc of one session, its first track.
    lsn_t lastSession = 0;
    if (cdio_get_last_session(m_cdio, &lastSession) != DRIVER_OP_SUCCESS)
        lastSession = 0;
    const cdtext_t* text = cdio_get_cdtext(m_cdio);
    QList<CDiscTrack> tracks;
    for (int k = 0; k < count; ++k) {
        const track_t number = track_t(first + k);
        CDiscTrack track;
        track.number = number;
        track.start = cdio_get_track_lsn(m_cdio, number);
        track.audio = cdio_get_track_format(m_cdio, number) == TRACK_FORMAT_AUDIO;
        track.session = lastSession > 0 && track.start >= lastSession ? 2 : 1;
        track.title = CdText(text, CDTEXT_FIELD_TITLE, number);
        track.performer = CdText(text, CDTEXT_FIELD_PERFORMER, number);
        if (track.start == CDIO_INVALID_LSN) {
            m_tocError = QStringLiteral("the table of contents cannot be read");
            return;
        }
        tracks << track;
    }
    const lsn_t leadOut = cdio_get_track_lsn(m_cdio, CDIO_CDROM_LEADOUT_TRACK);
    if (leadOut == CDIO_INVALID_LSN || !MeasureTracks(&tracks, leadOut)) {
        m_tocError = QStringLiteral("the table of contents cannot be read");
        return;
    }
    m_tracks = std::move(tracks);
    m_title = CdText(text, CDTEXT_FIELD_TITLE, 0);
    m_performer = CdText(text, CDTEXT_FIELD_PERFORMER, 0);
}

void COpticalDisc::ReadSheetToc()
{
    // A sheet's sessions follow each other in its files; on the disc each one starts a session
    // gap after the last, and so do its tracks here.
    QList<CDiscTrack> tracks;
    int shift = 0;
    for (const CCueSheet::Track& entry : m_sheet->Tracks()) {
        if (!tracks.isEmpty() && entry.session != tracks.back().session)
            shift += kSessionGap;
        CDiscTrack track;
        track.number = entry.number;
        track.start = int(entry.rawStart) + shift;
        track.audio = entry.audio;
        track.session = entry.session;
        track.title = entry.title;
        track.performer = entry.performer;
        tracks << track;
    }
    if (!MeasureTracks(&tracks, int(m_sheet->RawSectors()) + shift)) {
        m_tocError = QStringLiteral("%1 holds tracks of no length").arg(QFileInfo(m_path).fileName());
        return;
    }
    m_tracks = std::move(tracks);
    m_title = m_sheet->Title();
    m_performer = m_sheet->Performer();
}

bool COpticalDisc::ReadImageSectors(int sector, int count, uint8_t* out, std::string* detail)
{
    if (!m_image) {
        *detail = "a drive is read through its sector reader";
        return false;
    }
    if (m_cdio) {
        if (cdio_read_audio_sectors(m_cdio, out, sector, unsigned(count)) != DRIVER_OP_SUCCESS) {
            *detail = "the image cannot be read at sector " + std::to_string(sector);
            return false;
        }
        return true;
    }
    // The sheet's files hold the sessions end to end, without the gaps between them.
    for (int i = 0; i < count;) {
        const int at = sector + i;
        int shift = 0, end = -1;
        for (int k = 0; k < m_tracks.size(); ++k) {
            if (k > 0 && m_tracks[k].session != m_tracks[k - 1].session)
                shift += kSessionGap;
            const int trackEnd = m_tracks[k].start + m_tracks[k].length;
            if (at >= m_tracks[k].start && at < trackEnd) {
                end = trackEnd;
                break;
            }
        }
        if (end < 0) {
            *detail = "the image has no sector " + std::to_string(at);
            return false;
        }
        const int run = std::min(count - i, end - at);
        if (!m_sheet->ReadSectors(int64_t(at) - shift, run, out + size_t(i) * 2352, detail))
            return false;
        i += run;
    }
    return true;
}

bool COpticalDisc::LockTray(bool lock)
{
    if (m_image || !m_cdio)
        return true;
    if (mmc_prevent_allow_medium_removal(m_cdio, false, lock, 0) == DRIVER_OP_SUCCESS) {
        m_locked = lock;
        return true;
    }
    // The MMC command needs raw access that a user's read-only opening lacks; the kernel's own
    // CD-ROM driver locks the door for any opener, for as long as its descriptor stays open.
    if (m_lockDevice < 0)
        m_lockDevice = ::open(QFile::encodeName(m_path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (m_lockDevice < 0 || ::ioctl(m_lockDevice, CDROM_LOCKDOOR, lock ? 1 : 0) != 0)
        return false;
    m_locked = lock;
    return true;
}

} // namespace vidlume

#include "COpticalDisc.h"

#include "CDriveTable.h"

#include <QFile>
#include <QFileInfo>

#include <cdio/cdio.h>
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

COpticalDisc::~COpticalDisc()
{
    if (m_locked)
        LockTray(false);
    if (m_lockDevice >= 0)
        ::close(m_lockDevice);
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
    // libcdio's sheet parsers trust what they read: a byte 0 cuts a line short, and a track whose
    // mode is lost that way makes the cdrdao parser divide by a sector size of 0, which ends the
    // process. A sheet is text, and in a .toc every TRACK names a mode it knows, or the sheet is
    // not handed over at all.
    bool IsPlainSheet(const QString& path, bool toc)
    {
        QFile file(path);
        constexpr qint64 kLargestSheet = 1 << 20;
        if (!file.open(QIODevice::ReadOnly) || file.size() > kLargestSheet)
            return false;
        const QByteArray text = file.readAll();
        for (const char c : text)
            if (c == '\0' || (static_cast<unsigned char>(c) < 0x20 && c != '\n' && c != '\r' && c != '\t'))
                return false;
        if (!toc)
            return true;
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
    CdIo_t* cdio = nullptr;
    bool image = true;
    if (!QFileInfo(path).isFile()) {
        image = false;
        if (QFileInfo::exists(path) && !QFileInfo(path).isDir())
            cdio = cdio_open(name.constData(), DRIVER_DEVICE);
    } else if (suffix == QLatin1String("cue")) {
        if (IsPlainSheet(path, false))
            cdio = cdio_open_cue(name.constData());
    } else if (suffix == QLatin1String("toc")) {
        if (IsPlainSheet(path, true))
            cdio = cdio_open(name.constData(), DRIVER_CDRDAO);
    } else if (suffix == QLatin1String("nrg")) {
        cdio = cdio_open(name.constData(), DRIVER_NRG);
    }
    if (!cdio) {
        if (error)
            *error = QStringLiteral("%1 cannot be opened as a CD").arg(path);
        return nullptr;
    }
    return std::unique_ptr<COpticalDisc>(new COpticalDisc(cdio, image, path));
}

bool COpticalDisc::LockTray(bool lock)
{
    if (m_image)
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

#include "COpticalDisc.h"

#include "CDriveTable.h"

#include <QFile>
#include <QFileInfo>

#include <cdio/cdio.h>
#include <cdio/logging.h>
#include <cdio/mmc_ll_cmds.h>

#include <mutex>

namespace vidlume {

namespace {

    void QuietLibcdio()
    {
        // Warnings about an image's odd pre-gap or size are no business of the user's.
        static std::once_flag once;
        std::call_once(once, [] { cdio_loglevel_default = CDIO_LOG_ERROR; });
    }

} // namespace

COpticalDisc::COpticalDisc(CdIo_t* cdio, bool image, QString path) : m_cdio(cdio), m_image(image), m_path(std::move(path)) { }

COpticalDisc::~COpticalDisc()
{
    if (m_locked)
        LockTray(false);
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
        cdio = cdio_open_cue(name.constData());
    } else if (suffix == QLatin1String("toc")) {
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
    const driver_return_code_t rc = mmc_prevent_allow_medium_removal(m_cdio, false, lock, 0);
    if (rc != DRIVER_OP_SUCCESS)
        return false;
    m_locked = lock;
    return true;
}

} // namespace vidlume

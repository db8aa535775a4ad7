#include "COutputFile.h"

#include "platform/files/CPartialFiles.h"
#include "platform/files/FileNames.h"

#include <QFile>

#include <cerrno>
#include <climits>
#include <cstdio>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vidlume {

namespace {
    constexpr int kMaxNumber = 9999; // "(n)" tried before giving up on a folder
    const QString kWriteMark = QStringLiteral(".partial");

    QString FinalName(const QString& title, int number, const QString& extension)
    {
        return number < 2 ? QStringLiteral("%1.%2").arg(title, extension) : QStringLiteral("%1 (%2).%3").arg(title).arg(number).arg(extension);
    }

    // "title (2).mp4" is written as ".title (2).partial.mp4": hidden, and with the extension the
    // writers may go by.
    QString WriteName(const QString& title, int number, const QString& extension)
    {
        const QString base = number < 2 ? title : QStringLiteral("%1 (%2)").arg(title).arg(number);
        return QStringLiteral(".%1%2.%3").arg(base, kWriteMark, extension);
    }

    // The title cut, on a character boundary, to at most `bytes` bytes of the file system's encoding.
    QString Shortened(const QString& title, qsizetype bytes)
    {
        QString cut = title;
        while (!cut.isEmpty() && EncodeFileName(cut).size() > bytes) {
            cut.chop(1);
            if (!cut.isEmpty() && cut.back().isHighSurrogate())
                cut.chop(1);
        }
        return cut.trimmed().isEmpty() ? QStringLiteral("_") : cut;
    }

    bool IsFree(const QString& path)
    {
        struct stat info;
        return ::lstat(EncodeFileName(path).constData(), &info) != 0 && errno == ENOENT;
    }
} // namespace

COutputFile::~COutputFile()
{
    if (!m_committed)
        Discard();
}

bool COutputFile::SameFile(const QString& path, const Identity& identity)
{
    struct stat info;
    return identity.known && ::lstat(EncodeFileName(path).constData(), &info) == 0 && info.st_dev == identity.device
        && info.st_ino == identity.inode;
}

HRESULT COutputFile::CreateExclusive(const QString& path, Identity* identity)
{
    int fd;
    do
        fd = ::open(EncodeFileName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return errno == EEXIST ? S_FALSE : HResultFromErrno(errno);
    struct stat info;
    const bool known = ::fstat(fd, &info) == 0;
    ::close(fd);
    *identity = { known ? info.st_dev : 0, known ? info.st_ino : 0, known };
    return S_OK;
}

HRESULT COutputFile::Reserve(const QString& folder, const QString& title, const QString& extension)
{
    Discard();
    const QByteArray folderBytes = EncodeFileName(folder);
    long nameMax = ::pathconf(folderBytes.constData(), _PC_NAME_MAX);
    if (nameMax <= 0)
        nameMax = NAME_MAX;
    // Room for the longest name made from the title: the temporary of " (9999)".
    const qsizetype overhead = EncodeFileName(WriteName(QString(), kMaxNumber, extension)).size();
    const QString fitting = Shortened(title, nameMax - overhead);
    for (int number = 1; number <= kMaxNumber; ++number) {
        const QString path = folder + QLatin1Char('/') + FinalName(fitting, number, extension);
        const QString writePath = folder + QLatin1Char('/') + WriteName(fitting, number, extension);
        // A stray temporary of this name (someone else's) makes the number taken as well.
        if (!IsFree(writePath))
            continue;
        Identity reservation;
        HRESULT hr = CreateExclusive(path, &reservation);
        if (hr == S_FALSE)
            continue;
        if (FAILED(hr))
            return hr;
        m_folder = folder;
        m_title = fitting;
        m_extension = extension;
        m_path = path;
        m_writePath = writePath;
        m_reservation = reservation;
        m_written = {};
        m_committed = false;
        m_reservationSlot = CPartialFiles::Register(path, reservation.device, reservation.inode, true);
        return S_OK;
    }
    return E_FAIL;
}

bool COutputFile::IsOurReservation() const
{
    struct stat info;
    return SameFile(m_path, m_reservation) && ::lstat(EncodeFileName(m_path).constData(), &info) == 0 && info.st_size == 0;
}

void COutputFile::NoteWriteFileCreated()
{
    struct stat info;
    if (m_writePath.isEmpty() || m_written.known || ::lstat(EncodeFileName(m_writePath).constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return;
    m_written = { info.st_dev, info.st_ino, true };
    m_writtenSlot = CPartialFiles::Register(m_writePath, info.st_dev, info.st_ino, false);
}

HRESULT COutputFile::Commit()
{
    NoteWriteFileCreated();
    if (!m_written.known || !SameFile(m_writePath, m_written))
        return E_FAIL;
    const QByteArray from = EncodeFileName(m_writePath);
    // On the medium before it takes its final name, and the name after: a stick pulled out at
    // "done" holds the whole file under it, not a truncated one.
    if (!SyncToDisk(from.toStdString()))
        return HResultFromErrno(errno);
    if (IsOurReservation()) {
        if (::rename(from.constData(), EncodeFileName(m_path).constData()) != 0)
            return HResultFromErrno(errno);
    } else {
        // Our reservation is gone or replaced: never over someone else's file.
        bool moved = false;
        for (int number = 2; number <= kMaxNumber && !moved; ++number) {
            const QString path = m_folder + QLatin1Char('/') + FinalName(m_title, number, m_extension);
            if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, EncodeFileName(path).constData(), RENAME_NOREPLACE) == 0) {
                m_path = path;
                moved = true;
            } else if (errno != EEXIST) {
                return HResultFromErrno(errno);
            }
        }
        if (!moved)
            return E_FAIL;
    }
    if (!SyncToDisk(EncodeFileName(m_folder).toStdString()))
        return HResultFromErrno(errno);
    m_committed = true;
    Forget();
    return S_OK;
}

void COutputFile::Discard()
{
    if (m_committed)
        return;
    if (SameFile(m_writePath, m_written))
        ::unlink(EncodeFileName(m_writePath).constData());
    // Only the empty reservation: a file the user saved over it stays.
    if (IsOurReservation())
        ::unlink(EncodeFileName(m_path).constData());
    Forget();
    m_path.clear();
    m_writePath.clear();
}

void COutputFile::Forget()
{
    CPartialFiles::Unregister(m_reservationSlot);
    CPartialFiles::Unregister(m_writtenSlot);
    m_reservationSlot = m_writtenSlot = -1;
    m_reservation = {};
    m_written = {};
}

} // namespace vidlume

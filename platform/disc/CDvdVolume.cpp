/*
 * Reads a video DVD through libdvdread, whether it sits in a folder, an image or a device. Open
 * finds the root before the last VIDEO_TS, checks what it is, and opens one dvd_reader_t that
 * every later call shares under m_lock. VOB files are opened on first use and kept in the Reader,
 * keyed by title set and menu. Every sector read goes through ReadFrom, which checks the range,
 * loops over DVDReadBlocks and rejects any pack that IsScrambledPack flags. Information files are
 * read whole: straight from disk for a folder, through libdvdread otherwise.
 */
#include "CDvdVolume.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <dvdread/dvd_reader.h>

#include <cstdarg>
#include <map>

#include <sys/stat.h>

namespace vidlume {

namespace {

    // Title sets carry two-digit numbers, VTS_01 to VTS_99. Number 0 is how these calls reach
    // VIDEO_TS.IFO, .BUP and .VOB themselves.
    constexpr int kMaxTitleSets = 99;
    constexpr qint64 kMaxInfoFileSize = 64 * 1024 * 1024; // far more than any real IFO file

    // libdvdread reports through this instead of printing to standard error; what it says is
    // of no use to the user, who gets our own message.
    void QuietLog(void*, dvd_logger_level_t, const char*, va_list) { }
    const dvd_logger_cb kQuietLogger { &QuietLog };

    // Deleters that let unique_ptr close reader and file handles through libdvdread.
    struct ReaderCloser {
        void operator()(dvd_reader_t* dvd) const { DVDClose(dvd); }
    };
    struct FileCloser {
        void operator()(dvd_file_t* file) const { DVDCloseFile(file); }
    };

    // Returns uint32_t so that adding 6 to a length near 65535 cannot wrap.
    uint32_t BigEndian16(const uint8_t* p) { return uint32_t(p[0]) << 8 | p[1]; }

    // A title set's information file (or its backup) read whole through libdvdread.
    bool ReadWholeInfoFile(dvd_reader_t* dvd, int titleSet, dvd_read_domain_t domain, QByteArray* bytes)
    {
        // The size is checked before anything is allocated. A zero-length file gives an empty
        // array and true. *bytes changes only when every byte was read, because a short
        // DVDReadBytes counts as failure.
        dvd_stat_t stat {};
        if (DVDFileStat(dvd, titleSet, domain, &stat) != 0 || stat.size < 0 || stat.size > kMaxInfoFileSize)
            return false;
        std::unique_ptr<dvd_file_t, FileCloser> file(DVDOpenFile(dvd, titleSet, domain));
        if (!file)
            return false;
        QByteArray data(qsizetype(stat.size), '\0');
        if (stat.size > 0 && DVDReadBytes(file.get(), data.data(), size_t(stat.size)) != ssize_t(stat.size))
            return false;
        *bytes = std::move(data);
        return true;
    }

} // namespace

// sectors is DVDFileSize's count of 2048-byte blocks, clamped to 32 bits. It is only set when the
// handle is non-null.
struct CDvdVolume::File {
    std::unique_ptr<dvd_file_t, FileCloser> handle;
    uint32_t sectors = 0;
};

struct CDvdVolume::Reader {
    std::unique_ptr<dvd_reader_t, ReaderCloser> dvd;
    // Opened on first use, by (title set, menu); a null handle remembers that there is none.
    std::map<std::pair<int, bool>, File> files;
};

// The sector must start with an MPEG-2 pack header: 00 00 01 BA, then 01 in the top bits of byte
// 4. The header is 14 bytes plus the stuffing length in the low 3 bits of byte 13, so with no
// stuffing the first packet starts at 14. Only private stream 1 (0xBD) and the audio and video ids
// carry the PES header whose byte 6 begins with bits 10. Bits 0x30 of that byte are the scrambling
// control, and any non-zero value counts as scrambled.
bool IsScrambledPack(const uint8_t* sector)
{
    if (sector[0] != 0 || sector[1] != 0 || sector[2] != 1 || sector[3] != 0xBA || (sector[4] & 0xC0) != 0x40)
        return false;
    uint32_t at = 14 + (sector[13] & 7);
    // A packet is examined only while its bytes 0 to 6 lie inside the sector and it begins with a
    // start code. Anything else ends the walk as unscrambled.
    while (at + 7 <= CDvdVolume::kSectorSize && sector[at] == 0 && sector[at + 1] == 0 && sector[at + 2] == 1) {
        const uint8_t id = sector[at + 3];
        const bool mpeg2Pes = id == 0xBD || (id >= 0xC0 && id <= 0xEF);
        if (mpeg2Pes && (sector[at + 6] & 0xC0) == 0x80 && (sector[at + 6] & 0x30) != 0)
            return true;
        // Steps over the 6-byte packet prefix and its stated length. For example, a padding packet
        // (0xBE) at 14 with length 2020 moves the walk to 2040. At 2040, 2040 + 7 exceeds 2048, so
        // the loop stops.
        at += 6 + BigEndian16(sector + at + 4);
    }
    return false;
}

// Example: "D:/VIDEO_TS/vts_07_?.vob" gives 7, since case is ignored and the '?' is literal.
// "VTS_00_?.VOB" gives 0, and so does a name with a prefix glued to VTS.
int TitleSetOfVobPattern(const QString& pattern)
{
    static const QRegularExpression vob(QStringLiteral("(?:^|[/\\\\])VTS_(\\d\\d)_\\?\\.VOB$"), QRegularExpression::CaseInsensitiveOption);
    const auto match = vob.match(pattern);
    if (!match.hasMatch())
        return 0;
    const int n = match.captured(1).toInt();
    return n >= 1 && n <= kMaxTitleSets ? n : 0;
}

CDvdVolume::CDvdVolume(QString root, bool folder)
    : m_root(std::move(root))
    , m_folder(folder)
    , m_reader(std::make_unique<Reader>())
{
}

CDvdVolume::~CDvdVolume()
{
    std::lock_guard lock(m_lock);
    m_reader->files.clear(); // every file before its reader
    m_reader->dvd.reset();
}

std::unique_ptr<CDvdVolume> CDvdVolume::Open(const QString& videoTsPath, QString* error)
{
    auto fail = [error](const QString& why) {
        if (error)
            *error = why;
        return nullptr;
    };
    // The root is what comes before the last VIDEO_TS in the path.
    QStringList parts = QString(videoTsPath).replace('\\', '/').split('/');
    // The search runs from the end, so "/a/VIDEO_TS/b/VIDEO_TS/VTS_01_?.VOB" takes the later one.
    // Its root is "/a/VIDEO_TS/b".
    int at = int(parts.size()) - 1;
    while (at >= 0 && parts[at].compare(QLatin1String("VIDEO_TS"), Qt::CaseInsensitive) != 0)
        --at;
    if (at < 0)
        return fail(QStringLiteral("\"%1\" is not in the VIDEO_TS folder of a video DVD.").arg(videoTsPath));
    QString root = parts.mid(0, at).join('/');
    // "/VIDEO_TS" splits into "" and "VIDEO_TS", which leaves an empty root. That empty root means
    // the file system root.
    if (root.isEmpty())
        root = QStringLiteral("/");

    struct stat info {};
    if (::stat(QFile::encodeName(root).constData(), &info) != 0)
        return fail(QStringLiteral("\"%1\" cannot be found.").arg(root));
    const bool folder = S_ISDIR(info.st_mode);
    if (folder) {
        // A folder counts only if it lists a VIDEO_TS subfolder, in any case. Image files and
        // block devices are left for libdvdread to judge.
        const QStringList found = QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        if (!found.contains(QStringLiteral("VIDEO_TS"), Qt::CaseInsensitive))
            return fail(QStringLiteral("\"%1\" holds no VIDEO_TS folder: it is not a video DVD.").arg(root));
    } else if (!S_ISREG(info.st_mode) && !S_ISBLK(info.st_mode)) {
        return fail(QStringLiteral("\"%1\" is neither a folder, a disc image nor a drive.").arg(root));
    }

    std::unique_ptr<CDvdVolume> volume(new CDvdVolume(root, folder));
    {
        // Opening sets up libdvdread's process-wide input functions each time.
        static std::mutex opening;
        std::lock_guard lock(opening);
        volume->m_reader->dvd.reset(DVDOpen2(nullptr, &kQuietLogger, QFile::encodeName(root).constData()));
    }
    if (!volume->m_reader->dvd)
        return fail(QStringLiteral("\"%1\" cannot be read as a video DVD.").arg(root));
    // An image or a disc that is not a video DVD opens all the same; its VIDEO_TS.IFO tells.
    if (!folder) {
        // Title set 0 with the info domain is VIDEO_TS.IFO. An image or device lacking it is
        // refused here, not on first read.
        dvd_stat_t stat {};
        if (DVDFileStat(volume->m_reader->dvd.get(), 0, DVD_READ_INFO_FILE, &stat) != 0)
            return fail(QStringLiteral("\"%1\" is not a video DVD.").arg(root));
    }
    return volume;
}

QString CDvdVolume::GetLabel() const
{
    {
        // The buffer holds a 32-character volume identifier plus its terminator. The UDF label
        // wins when it is non-empty. The ISO 9660 label is tried only for images and devices.
        std::lock_guard lock(m_lock);
        char label[33] {};
        if (DVDUDFVolumeInfo(m_reader->dvd.get(), label, sizeof label, nullptr, 0) == 0 && label[0])
            return QString::fromLatin1(label).trimmed();
        if (!m_folder && DVDISOVolumeInfo(m_reader->dvd.get(), label, sizeof label, nullptr, 0) == 0)
            return QString::fromLatin1(label).trimmed();
    }
    // Reached when neither label was found. It runs outside the lock because it does not touch
    // libdvdread. Images and devices without a label get an empty string.
    return m_folder ? QFileInfo(m_root).fileName() : QString();
}

bool CDvdVolume::ReadInfoFile(int titleSet, QByteArray* bytes) const
{
    // Only VTS files are served here, so title set 0 (VIDEO_TS.IFO) is refused.
    if (!bytes || titleSet < 1 || titleSet > kMaxTitleSets)
        return false;
    if (m_folder) {
        // Read as stored, whatever its length; libdvdread would round it down to whole sectors.
        const QString name = QStringLiteral("VTS_%1_0.IFO").arg(titleSet, 2, 10, QChar('0'));
        QDir dir(m_root);
        // Without QDir::CaseSensitive in the filters, names match in any case. The first match is
        // used.
        const QStringList sub = dir.entryList({ QStringLiteral("VIDEO_TS") }, QDir::Dirs);
        if (sub.isEmpty() || !dir.cd(sub.first()))
            return false;
        const QStringList found = dir.entryList({ name }, QDir::Files);
        if (found.isEmpty())
            return false;
        QFile file(dir.filePath(found.first()));
        if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxInfoFileSize)
            return false;
        *bytes = file.readAll();
        return true;
    }
    std::lock_guard lock(m_lock);
    return ReadWholeInfoFile(m_reader->dvd.get(), titleSet, DVD_READ_INFO_FILE, bytes);
}

namespace {
    // Example: (0, 0, "BUP") gives "VIDEO_TS.BUP", and (12, 3, "VOB") gives "VTS_12_3.VOB".
    QString TitleSetFileName(int titleSet, int part, const char* extension)
    {
        return titleSet == 0 ? QStringLiteral("VIDEO_TS.%1").arg(QLatin1String(extension))
                             : QStringLiteral("VTS_%1_%2.%3").arg(titleSet, 2, 10, QChar('0')).arg(part).arg(QLatin1String(extension));
    }
} // namespace

std::vector<CDvdVolume::VideoTsFile> CDvdVolume::ListVideoTsFiles() const
{
    std::vector<VideoTsFile> files;
    std::lock_guard lock(m_lock);
    // The lock is held for the whole scan. The list keeps the order of the loop: per title set,
    // IFO, BUP and menu VOB, then the title parts. A file whose stat fails is left out.
    for (int titleSet = 0; titleSet <= kMaxTitleSets; ++titleSet) {
        const std::pair<dvd_read_domain_t, const char*> whole[] = {
            { DVD_READ_INFO_FILE, "IFO" }, { DVD_READ_INFO_BACKUP_FILE, "BUP" }, { DVD_READ_MENU_VOBS, "VOB" } };
        for (const auto& [domain, extension] : whole) {
            dvd_stat_t stat {};
            if (DVDFileStat(m_reader->dvd.get(), titleSet, domain, &stat) == 0 && stat.size >= 0)
                files.push_back({ TitleSetFileName(titleSet, 0, extension), int64_t(stat.size) });
        }
        dvd_stat_t stat {};
        // Title set 0 has no title VOBs. A title set without them lists only its IFO, BUP and menu
        // VOB.
        if (titleSet == 0 || DVDFileStat(m_reader->dvd.get(), titleSet, DVD_READ_TITLE_VOBS, &stat) != 0)
            continue;
        // At most nine parts, the names VTS_nn_1 to VTS_nn_9.
        for (int part = 1; part <= std::min(stat.nr_parts, 9); ++part)
            files.push_back({ TitleSetFileName(titleSet, part, "VOB"), int64_t(stat.parts_size[part - 1]) });
    }
    return files;
}

bool CDvdVolume::ReadVideoTsInfoFile(const QString& name, QByteArray* bytes) const
{
    static const QRegularExpression info(QStringLiteral("^(?:VIDEO_TS|VTS_(\\d\\d)_0)\\.(IFO|BUP)$"), QRegularExpression::CaseInsensitiveOption);
    const auto match = info.match(name);
    if (!bytes || !match.hasMatch())
        return false;
    // For "VIDEO_TS.IFO" group 1 is not captured and toInt gives 0, which is title set 0.
    // "VTS_00_0.IFO" has a capture of 0 and is refused.
    const int titleSet = match.captured(1).toInt();
    if (match.hasCaptured(1) && (titleSet < 1 || titleSet > kMaxTitleSets))
        return false;
    // Group 2 picks the domain: IFO reads the information file, BUP its backup.
    const dvd_read_domain_t domain = match.captured(2).compare(QLatin1String("IFO"), Qt::CaseInsensitive) == 0 ? DVD_READ_INFO_FILE : DVD_READ_INFO_BACKUP_FILE;
    std::lock_guard lock(m_lock);
    return ReadWholeInfoFile(m_reader->dvd.get(), titleSet, domain, bytes);
}

CDvdVolume::File* CDvdVolume::OpenedFile(int titleSet, bool menu) const
{
    // Title set 0 is allowed only for menus, which is VIDEO_TS.VOB.
    if (titleSet < (menu ? 0 : 1) || titleSet > kMaxTitleSets)
        return nullptr;
    // The entry is inserted on first request, whether or not the open succeeds. A missing file is
    // therefore not asked for again; it stays a null handle.
    auto [it, added] = m_reader->files.try_emplace({ titleSet, menu });
    File& file = it->second;
    if (added) {
        file.handle.reset(DVDOpenFile(m_reader->dvd.get(), titleSet, menu ? DVD_READ_MENU_VOBS : DVD_READ_TITLE_VOBS));
        const ssize_t size = file.handle ? DVDFileSize(file.handle.get()) : -1;
        if (size < 0)
            file.handle.reset();
        else
            file.sectors = uint32_t(std::min<ssize_t>(size, UINT32_MAX));
    }
    return file.handle ? &file : nullptr;
}

uint32_t CDvdVolume::GetTitleSectorCount(int titleSet) const
{
    std::lock_guard lock(m_lock);
    File* file = OpenedFile(titleSet, false);
    return file ? file->sectors : 0;
}

HRESULT CDvdVolume::ReadTitleSectors(int titleSet, uint32_t first, uint32_t count, uint8_t* buffer)
{
    if (!buffer && count)
        return E_POINTER;
    std::lock_guard lock(m_lock);
    File* file = OpenedFile(titleSet, false);
    return ReadFrom(file, first, count, buffer);
}

HRESULT CDvdVolume::ReadFrom(File* file, uint32_t first, uint32_t count, uint8_t* buffer)
{
    // The check subtracts instead of adding first + count, so it cannot overflow. Example: with
    // 100 sectors, first 90 and count 20 fail because 20 > 10. first must also fit the int offset
    // that DVDReadBlocks takes.
    if (!file || first > file->sectors || count > file->sectors - first || first > uint32_t(INT32_MAX))
        return E_INVALIDARG;
    uint32_t done = 0;
    // Short reads are continued from where they stopped. A read of zero or less ends the call with
    // kErrorDevice, and the buffer is left partly filled.
    while (done < count) {
        const ssize_t read = DVDReadBlocks(file->handle.get(), int(first + done), count - done, buffer + size_t(done) * kSectorSize);
        if (read <= 0)
            return kErrorDevice;
        done += uint32_t(read);
    }
    // The check runs only once the whole range has been read. On kErrorScrambledDvd the buffer
    // still holds the data as read.
    for (uint32_t i = 0; i < count; ++i)
        if (IsScrambledPack(buffer + size_t(i) * kSectorSize))
            return kErrorScrambledDvd;
    return S_OK;
}

uint32_t CDvdVolume::PartOffset(int titleSet, int part) const
{
    // Sums the whole-sector sizes of the parts before this one. Example: if part 1 is 1 GiB
    // (524288 sectors), part 2 starts at 524288.
    dvd_stat_t stat {};
    if (DVDFileStat(m_reader->dvd.get(), titleSet, DVD_READ_TITLE_VOBS, &stat) != 0)
        return UINT32_MAX;
    if (part < 1 || part > stat.nr_parts || part > 9)
        return UINT32_MAX;
    uint64_t offset = 0;
    for (int i = 0; i < part - 1; ++i)
        offset += uint64_t(stat.parts_size[i]) / kSectorSize;
    // The result is clamped below UINT32_MAX, so a real offset is never mistaken for the failure
    // value.
    return uint32_t(std::min<uint64_t>(offset, UINT32_MAX - 1));
}

uint32_t CDvdVolume::GetVobSectorCount(int titleSet, int part) const
{
    std::lock_guard lock(m_lock);
    // Part 0 is the menu VOB, kept among the opened files. With title set 0 it is VIDEO_TS.VOB.
    if (part == 0) {
        File* file = OpenedFile(titleSet, true);
        return file ? file->sectors : 0;
    }
    dvd_stat_t stat {};
    if (titleSet < 1 || DVDFileStat(m_reader->dvd.get(), titleSet, DVD_READ_TITLE_VOBS, &stat) != 0 || part < 1 || part > stat.nr_parts
        || part > 9)
        return 0;
    // Bytes beyond the last whole sector are not counted.
    return uint32_t(std::min<uint64_t>(uint64_t(stat.parts_size[part - 1]) / kSectorSize, UINT32_MAX));
}

HRESULT CDvdVolume::ReadVobSectors(int titleSet, int part, uint32_t first, uint32_t count, uint8_t* buffer)
{
    // A title part is read through the title set's single sector space, at its offset plus first.
    // Example: part 2 sector 10, after a 524288-sector part 1, reads title sector 524298. The lock
    // is taken only around PartOffset, because GetVobSectorCount and ReadTitleSectors take m_lock
    // themselves and std::mutex is not recursive.
    if (part != 0) {
        const uint32_t size = GetVobSectorCount(titleSet, part);
        uint32_t offset;
        {
            std::lock_guard lock(m_lock);
            offset = PartOffset(titleSet, part);
        }
        if (offset == UINT32_MAX || first > size || count > size - first)
            return E_INVALIDARG;
        return ReadTitleSectors(titleSet, offset + first, count, buffer);
    }
    // Menu VOBs have their own handle, so they are read directly from sector first of that file.
    if (!buffer && count)
        return E_POINTER;
    std::lock_guard lock(m_lock);
    File* file = OpenedFile(titleSet, true);
    return ReadFrom(file, first, count, buffer);
}

} // namespace vidlume

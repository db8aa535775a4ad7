/*
 * Maps file-name bytes to QString and back so that any byte sequence comes back unchanged.
 * Well-formed UTF-8 decodes as text, and each other byte becomes a lone surrogate in
 * U+DC80..U+DCFF, which EncodeFileName turns back into that byte. The stat and folder-listing
 * helpers pass each path through EncodeFileName and decode listed names with DecodeFileName.
 * SyncToDisk takes the bytes directly.
 */
#include "FileNames.h"

#include "platform/files/CFileDescriptor.h"

#include <algorithm>
#include <cerrno>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

namespace vidlume {

namespace {
    constexpr char16_t kEscapeBase = 0xDC00; // U+DC80...U+DCFF hold the bytes 0x80...0xFF

    // The length of the well-formed UTF-8 sequence at bytes[at], or 0 when there is none there.
    int SequenceLength(const QByteArray& bytes, qsizetype at, char32_t* codePoint)
    {
        const auto byte = [&](qsizetype i) { return static_cast<unsigned char>(bytes[i]); };
        const unsigned char lead = byte(at);
        int length;
        char32_t value, minimum;
        // The lead byte picks the length and the bits kept. For example, 0xC3 0xA9 gives length 2
        // and value 0x03, then (0x03 << 6) | 0x29 = 0xE9.
        if (lead < 0x80) {
            *codePoint = lead;
            return 1;
        } else if ((lead & 0xE0) == 0xC0) {
            length = 2, value = lead & 0x1F, minimum = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3, value = lead & 0x0F, minimum = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4, value = lead & 0x07, minimum = 0x10000;
        } else {
            // A stray continuation byte (0x80 to 0xBF), or a lead byte of 0xF8 and up, starts no
            // sequence.
            return 0;
        }
        // A sequence cut short by the end of the name counts as none.
        if (at + length > bytes.size())
            return 0;
        for (int i = 1; i < length; ++i) {
            if ((byte(at + i) & 0xC0) != 0x80)
                return 0;
            value = (value << 6) | (byte(at + i) & 0x3F);
        }
        // Overlong forms, encoded surrogates and values past Unicode are not text.
        if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
            return 0;
        *codePoint = value;
        return length;
    }
} // namespace

QString DecodeFileName(const QByteArray& bytes)
{
    QString name;
    name.reserve(bytes.size());
    for (qsizetype at = 0; at < bytes.size();) {
        char32_t codePoint = 0;
        const int length = SequenceLength(bytes, at, &codePoint);
        // Only the first byte of a bad sequence is escaped, and decoding resumes at the next byte.
        // So 0xE9 0x41 gives U+DCE9 and then A.
        if (length == 0) {
            name.append(QChar(char16_t(kEscapeBase + static_cast<unsigned char>(bytes[at]))));
            ++at;
            continue;
        }
        name.append(QString::fromUcs4(&codePoint, 1));
        at += length;
    }
    return name;
}

QByteArray EncodeFileName(const QString& name)
{
    QByteArray bytes;
    bytes.reserve(name.size());
    for (qsizetype at = 0; at < name.size(); ++at) {
        const char16_t unit = name[at].unicode();
        // Only U+DC80..U+DCFF become raw bytes; any other unit goes through toUtf8 below.
        if (unit >= kEscapeBase + 0x80 && unit <= kEscapeBase + 0xFF) {
            bytes.append(char(unit - kEscapeBase));
            continue;
        }
        qsizetype length = 1;
        // A high and low surrogate pair is encoded together as one code point, giving its four
        // UTF-8 bytes.
        if (QChar::isHighSurrogate(unit) && at + 1 < name.size() && name[at + 1].isLowSurrogate())
            length = 2;
        bytes.append(QStringView(name).mid(at, length).toUtf8());
        // Also steps past the low surrogate of a pair.
        at += length - 1;
    }
    return bytes;
}

bool IsFolder(const QString& path)
{
    struct stat info;
    return ::stat(EncodeFileName(path).constData(), &info) == 0 && S_ISDIR(info.st_mode);
}

QDateTime FileModified(const QString& path)
{
    struct stat info;
    if (::stat(EncodeFileName(path).constData(), &info) != 0)
        return {};
    return QDateTime::fromMSecsSinceEpoch(qint64(info.st_mtim.tv_sec) * 1000 + info.st_mtim.tv_nsec / 1'000'000);
}

bool ListFolder(const QString& folder, QList<FolderEntry>* entries)
{
    DIR* dir = ::opendir(EncodeFileName(folder).constData());
    if (!dir)
        return false;
    const QByteArray prefix = EncodeFileName(folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/'));
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name == "." || name == "..")
            continue;
        struct stat info;
        // stat follows links, so a link counts as what it points to. An entry that stat cannot
        // read is marked neither folder nor file.
        const bool known = ::stat((prefix + name).constData(), &info) == 0;
        entries->append({ DecodeFileName(name), known && S_ISDIR(info.st_mode), known && S_ISREG(info.st_mode) });
    }
    ::closedir(dir);
    return true;
}

QStringList ListFolderFiles(const QString& folder, bool hidden)
{
    QList<FolderEntry> entries;
    // A folder that cannot be read leaves entries empty, so the result is empty.
    ListFolder(folder, &entries);
    const QString prefix = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    QStringList files;
    for (const FolderEntry& entry : entries)
        if (entry.file && (hidden || !entry.name.startsWith(QLatin1Char('.'))))
            files.append(prefix + entry.name);
    // Sorted with case ignored, so a.txt comes before B.txt.
    std::sort(files.begin(), files.end(), [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    return files;
}

} // namespace vidlume

namespace vidlume {

bool SyncToDisk(const std::string& path)
{
    CFileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.Get() < 0)
        return false;
    // fsync is retried while a signal interrupts it. Any other error returns false with errno as
    // fsync set it.
    while (::fsync(fd.Get()) != 0) {
        if (errno != EINTR)
            return false;
    }
    return true;
}

} // namespace vidlume

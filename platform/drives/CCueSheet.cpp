/*
 * Reads a CUE sheet into a list of files laid end to end as one run of raw sectors, with each
 * track placed in that run, and reads sectors back from those files. Read checks the sheet's size
 * and hands its bytes to Parse. Parse first walks the lines (FILE, TRACK, INDEX, TITLE, PERFORMER,
 * REM SESSION), recording each track's INDEX 01 against the file current at that line. A second
 * pass then sizes every file, gives each its first raw sector, and turns each INDEX 01 into a raw
 * start. ReadSectors relies on the firstSector, sectors and dataOffset values that only Parse
 * sets, and it opens each file's handle on first use and keeps it in m_files.
 */
#include "CCueSheet.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <algorithm>
#include <cstring>

namespace vidlume {

namespace {

    // Read refuses any sheet over 1 MiB before it reads the whole file into memory.
    constexpr qint64 kLargestSheet = 1 << 20;
    // Every sector ReadSectors writes to out takes this many bytes. AUDIO tracks get this size,
    // and so does a file that no TRACK or INDEX follows.
    constexpr int kAudioSectorSize = 2352;

    // The words of a line: quoted strings whole, without their quotes.
    QStringList Words(const QString& line)
    {
        QStringList words;
        int i = 0;
        while (i < line.size()) {
            if (line[i].isSpace()) {
                ++i;
            } else if (line[i] == QLatin1Char('"')) {
                // An unclosed quote takes the rest of the line: end is -1, mid(i + 1, -1) keeps
                // everything after the quote, and i jumps to the end. A pair of quotes with
                // nothing between them gives an empty word, which FILE rejects.
                const int end = line.indexOf(QLatin1Char('"'), i + 1);
                words << line.mid(i + 1, end < 0 ? -1 : end - i - 1);
                i = end < 0 ? int(line.size()) : end + 1;
            } else {
                int end = i;
                while (end < line.size() && !line[end].isSpace())
                    ++end;
                words << line.mid(i, end - i);
                i = end;
            }
        }
        return words;
    }

    // "mm:ss:ff" in sectors; -1 when it is none.
    int64_t Sectors(const QString& msf)
    {
        const QStringList parts = msf.split(QLatin1Char(':'));
        if (parts.size() != 3)
            return -1;
        bool ok[3];
        const int64_t minutes = parts[0].toLongLong(&ok[0]), seconds = parts[1].toLongLong(&ok[1]), frames = parts[2].toLongLong(&ok[2]);
        // Each part must be a number, with minutes up to 999, seconds up to 59 and frames up to
        // 74, so one bad or missing part rejects the whole position.
        if (!ok[0] || !ok[1] || !ok[2] || minutes < 0 || minutes > 999 || seconds < 0 || seconds > 59 || frames < 0 || frames > 74)
            return -1;
        // There are 75 frames a second. "01:02:03" gives (1 * 60 + 2) * 75 + 3 = 4653 sectors.
        return (minutes * 60 + seconds) * 75 + frames;
    }

    // A sheet written on another system names its files with backslashes, or in another case than
    // the file system has them.
    QString FindFile(const QString& folder, QString name)
    {
        // "Disc\\a.bin" becomes "Disc/a.bin" before any lookup, and the exact path is tried before
        // the case-blind walk.
        name.replace(QLatin1Char('\\'), QLatin1Char('/'));
        const QString path = QDir(folder).absoluteFilePath(name);
        if (QFileInfo(path).isFile())
            return path;
        // Each part of the name as the folder above it has it, whatever the case.
        QDir dir(QDir::isAbsolutePath(name) ? QStringLiteral("/") : folder);
        const QStringList parts = name.split(QLatin1Char('/'), Qt::SkipEmptyParts);
        for (int i = 0; i < parts.size(); ++i) {
            const bool last = i + 1 == parts.size();
            QString found;
            // "." and ".." are passed on to cd as they are, since no directory listing holds them.
            if (parts[i] == QLatin1String(".") || parts[i] == QLatin1String(".."))
                found = parts[i];
            // Folders are matched for every part but the last, which must be a file. When several
            // entries differ only in case, the first one listed wins.
            for (const QString& entry : dir.entryList((last ? QDir::Files : QDir::Dirs) | QDir::Hidden | QDir::NoDotAndDotDot))
                if (found.isEmpty() && entry.compare(parts[i], Qt::CaseInsensitive) == 0)
                    found = entry;
            if (found.isEmpty())
                return {};
            if (last)
                return QFileInfo(dir.absoluteFilePath(found)).isFile() ? dir.absoluteFilePath(found) : QString();
            if (!dir.cd(found))
                return {};
        }
        // This is reached only when the name has no parts, for example when it is empty or only
        // slashes.
        return {};
    }

    // Each byte is cast to uint8_t before it is shifted, so a byte of 0x80 or above cannot
    // sign-extend into the higher bits.
    uint32_t Le32(const char* p)
    {
        return uint32_t(uint8_t(p[0])) | uint32_t(uint8_t(p[1])) << 8 | uint32_t(uint8_t(p[2])) << 16 | uint32_t(uint8_t(p[3])) << 24;
    }
    uint16_t Le16(const char* p) { return uint16_t(uint8_t(p[0]) | uint8_t(p[1]) << 8); }

    // Where the samples of a WAVE file lie; false, with the reason, when it holds no CD audio.
    bool WaveData(const QString& path, int64_t* offset, int64_t* size, QString* error)
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            *error = QStringLiteral("%1 cannot be read: %2").arg(QFileInfo(path).fileName(), file.errorString());
            return false;
        }
        char header[12];
        // The first 12 bytes must be "RIFF", a 4-byte size that is not checked, and "WAVE".
        if (file.read(header, 12) != 12 || std::memcmp(header, "RIFF", 4) != 0 || std::memcmp(header + 8, "WAVE", 4) != 0) {
            *error = QStringLiteral("%1 is no WAVE file").arg(QFileInfo(path).fileName());
            return false;
        }
        bool formatSeen = false;
        // Walks the chunks from offset 12, each starting with a 4-byte id and a 4-byte
        // little-endian length. The loop stops when no full 8-byte header fits, and the code then
        // falls through to the error.
        for (int64_t at = 12; at + 8 <= file.size();) {
            char chunk[8];
            if (!file.seek(at) || file.read(chunk, 8) != 8)
                break;
            const int64_t length = Le32(chunk + 4);
            if (std::memcmp(chunk, "fmt ", 4) == 0) {
                char format[16];
                if (length < 16 || file.read(format, 16) != 16)
                    break;
                const uint16_t tag = Le16(format);
                // This checks the format tag at byte 0 (1 or 0xFFFE), 2 channels at byte 2, 44100
                // samples a second at byte 4, and 16 bits a sample at byte 14.
                if ((tag != 1 && tag != 0xFFFE) || Le16(format + 2) != 2 || Le32(format + 4) != 44100 || Le16(format + 14) != 16) {
                    *error = QStringLiteral("%1 holds no CD audio (16-bit stereo PCM at 44.1 kHz)").arg(QFileInfo(path).fileName());
                    return false;
                }
                formatSeen = true;
            } else if (std::memcmp(chunk, "data", 4) == 0) {
                // A data chunk that comes before any fmt chunk ends the search, which gives the
                // error at the end.
                if (!formatSeen)
                    break;
                *offset = at + 8;
                // A writer that could not seek back leaves the size open.
                *size = std::min<int64_t>(length == 0 || length == 0xFFFFFFFF ? INT64_MAX : length, file.size() - *offset);
                return true;
            }
            // Chunks are padded to an even length: a chunk of length 3 puts the next header 8 + 3
            // + 1 = 12 bytes further on.
            at += 8 + length + (length & 1);
        }
        *error = QStringLiteral("%1 is no WAVE file that can be read").arg(QFileInfo(path).fileName());
        return false;
    }

} // namespace

CCueSheet::~CCueSheet() = default;

QString CCueSheet::DecodeText(const QByteArray& bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    // Latin-1 maps every byte to a character, so this fallback cannot fail. Only the UTF-8 path
    // drops a leading byte-order mark.
    if (utf8.hasError())
        return QString::fromLatin1(bytes);
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    return text;
}

std::unique_ptr<CCueSheet> CCueSheet::Read(const QString& path, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("%1 cannot be read: %2").arg(QFileInfo(path).fileName(), file.errorString());
        return nullptr;
    }
    // The size is checked before readAll, so an oversized file is never loaded.
    if (file.size() > kLargestSheet) {
        *error = QStringLiteral("%1 is too large for a CUE sheet").arg(QFileInfo(path).fileName());
        return nullptr;
    }
    // The sheet's absolute folder is where FindFile resolves relative FILE names.
    return Parse(file.readAll(), QFileInfo(path).absolutePath(), QFileInfo(path).fileName(), error);
}

std::unique_ptr<CCueSheet> CCueSheet::Parse(const QByteArray& bytes, const QString& folder, const QString& sheetName, QString* error)
{
    std::unique_ptr<CCueSheet> sheet(new CCueSheet);
    std::vector<int> trackFile;       // per track: the file of its INDEX 01
    std::vector<int64_t> trackIndex1; // per track: INDEX 01 in sectors of that file
    // One entry per file, in step with m_files: whether FILE named it WAVE.
    std::vector<bool> wave;
    // This is the session given to each new TRACK. It starts at 1 and only REM SESSION raises it.
    int session = 1;
    // A trailing '\r' from CRLF text is whitespace to Words, so it never becomes part of a word.
    const QStringList lines = DecodeText(bytes).split(QLatin1Char('\n'));
    for (int n = 0; n < lines.size(); ++n) {
        const QStringList words = Words(lines[n]);
        if (words.isEmpty())
            continue;
        // The message carries the 1-based line number, and the nullptr this returns converts to
        // the empty unique_ptr.
        auto fail = [&](const QString& why) {
            *error = QStringLiteral("%1, line %2: %3").arg(sheetName).arg(n + 1).arg(why);
            return nullptr;
        };
        // Keywords are matched in any case. Any other keyword (other REM lines included) is
        // skipped without an error.
        const QString keyword = words[0].toUpper();
        if (keyword == QLatin1String("FILE")) {
            if (words.size() < 2 || words[1].isEmpty())
                return fail(QStringLiteral("FILE names no file"));
            const QString type = words.value(2).toUpper();
            if (type != QLatin1String("BINARY") && type != QLatin1String("WAVE"))
                return fail(QStringLiteral("%1 is a %2 file; only BINARY and WAVE files can be read").arg(words[1], words.value(2)));
            const QString path = FindFile(folder, words[1]);
            // A missing file is reported without a line number, naming the file and the sheet.
            if (path.isEmpty()) {
                *error = QStringLiteral("%1 is missing (named by %2)").arg(words[1], sheetName);
                return nullptr;
            }
            File file;
            file.path = path;
            // 0 marks a sector size still unknown, until the next TRACK or INDEX sets it.
            file.sectorSize = 0;
            sheet->m_files.push_back(std::move(file));
            wave.push_back(type == QLatin1String("WAVE"));
        } else if (keyword == QLatin1String("TRACK")) {
            if (sheet->m_files.empty())
                return fail(QStringLiteral("a TRACK before any FILE"));
            Track track;
            bool ok = false;
            track.number = words.value(1).toInt(&ok);
            // Track numbers must lie in 1 to 99 and rise strictly, though gaps are allowed.
            if (!ok || track.number < 1 || track.number > 99 || (!sheet->m_tracks.isEmpty() && track.number <= sheet->m_tracks.back().number))
                return fail(QStringLiteral("the track number %1 is out of order").arg(words.value(1)));
            const QString mode = words.value(2).toUpper();
            if (mode == QLatin1String("AUDIO")) {
                track.sectorSize = kAudioSectorSize;
            } else if (mode.startsWith(QLatin1String("MODE")) && mode.contains(QLatin1Char('/'))) {
                track.audio = false;
                // "MODE1/2048" takes the part after the slash, 2048. Only the four listed sizes
                // pass.
                track.sectorSize = mode.section(QLatin1Char('/'), 1).toInt();
                if (track.sectorSize != 2048 && track.sectorSize != 2324 && track.sectorSize != 2336 && track.sectorSize != 2352)
                    return fail(QStringLiteral("the track mode %1 is unknown").arg(words.value(2)));
            } else {
                return fail(QStringLiteral("the track mode %1 is unknown").arg(words.value(2)));
            }
            if (!track.audio && wave.back())
                return fail(QStringLiteral("a WAVE file holds no data track"));
            track.session = session;
            sheet->m_tracks << track;
            // -1 in both lists means no INDEX 01 yet. The second pass rejects a track still
            // holding -1.
            trackFile.push_back(-1);
            trackIndex1.push_back(-1);
            File& file = sheet->m_files.back();
            // All tracks in one file share a sector size, set by the first one.
            if (file.sectorSize == 0)
                file.sectorSize = track.sectorSize;
            else if (file.sectorSize != track.sectorSize)
                return fail(QStringLiteral("tracks of %1 bytes and of %2 bytes a sector in one file").arg(file.sectorSize).arg(track.sectorSize));
        } else if (keyword == QLatin1String("INDEX")) {
            if (sheet->m_tracks.isEmpty())
                return fail(QStringLiteral("an INDEX before any TRACK"));
            const int64_t at = Sectors(words.value(2));
            if (at < 0)
                return fail(QStringLiteral("%1 is no position").arg(words.value(2)));
            File& file = sheet->m_files.back();
            // An INDEX that follows a FILE line with no TRACK in between belongs to the previous
            // track. The new file then takes that track's sector size.
            if (file.sectorSize == 0)
                file.sectorSize = sheet->m_tracks.back().sectorSize;
            // Only a track's first INDEX 01 is kept, with the file current at that line, so a
            // track's start can lie in a later file than its TRACK line. Other indexes are only
            // checked as positions.
            if (words.value(1).toInt() == 1 && trackIndex1.back() < 0) {
                trackFile.back() = int(sheet->m_files.size()) - 1;
                trackIndex1.back() = at;
            }
        } else if (keyword == QLatin1String("TITLE") || keyword == QLatin1String("PERFORMER")) {
            QString value = words.value(1).trimmed();
            // Before the first TRACK these set the disc's title and performer, and after it the
            // last track's.
            QString& field = sheet->m_tracks.isEmpty() ? (keyword == QLatin1String("TITLE") ? sheet->m_title : sheet->m_performer)
                                                       : (keyword == QLatin1String("TITLE") ? sheet->m_tracks.back().title : sheet->m_tracks.back().performer);
            field = value;
        } else if (keyword == QLatin1String("REM") && words.value(1).toUpper() == QLatin1String("SESSION")) {
            bool ok = false;
            const int number = words.value(2).toInt(&ok);
            // A session number may repeat the current one or rise up to 99, but never fall.
            if (!ok || number < session || number > 99)
                return fail(QStringLiteral("the session %1 is out of order").arg(words.value(2)));
            session = number;
        }
    }
    if (sheet->m_tracks.isEmpty()) {
        *error = QStringLiteral("%1 names no track").arg(sheetName);
        return nullptr;
    }

    int64_t first = 0;
    for (size_t f = 0; f < sheet->m_files.size(); ++f) {
        File& file = sheet->m_files[f];
        // Only a file that no TRACK or INDEX follows still has 0 here.
        if (file.sectorSize == 0)
            file.sectorSize = kAudioSectorSize; // a file no track lies in still takes its place
        if (wave[f]) {
            if (!WaveData(file.path, &file.dataOffset, &file.dataSize, error))
                return nullptr;
        } else {
            // A BINARY file is used whole, from offset 0.
            file.dataSize = QFileInfo(file.path).size();
        }
        // A file whose samples end within a sector (a WAVE cut anywhere) ends with that sector.
        file.sectors = (file.dataSize + file.sectorSize - 1) / file.sectorSize;
        file.firstSector = first;
        first += file.sectors;
    }
    sheet->m_rawSectors = first;
    for (int t = 0; t < sheet->m_tracks.size(); ++t) {
        Track& track = sheet->m_tracks[t];
        if (trackFile[size_t(t)] < 0) {
            *error = QStringLiteral("%1: track %2 has no INDEX 01").arg(sheetName).arg(track.number);
            return nullptr;
        }
        const File& file = sheet->m_files[size_t(trackFile[size_t(t)])];
        // INDEX 01 must fall inside its own file.
        if (trackIndex1[size_t(t)] >= file.sectors) {
            *error = QStringLiteral("%1: track %2 starts after the end of %3").arg(sheetName).arg(track.number).arg(QFileInfo(file.path).fileName());
            return nullptr;
        }
        // With a first file of 1000 sectors, an INDEX 01 of 00:02:00 in the second file gives 1000
        // + 150 = 1150.
        track.rawStart = file.firstSector + trackIndex1[size_t(t)];
        // Raw starts must rise strictly from track to track, even across files.
        if (t > 0 && track.rawStart <= sheet->m_tracks[t - 1].rawStart) {
            *error = QStringLiteral("%1: track %2 starts before the end of track %3").arg(sheetName).arg(track.number).arg(sheet->m_tracks[t - 1].number);
            return nullptr;
        }
    }
    return sheet;
}

// out must hold count * 2352 bytes.
bool CCueSheet::ReadSectors(int64_t rawSector, int count, uint8_t* out, std::string* detail)
{
    for (int i = 0; i < count; ++i) {
        const int64_t sector = rawSector + i;
        uint8_t* to = out + size_t(i) * kAudioSectorSize;
        // Each sector is looked up on its own, so one call can run across the end of one file into
        // the next. It is an error when none of the files holds the sector.
        const auto file = std::find_if(m_files.begin(), m_files.end(),
            [sector](const File& f) { return sector >= f.firstSector && sector < f.firstSector + f.sectors; });
        if (file == m_files.end()) {
            *detail = "the image has no sector " + std::to_string(sector);
            return false;
        }
        // A handle that failed to open is reset, so a later call tries again.
        if (!file->handle) {
            file->handle = std::make_unique<QFile>(file->path);
            if (!file->handle->open(QIODevice::ReadOnly)) {
                *detail = QFileInfo(file->path).fileName().toStdString() + " cannot be read: " + file->handle->errorString().toStdString();
                file->handle.reset();
                return false;
            }
        }
        // The offset is measured within the file's data, and dataOffset adds a WAVE header's
        // length on seek.
        const int64_t at = (sector - file->firstSector) * file->sectorSize;
        // This copies at most the file's own sector size and never past its data. A 2048-byte
        // sector fills only the first 2048 bytes. With 5000 bytes of data, sector 2 starts at 4704
        // and copies only 296 bytes.
        const int64_t wanted = std::min<int64_t>(std::min(file->sectorSize, kAudioSectorSize), file->dataSize - at);
        // Zeroing first means every byte the read does not reach stays 0.
        std::memset(to, 0, kAudioSectorSize);
        if (!file->handle->seek(file->dataOffset + at) || file->handle->read(reinterpret_cast<char*>(to), wanted) != wanted) {
            *detail = QFileInfo(file->path).fileName().toStdString() + " cannot be read at sector " + std::to_string(sector - file->firstSector);
            return false;
        }
    }
    return true;
}

} // namespace vidlume

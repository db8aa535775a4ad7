#pragma once
// A CUE sheet read as a CD image: the files it names (BINARY and WAVE, relative to the sheet),
// where each track's sectors lie in them, its sessions and its CD-Text. libcdio's own reader
// takes only one data file, named after the sheet, and reads the sheet's text as Latin-1; this
// one reads the sheet as its author wrote it.
//
// The sheet's text is UTF-8 when it is valid UTF-8 (a byte-order mark is skipped), Latin-1
// otherwise. PREGAP and POSTGAP stand for silence that no file holds: they are not on the image's
// disc. Not thread-safe; one reader per thread.

#include <QList>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

class QFile;

namespace vidlume {

class CCueSheet {
public:
    struct Track {
        int number = 0;
        bool audio = true;
        int session = 1;
        int sectorSize = 2352; // bytes of one sector in its file
        int64_t rawStart = 0;  // INDEX 01, in sectors from the start of the image's first file
        QString title, performer;
    };

    ~CCueSheet();

    // Reads the sheet and checks its files. Null, with the reason (which file is missing, which
    // line is wrong), when it cannot be used as a disc.
    static std::unique_ptr<CCueSheet> Read(const QString& path, QString* error);
    // The same for a sheet's text, its files taken from the folder (for the parser's own tests).
    static std::unique_ptr<CCueSheet> Parse(const QByteArray& text, const QString& folder, const QString& sheetName, QString* error);

    const QList<Track>& Tracks() const { return m_tracks; }
    // Sectors of all files together.
    int64_t RawSectors() const { return m_rawSectors; }
    const QString& Title() const { return m_title; }
    const QString& Performer() const { return m_performer; }

    // count sectors from the raw sector (from the start of the first file, all files end to end)
    // into out, 2352 bytes each; a file's last, partial sector reads as if filled with silence.
    // False, with the reason, when a file cannot be read there.
    [[nodiscard]] bool ReadSectors(int64_t rawSector, int count, uint8_t* out, std::string* detail);

    // The text of a sheet: UTF-8 when it is valid UTF-8, Latin-1 otherwise.
    static QString DecodeText(const QByteArray& bytes);

private:
    struct File {
        QString path;
        int64_t dataOffset = 0; // where the samples start (after a WAVE header)
        int64_t dataSize = 0;
        int sectorSize = 2352;
        int64_t firstSector = 0; // raw sector of the file's start
        int64_t sectors = 0;
        std::unique_ptr<QFile> handle; // opened on the first read
    };
    CCueSheet() = default;

    std::vector<File> m_files;
    QList<Track> m_tracks;
    int64_t m_rawSectors = 0;
    QString m_title, m_performer;
};

} // namespace vidlume

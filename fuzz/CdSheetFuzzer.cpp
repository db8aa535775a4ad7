// Feeds arbitrary text to libcdio as the sheet of a CD image (a .cue, or a cdrdao .toc when the
// first byte is odd) beside a small data file, and reads what the audio CD source reads from it:
// the table of contents, the tracks' kinds, the CD-Text and a sector of every track. A broken
// image must give an error, never a crash.

#include "platform/drives/COpticalDisc.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <cdio/cdio.h>
#include <cdio/cdtext.h>

#include <cstdint>
#include <cstdlib>
#include <unistd.h>

namespace {

// The sheets name their data file "disc.bin" as they would beside it: the working folder is the
// fuzzer's own, holding that file.
const QString& Folder()
{
    static const QString folder = [] {
        QByteArray name = QDir::tempPath().toUtf8() + "/cdsheet-fuzz-XXXXXX";
        if (!mkdtemp(name.data()) || chdir(name.constData()) != 0)
            std::abort();
        QFile bin(QString::fromUtf8(name) + "/disc.bin");
        if (!bin.open(QIODevice::WriteOnly) || bin.write(QByteArray(2352 * 40, '\x5a')) != 2352 * 40)
            std::abort();
        return QString::fromUtf8(name);
    }();
    return folder;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const QString sheet = Folder() + ((data[0] & 1) ? "/disc.toc" : "/disc.cue");
    QFile file(sheet);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        std::abort();
    file.write(reinterpret_cast<const char*>(data + 1), qint64(size - 1));
    file.close();

    std::unique_ptr<vidlume::COpticalDisc> disc = vidlume::COpticalDisc::OpenPath(sheet);
    if (!disc)
        return 0;
    CdIo_t* cdio = disc->Handle();
    const track_t first = cdio_get_first_track_num(cdio), count = cdio_get_num_tracks(cdio);
    if (first == CDIO_INVALID_TRACK || count == CDIO_INVALID_TRACK)
        return 0;
    const cdtext_t* text = cdio_get_cdtext(cdio);
    const lsn_t end = cdio_get_track_lsn(cdio, CDIO_CDROM_LEADOUT_TRACK);
    uint8_t sector[2352];
    for (int k = 0; k <= count; ++k) {
        const track_t track = k == count ? track_t(CDIO_CDROM_LEADOUT_TRACK) : track_t(first + k);
        msf_t msf;
        cdio_get_track_msf(cdio, track, &msf);
        cdio_get_track_format(cdio, track);
        if (text)
            cdtext_get_const(text, CDTEXT_FIELD_TITLE, track);
        const lsn_t start = cdio_get_track_lsn(cdio, track);
        if (k < count && start != CDIO_INVALID_LSN && start >= 0 && start < end)
            cdio_read_audio_sectors(cdio, sector, start, 1);
    }
    return 0;
}

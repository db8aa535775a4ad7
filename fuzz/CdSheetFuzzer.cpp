// Feeds arbitrary text as the sheet of a CD image (a .cue, read by our own sheet reader, or a
// cdrdao .toc, read by libcdio, when the first byte is odd) beside a small data file, and reads
// what the audio CD source reads from it: the table of contents, the tracks' kinds, the CD-Text
// and a sector of every audio track. A broken image must give an error, never a crash.

#include "platform/drives/COpticalDisc.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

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
    uint8_t sector[2352];
    std::string detail;
    for (const vidlume::CDiscTrack& track : disc->Tracks()) {
        if (track.title.size() > 100000 || track.length <= 0)
            std::abort();
        if (track.audio)
            (void)disc->ReadImageSectors(track.start, 1, sector, &detail); // a failure is an answer too
    }
    return 0;
}

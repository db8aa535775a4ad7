#include "CdImages.h"

#include "Fixtures.h"

#include <QFile>

#include <cstdio>
#include <fstream>

namespace vidlume::test {

namespace {
    constexpr int kBytesPerSector = 2352;

    bool Tone(int index, int frames, const std::string& folder, std::vector<uint8_t>* bytes, std::string* error)
    {
        const std::string raw = folder + "/tone" + std::to_string(index) + ".raw";
        const int seconds = frames / 75 + 2;
        if (!RunFfmpeg({ "-f", "lavfi", "-i", QString("sine=frequency=%1:sample_rate=44100:duration=%2").arg(220 + 110 * index).arg(seconds),
                           "-af", "pan=stereo|c0=c0|c1=-0.5*c0", "-ar", "44100", "-f", "s16le", "-c:a", "pcm_s16le",
                           QString::fromStdString(raw) },
                error))
            return false;
        QFile file(QString::fromStdString(raw));
        if (!file.open(QIODevice::ReadOnly)) {
            *error = "cannot read " + raw;
            return false;
        }
        const QByteArray all = file.read(qint64(frames) * kBytesPerSector);
        file.close();
        QFile::remove(QString::fromStdString(raw));
        if (all.size() != qint64(frames) * kBytesPerSector) {
            *error = "the tone is too short";
            return false;
        }
        bytes->assign(all.begin(), all.end());
        return true;
    }
} // namespace

std::string Msf(int frames)
{
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", frames / 75 / 60, frames / 75 % 60, frames % 75);
    return text;
}

bool MakeCdImage(const std::string& folder, const std::string& name, const std::vector<CdTrack>& tracks, CdImage* image,
    std::string* error, const std::string& albumTitle)
{
    image->tracks.clear();
    bool cdText = !albumTitle.empty();
    for (size_t i = 0; i < tracks.size(); ++i) {
        std::vector<uint8_t> bytes;
        if (tracks[i].data) {
            bytes.resize(size_t(tracks[i].frames) * kBytesPerSector);
            for (size_t b = 0; b < bytes.size(); ++b)
                bytes[b] = uint8_t(b * 7 + 3);
        } else if (!Tone(int(i), tracks[i].frames, folder, &bytes, error)) {
            return false;
        }
        image->tracks.push_back(std::move(bytes));
        cdText = cdText || !tracks[i].title.empty();
    }
    const std::string bin = folder + "/" + name + ".bin";
    std::ofstream data(bin, std::ios::binary);
    for (const auto& bytes : image->tracks)
        data.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    data.close();
    if (!data) {
        *error = "cannot write " + bin;
        return false;
    }

    std::string sheet;
    int offset = 0;
    if (!cdText) {
        // A .cue takes the data file of the same name: libcdio looks for it there.
        sheet = "FILE \"" + name + ".bin\" BINARY\n";
        for (size_t i = 0; i < tracks.size(); ++i) {
            char number[24];
            std::snprintf(number, sizeof number, "%02zu", i + 1);
            sheet += std::string("  TRACK ") + number + (tracks[i].data ? " MODE1/2352\n" : " AUDIO\n");
            sheet += "    INDEX 01 " + Msf(offset) + "\n";
            offset += tracks[i].frames;
        }
        image->path = folder + "/" + name + ".cue";
    } else {
        sheet = "CD_DA\nCD_TEXT {\n  LANGUAGE_MAP { 0 : EN }\n  LANGUAGE 0 {\n    TITLE \"" + albumTitle + "\"\n";
        if (!tracks.empty() && !tracks[0].performer.empty())
            sheet += "    PERFORMER \"" + tracks[0].performer + "\"\n";
        sheet += "  }\n}\n";
        for (const CdTrack& track : tracks) {
            sheet += track.data ? "TRACK MODE1_RAW\n" : "TRACK AUDIO\n";
            if (!track.title.empty()) {
                sheet += "CD_TEXT {\n  LANGUAGE 0 {\n    TITLE \"" + track.title + "\"\n";
                if (!track.performer.empty())
                    sheet += "    PERFORMER \"" + track.performer + "\"\n";
                sheet += "  }\n}\n";
            }
            // libcdio opens a .toc's data file by the name as written, from the working folder.
            sheet += "FILE \"" + bin + "\" " + Msf(offset) + " " + Msf(track.frames) + "\n";
            offset += track.frames;
        }
        image->path = folder + "/" + name + ".toc";
    }
    std::ofstream out(image->path);
    out << sheet;
    out.close();
    if (!out) {
        *error = "cannot write " + image->path;
        return false;
    }
    return true;
}

} // namespace vidlume::test

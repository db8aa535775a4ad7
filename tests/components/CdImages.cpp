/*
 * Builds CD images at test time. Each track's raw sector bytes are made first and kept in the
 * CdImage: a byte pattern for a data track, or an ffmpeg tone for an audio track. MakeCdImage then
 * writes those bytes as one .bin, or as one file per track. It then writes a sheet naming the
 * files: a .cue, unless the disc has CD-Text that is not meant for the .cue, in which case it
 * writes a .toc. Both sheets place tracks by a running frame offset that Msf turns into mm:ss:ff.
 */
#include "CdImages.h"

#include "Fixtures.h"

#include <QFile>

#include <cstdio>
#include <fstream>

namespace vidlume::test {

namespace {
    // A raw CD sector holds 588 stereo 16-bit samples, which is 1/75 s at 44.1 kHz.
    constexpr int kBytesPerSector = 2352;

    bool Tone(int index, int frames, const std::string& folder, std::vector<uint8_t>* bytes, std::string* error)
    {
        const std::string raw = folder + "/tone" + std::to_string(index) + ".raw";
        // Two seconds beyond the needed length keep the raw output from falling short; for
        // example, 150 frames asks ffmpeg for 2 + 2 = 4 s.
        const int seconds = frames / 75 + 2;
        // Track i gets 220 + 110*i Hz, so no two audio tracks match, and the right channel is -0.5
        // times the left, so the two channels differ too.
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
        // Only the first frames sectors are kept; the surplus seconds are dropped with the
        // temporary file.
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
    // For example, 4577 frames gives 4577/75 = 61 s, which is 01 min 01 s, and 4577 % 75 = 2,
    // giving "01:01:02".
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", frames / 75 / 60, frames / 75 % 60, frames % 75);
    return text;
}

namespace {
    bool WriteFile(const std::string& path, const std::string& header, const std::vector<const std::vector<uint8_t>*>& parts, std::string* error)
    {
        std::ofstream out(path, std::ios::binary);
        out << header;
        for (const auto* bytes : parts)
            out.write(reinterpret_cast<const char*>(bytes->data()), std::streamsize(bytes->size()));
        out.close();
        // This is checked after close, so a failed flush also reports an error.
        if (!out)
            *error = "cannot write " + path;
        return bool(out);
    }

    // Writes the low byte first; Le(16, 4) yields the bytes 0x10, 0, 0, 0.
    std::string Le(uint32_t value, int bytes)
    {
        std::string text;
        for (int i = 0; i < bytes; ++i)
            text += char((value >> (8 * i)) & 0xFF);
        return text;
    }

    // The header of a WAVE file of CD audio whose samples follow it.
    std::string WaveHeader(size_t dataBytes)
    {
        // The RIFF size counts "WAVE" (4 bytes), the fmt chunk (24) and the data chunk header (8)
        // before the samples, hence 36 + dataBytes; the byte rate is 44100 * 4 and the block is 4
        // bytes.
        return "RIFF" + Le(uint32_t(36 + dataBytes), 4) + "WAVE" + "fmt " + Le(16, 4) + Le(1, 2) + Le(2, 2) + Le(44100, 4) + Le(44100 * 4, 4)
            + Le(4, 2) + Le(16, 2) + "data" + Le(uint32_t(dataBytes), 4);
    }
} // namespace

bool MakeCdImage(const std::string& folder, const std::string& name, const std::vector<CdTrack>& tracks, CdImage* image,
    std::string* error, const std::string& albumTitle, const CdSheet& layout)
{
    image->tracks.clear();
    // A non-empty album title or any track title marks the disc as having CD-Text, which selects
    // the .toc branch unless layout.cueText is set.
    bool cdText = !albumTitle.empty();
    for (size_t i = 0; i < tracks.size(); ++i) {
        std::vector<uint8_t> bytes;
        if (tracks[i].data) {
            bytes.resize(size_t(tracks[i].frames) * kBytesPerSector);
            for (size_t b = 0; b < bytes.size(); ++b)
                bytes[b] = uint8_t(b * 7 + 3);
        } else if (!Tone(int(i), tracks[i].frames, folder, &bytes, error)) {
            // On failure, image->tracks keeps only the tracks made so far.
            return false;
        }
        image->tracks.push_back(std::move(bytes));
        cdText = cdText || !tracks[i].title.empty();
    }
    const std::string bin = folder + "/" + name + ".bin";
    // The .cue names its data file relative to the sheet's folder, while the .toc names it by the
    // full path held in bin.
    const std::string dataFile = (layout.dataName.empty() ? name : layout.dataName) + ".bin";
    std::vector<const std::vector<uint8_t>*> parts;
    for (const auto& bytes : image->tracks)
        parts.push_back(&bytes);

    std::string sheet;
    int offset = 0;
    // The .cue branch handles discs without CD-Text, and discs whose CD-Text is put in the .cue.
    if (!cdText || layout.cueText) {
        if (layout.cueText && !albumTitle.empty())
            sheet += "TITLE \"" + albumTitle + "\"\n";
        if (layout.cueText && !tracks.empty() && !tracks[0].performer.empty())
            sheet += "PERFORMER \"" + tracks[0].performer + "\"\n";
        if (!layout.filePerTrack) {
            if (!WriteFile(folder + "/" + dataFile, "", parts, error))
                return false;
            sheet += "FILE \"" + dataFile + "\" BINARY\n";
        }
        for (size_t i = 0; i < tracks.size(); ++i) {
            char number[24];
            std::snprintf(number, sizeof number, "%02zu", i + 1);
            if (layout.filePerTrack) {
                const bool wave = layout.wave && !tracks[i].data;
                const std::string file = name + "-" + number + (wave ? ".wav" : ".bin");
                if (!WriteFile(folder + "/" + file, wave ? WaveHeader(image->tracks[i].size()) : "", { &image->tracks[i] }, error))
                    return false;
                sheet += "FILE \"" + file + (wave ? "\" WAVE\n" : "\" BINARY\n");
                // Each file starts at offset 0, because a .cue INDEX is measured within the
                // track's own FILE.
                offset = 0;
            }
            if (i > 0 && tracks[i].session != tracks[i - 1].session)
                sheet += "  REM SESSION 0" + std::to_string(tracks[i].session) + "\n";
            sheet += std::string("  TRACK ") + number + (tracks[i].data ? " MODE1/2352\n" : " AUDIO\n");
            if (layout.cueText && !tracks[i].title.empty())
                sheet += "    TITLE \"" + tracks[i].title + "\"\n";
            // Track 1's performer has already been written as the disc's performer, so it is not
            // repeated here.
            if (layout.cueText && i > 0 && !tracks[i].performer.empty())
                sheet += "    PERFORMER \"" + tracks[i].performer + "\"\n";
            // With one .bin, a track that follows a 150-frame track gets INDEX 01 00:02:00.
            sheet += "    INDEX 01 " + Msf(offset) + "\n";
            offset += tracks[i].frames;
        }
        image->path = folder + "/" + name + ".cue";
    } else {
        // The .toc branch supports only the single <name>.bin.
        if (layout.filePerTrack || !layout.dataName.empty()) {
            *error = "a .toc takes one data file of the sheet's name";
            return false;
        }
        if (!WriteFile(bin, "", parts, error))
            return false;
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
            // Each FILE line gives the track's start and length within the one .bin, so the offset
            // keeps growing.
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

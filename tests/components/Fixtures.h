#pragma once
// Tiny media files made with the ffmpeg command line (two seconds each, small pictures): once for
// the whole test run by its fixture step, or, for a test program run by hand, once per program in a
// temporary folder that lives as long as the program. Tests never change them.

#include <QStringList>

#include <string>

namespace vidlume::test {

// The path of a fixture by name; the file is made on first use. Fails the calling test (and
// returns an empty path) when ffmpeg cannot make it.
//   h264_aac.mp4    H.264 320x240 25 fps + AAC 44.1 kHz stereo, MP4
//   h264_aac.mov    the same in QuickTime
//   video_only.mp4  H.264 320x240, no sound
//   mpeg2.mpg       MPEG-2 video 352x288 + MPEG-1 Layer II audio, program stream
//   mpeg4_mp3.avi   MPEG-4 Part 2 (xvid tag) 320x240 + MP3, AVI
//   wmv2.wmv        WMV 8 + WMA 2, ASF
//   flv1.flv        Sorenson H.263 + MP3, FLV
//   hd.mp4          H.264 1280x720 30 fps + AAC 48 kHz
//   tone.wav        PCM 16-bit 44.1 kHz stereo
//   tone.mp3        MP3 44.1 kHz stereo
//   tone.m4a        AAC 48 kHz stereo in MP4
//   truncated.mp4   the first 3000 bytes of h264_aac.mp4
//   empty.mp4       zero bytes
//   text.mp4        a text file with a lying extension
//   dvd             a video DVD folder (its AUDIO_TS and VIDEO_TS), made with dvdauthor; a name
//                   below it ("dvd/VIDEO_TS", "dvd/VIDEO_TS/VTS_01_0.IFO") makes it too. Layout:
//                   VTS 1: AC-3 "en" + MPEG audio "de" + subpicture "en", PAL 352x288.
//                     titles 1..3 = PGC 1 (4 s, sectors 0..241, 4 chapters), PGC 2 (2 s,
//                     242..384), PGC 3 (0.4 s, 385..434: under 100 sectors); title 4's chapters
//                     run PGC 1, PGC 2, PGC 1 (10 s; its own PGC 4 shares PGC 2's cells).
//                     VTS_01_1/2/3.VOB hold 150/150/135 sectors. No menus (no VIDEO_TS.VOB).
//                     Sector numbers as dvdauthor lays them out: tests read them from the IFO.
//                     The subtitle (PGC 1 and 2) is a yellow box 160x48 at 96,200, from 0.5 s to
//                     3.5 s of each clip; the palette of the PGCs holds its colour.
//                   VTS 2: no audio, no subpicture; title 1 = PGC 1, 2 s (sectors 0..100).
//   dvd.iso         the dvd folder as an ISO 9660/UDF image (genisoimage -dvd-video), volume
//                   label VIDLUME_DVD; its VIDEO_TS path is FixturePath("dvd.iso") + "/VIDEO_TS"
std::string FixturePath(const std::string& name);

// Makes every fixture above in the folder (the test run's fixture step); false with the reason.
bool MakeAllFixtures(const std::string& folder, std::string* error);

// Runs the ffmpeg command line ("-nostdin -hide_banner -loglevel error -y" and the arguments);
// false, with what ffmpeg said, when it fails.
bool RunFfmpeg(const QStringList& arguments, std::string* error);

// Runs a program (all[0], found on PATH) with the arguments, standard input from the file input and
// standard output into the file output (each /dev/null when empty); false, with what it said on
// standard error, when it fails.
bool RunProgram(const QStringList& all, const QString& input, const QString& output, std::string* error);

// A new empty folder for a test's outputs, removed when the program ends.
std::string ScratchFolder();

} // namespace vidlume::test

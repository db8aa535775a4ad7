// The video DVD reading: CDvdVolume over the DVD fixture as a folder and as an ISO image, the DVD
// title source's ranges and whole-file reads, and the second demultiplexer on a title's ranges.

#include "TestGraph.h"

#include "components/sources/CLavfDemultiplexer.h"
#include "platform/com/CClassRegistry.h"
#include "platform/disc/CDvdVolume.h"
#include "platform/disc/IDvdTitleRanges.h"
#include "tests/components/Fixtures.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace vidlume;
using namespace vidlume::test;

namespace {

constexpr REFERENCE_TIME kSecond = kUnitsPerSecond;
constexpr uint32_t kSector = CDvdVolume::kSectorSize;

// The fixture disc as a plain folder; each test opens either this path or the image path, and
// expects the same sectors from both.
std::string VideoTs() { return FixturePath("dvd/VIDEO_TS"); }
// The path runs through the .iso file as if it were a folder. CDvdVolume and the title source must
// open the image and find VIDEO_TS inside it.
std::string ImageVideoTs() { return FixturePath("dvd.iso") + "/VIDEO_TS"; }

// The fixture's title set 1 VOB files end to end.
std::vector<uint8_t> TitleSetBytes()
{
    // The three files joined are the reference that title sector reads are compared with: title
    // sector n is the bytes from n * kSector on.
    std::vector<uint8_t> all;
    for (const char* part : { "/VTS_01_1.VOB", "/VTS_01_2.VOB", "/VTS_01_3.VOB" }) {
        auto bytes = ReadWholeFile(VideoTs() + part);
        all.insert(all.end(), bytes.begin(), bytes.end());
    }
    return all;
}

// last is inclusive. Sectors(vobs, 140, 159) is 20 sectors, ending at the byte before (159 + 1) *
// kSector.
std::vector<uint8_t> Sectors(const std::vector<uint8_t>& all, uint32_t first, uint32_t last)
{
    return std::vector<uint8_t>(all.begin() + first * kSector, all.begin() + (last + 1) * kSector);
}

// The filter comes back even when Load fails, so callers must check *hr. An empty pointer comes
// back only when creation or the IFileSourceFilter query fails.
ComPtr<IBaseFilter> LoadTitleSource(const std::string& path, HRESULT* hr)
{
    RegisterSourceGroup();
    ComPtr<IBaseFilter> source;
    *hr = CoCreateInstance(CLSID_DVDTitleSource, &source);
    if (FAILED(*hr))
        return {};
    ComPtr<IFileSourceFilter> file;
    if (FAILED(*hr = source.As(&file)))
        return {};
    *hr = file->Load(path, nullptr);
    return source;
}

// Every byte a source's output pin serves, through its IAsyncReader, in odd-sized reads.
std::vector<uint8_t> PullAll(IBaseFilter* source)
{
    ComPtr<IPin> out;
    EXPECT_EQ(source->FindPin("Output", out.ReleaseAndGetAddressOf()), S_OK);
    ComPtr<IAsyncReader> reader;
    EXPECT_EQ(out.As(&reader), S_OK);
    if (!reader)
        return {};
    int64_t total = 0, available = 0;
    EXPECT_EQ(reader->Length(&total, &available), S_OK);
    std::vector<uint8_t> bytes(static_cast<size_t>(total));
    // Each read is capped at 10,000 bytes or what is left, so the last read is short.
    for (int64_t at = 0; at < total;) {
        int32_t got = 0;
        const HRESULT hr = reader->SyncRead(at, int32_t(std::min<int64_t>(10'000, total - at)), bytes.data() + at, &got);
        EXPECT_EQ(hr, S_OK);
        // Stopping on zero bytes keeps a reader that reports success without data from looping
        // forever.
        if (FAILED(hr) || got == 0)
            break;
        at += got;
    }
    int32_t got = -1;
    uint8_t past;
    // A read starting exactly at the end must give S_FALSE and zero bytes: the end of data, not an
    // error.
    EXPECT_EQ(reader->SyncRead(total, 1, &past, &got), S_FALSE);
    EXPECT_EQ(got, 0);
    return bytes;
}

// Sets the scrambling bits of every video packet in the file (a CSS disc read without its keys).
void ScrambleVideo(const std::string& path)
{
    auto bytes = ReadWholeFile(path);
    // Only whole sectors are visited; a partial sector at the end of the file is left alone.
    for (size_t s = 0; s + kSector <= bytes.size(); s += kSector) {
        uint8_t* p = bytes.data() + s;
        // The MPEG-2 pack header is 14 bytes plus the stuffing count in the low three bits of byte
        // 13, so this is where the first packet starts.
        const size_t pes = 14 + (p[13] & 7);
        // 0xBA checks the pack start code, and stream id 0xE0 marks a video packet. Byte 6 of the
        // packet holds the scrambling control bits; OR-ing 0x10 makes them nonzero.
        if (p[3] == 0xBA && p[pes + 3] == 0xE0)
            p[pes + 6] |= 0x10;
    }
    WriteWholeFile(path, bytes);
}

std::string CopyOfDvd()
{
    // Copies only the plain files of the fixture's VIDEO_TS into a scratch folder, so tests can
    // damage the copies and leave the fixture as it is.
    const QString copy = QString::fromStdString(ScratchFolder()) + "/disc";
    QDir().mkpath(copy + "/VIDEO_TS");
    QDir from(QString::fromStdString(VideoTs()));
    for (const QString& name : from.entryList(QDir::Files))
        QFile::copy(from.filePath(name), copy + "/VIDEO_TS/" + name);
    return copy.toStdString() + "/VIDEO_TS";
}

} // namespace

// The folder and the image hold the same disc: same information files, the same title sectors
// (read across the VOB files' boundaries), and each its own label.
TEST(DvdVolumeTest, FolderAndImageReadTheSameDisc)
{
    const std::vector<uint8_t> vobs = TitleSetBytes();
    // 435 sectors is the length of title set 1. The checks below split it by VOB file as 150 + 150
    // + 135.
    ASSERT_EQ(vobs.size(), 435u * kSector);
    const auto ifo = ReadWholeFile(VideoTs() + "/VTS_01_0.IFO");
    struct Case {
        std::string path;
        QString label;
    };
    // Four cases: folder and image, each opened both by its VIDEO_TS path and by the title set's
    // VOB pattern. The expected label depends only on folder versus image.
    for (const Case& c : { Case { VideoTs(), "dvd" }, Case { ImageVideoTs(), "VIDLUME_DVD" },
             Case { VideoTs() + "/VTS_01_?.VOB", "dvd" }, Case { ImageVideoTs() + "/VTS_01_?.VOB", "VIDLUME_DVD" } }) {
        SCOPED_TRACE(c.path);
        QString error;
        auto volume = CDvdVolume::Open(QString::fromStdString(c.path), &error);
        ASSERT_TRUE(volume) << error.toStdString();
        EXPECT_EQ(volume->GetLabel(), c.label);
        QByteArray info;
        ASSERT_TRUE(volume->ReadInfoFile(1, &info));
        EXPECT_EQ(std::vector<uint8_t>(info.begin(), info.end()), ifo);
        // Only title sets 1 and 2 exist (set 3 counts 0 sectors below), and 0 is refused as a
        // title set number too.
        EXPECT_FALSE(volume->ReadInfoFile(3, &info));
        EXPECT_FALSE(volume->ReadInfoFile(0, &info));
        ASSERT_EQ(volume->GetTitleSectorCount(1), 435u);
        // Title set 2 is exactly the size of its one VOB file.
        EXPECT_EQ(volume->GetTitleSectorCount(2) * kSector, ReadWholeFile(VideoTs() + "/VTS_02_1.VOB").size());
        EXPECT_EQ(volume->GetTitleSectorCount(3), 0u);

        std::vector<uint8_t> read(435 * kSector);
        // One read of all 435 sectors must cross both boundaries between VOB files.
        ASSERT_EQ(volume->ReadTitleSectors(1, 0, 435, read.data()), S_OK);
        EXPECT_TRUE(read == vobs);
        std::vector<uint8_t> some(20 * kSector);
        // VOB 1 holds sectors 0-149, so this read takes sectors 140-149 from it and 150-159 from
        // VOB 2.
        ASSERT_EQ(volume->ReadTitleSectors(1, 140, 20, some.data()), S_OK);
        EXPECT_TRUE(some == Sectors(vobs, 140, 159)) << "across VTS_01_1.VOB and VTS_01_2.VOB";
        // 430 + 6 = 436 runs one sector past the last, 434, so the read is refused as a whole
        // rather than cut short.
        EXPECT_EQ(volume->ReadTitleSectors(1, 430, 6, some.data()), E_INVALIDARG);
        // A start past the end is refused even with a count of zero.
        EXPECT_EQ(volume->ReadTitleSectors(1, 436, 0, some.data()), E_INVALIDARG);
        EXPECT_EQ(volume->ReadTitleSectors(3, 0, 1, some.data()), E_INVALIDARG);

        EXPECT_EQ(volume->GetVobSectorCount(1, 2), 150u);
        EXPECT_EQ(volume->GetVobSectorCount(1, 3), 135u);
        EXPECT_EQ(volume->GetVobSectorCount(1, 4), 0u);
        // VOB-relative sector 0 of file 2 is title sector 150, hence Sectors(vobs, 150, 169).
        ASSERT_EQ(volume->ReadVobSectors(1, 2, 0, 20, some.data()), S_OK);
        EXPECT_TRUE(some == Sectors(vobs, 150, 169));
    }
}

// Whatever is not a video DVD gives no volume and a reason, never a crash.
TEST(DvdVolumeTest, RefusesWhatIsNoVideoDvd)
{
    const std::string scratch = ScratchFolder();
    QDir().mkpath(QString::fromStdString(scratch + "/empty"));
    const auto image = ReadWholeFile(FixturePath("dvd.iso"));
    // The first 100 KiB of the image.
    WriteWholeFile(scratch + "/cut.iso", std::vector<uint8_t>(image.begin(), image.begin() + 100 * 1024));
    std::vector<uint8_t> noise(image.size());
    // Noise as large as the real image, so a size check alone cannot reject it; it is generated
    // from i and is the same on every run.
    for (size_t i = 0; i < noise.size(); ++i)
        noise[i] = uint8_t(i * 2654435761u >> 13);
    WriteWholeFile(scratch + "/noise.iso", noise);
    const std::string cases[] = {
        scratch + "/missing/VIDEO_TS",
        scratch + "/empty/VIDEO_TS",
        scratch + "/empty",
        FixturePath("text.mp4") + "/VIDEO_TS",
        FixturePath("empty.mp4") + "/VIDEO_TS",
        scratch + "/cut.iso/VIDEO_TS",
        scratch + "/noise.iso/VIDEO_TS/VTS_01_?.VOB",
        "/dev/null/VIDEO_TS",
        "",
    };
    for (const std::string& path : cases) {
        SCOPED_TRACE(path);
        QString error;
        // Each case must return no volume and fill the error text.
        EXPECT_FALSE(CDvdVolume::Open(QString::fromStdString(path), &error));
        EXPECT_FALSE(error.isEmpty());
    }
}

// An image cut short opens (its file system is at the front) but its missing sectors read as
// errors.
TEST(DvdVolumeTest, ImageCutShortFailsItsReads)
{
    const auto image = ReadWholeFile(FixturePath("dvd.iso"));
    const std::string cut = ScratchFolder() + "/half.iso";
    WriteWholeFile(cut, std::vector<uint8_t>(image.begin(), image.begin() + image.size() / 2));
    QString error;
    auto volume = CDvdVolume::Open(QString::fromStdString(cut + "/VIDEO_TS"), &error);
    // Either result is accepted. If the volume opens, the title still counts sectors, and reading
    // them all must fail rather than return fewer.
    if (!volume)
        return SUCCEED() << "refused at once: " << error.toStdString();
    const uint32_t count = volume->GetTitleSectorCount(1);
    std::vector<uint8_t> all(size_t(count) * kSector);
    EXPECT_NE(count, 0u);
    EXPECT_TRUE(FAILED(volume->ReadTitleSectors(1, 0, count, all.data())));
}

TEST(DvdVolumeTest, TitleSetOfVobPattern)
{
    const std::pair<const char*, int> cases[] = {
        { "/srv/dvd/VIDEO_TS/VTS_07_?.VOB", 7 },
        { "E:\\VIDEO_TS\\VTS_01_?.VOB", 1 },
        { "VTS_12_?.vob", 12 },
        { "/srv/dvd/VIDEO_TS/VTS_07_1.VOB", 0 },
        { "/srv/dvd/VIDEO_TS/VTS_00_?.VOB", 0 },
        { "/srv/dvd/VIDEO_TS/VTS_7_?.VOB", 0 },
        { "/srv/dvd/VIDEO_TS/XVTS_07_?.VOB", 0 },
        { "", 0 },
    };
    // The accepted pattern is VTS_ plus two digits, set 00 excluded, then _?.VOB. Any folder
    // prefix with either separator is allowed, and the extension may be lower case. A named file
    // such as _1.VOB, a one-digit set or an extra leading character gives 0.
    for (const auto& [pattern, set] : cases)
        EXPECT_EQ(TitleSetOfVobPattern(pattern), set) << pattern;
}

// The output pin serves the ranges' bytes end to end, also where a range crosses from one VOB
// file into the next; without ranges the whole title set.
TEST(DvdTitleSourceTest, DeliversTheRangesEndToEnd)
{
    const std::vector<uint8_t> vobs = TitleSetBytes();
    for (const std::string& videoTs : { VideoTs(), ImageVideoTs() }) {
        SCOPED_TRACE(videoTs);
        HRESULT hr;
        auto source = LoadTitleSource(videoTs + "/VTS_01_?.VOB", &hr);
        ASSERT_EQ(hr, S_OK);
        // Without ranges the pin serves the whole title set.
        EXPECT_TRUE(PullAll(source.Get()) == vobs);

        ComPtr<IDvdTitleRanges> ranges;
        ASSERT_EQ(source.As(&ranges), S_OK);
        // Ranges are inclusive and are served in the order added, not sorted: 140-160, then 10-12,
        // then 434.
        ASSERT_EQ(ranges->AddRange(140, 160), S_OK);
        ASSERT_EQ(ranges->AddRange(10, 12), S_OK);
        ASSERT_EQ(ranges->AddRange(434, 434), S_OK);
        // Refused: first after last.
        EXPECT_EQ(ranges->AddRange(12, 10), E_INVALIDARG);
        // Refused because 435 is one past the last sector.
        EXPECT_EQ(ranges->AddRange(400, 435), E_INVALIDARG);
        std::vector<uint8_t> want = Sectors(vobs, 140, 160);
        for (auto more : { Sectors(vobs, 10, 12), Sectors(vobs, 434, 434) })
            want.insert(want.end(), more.begin(), more.end());
        EXPECT_TRUE(PullAll(source.Get()) == want);
        int64_t length = 0;
        ASSERT_EQ(ranges->GetLength(&length), S_OK);
        // 21 + 3 + 1 = 25 sectors.
        EXPECT_EQ(length, int64_t(want.size()));
    }
}

// Copying a disc file by file: each VOB file loads by itself and reads whole, in blocks.
TEST(DvdTitleSourceTest, ReadsSingleVobFilesWhole)
{
    for (const std::string& videoTs : { VideoTs(), ImageVideoTs() }) {
        for (const char* name : { "VTS_01_2.VOB", "VTS_01_3.VOB", "VTS_02_1.VOB" }) {
            SCOPED_TRACE(videoTs + "/" + name);
            const auto want = ReadWholeFile(VideoTs() + "/" + name);
            HRESULT hr;
            auto source = LoadTitleSource(videoTs + "/" + name, &hr);
            ASSERT_EQ(hr, S_OK);
            ComPtr<IDvdTitleRanges> ranges;
            ASSERT_EQ(source.As(&ranges), S_OK);
            ASSERT_EQ(ranges->AddRange(0, 3), S_OK);
            // SetRanges with no ranges drops the range just added, so the source falls back to the
            // whole loaded file.
            ASSERT_EQ(ranges->SetRanges(nullptr, 0), S_OK);
            int64_t length = 0;
            ASSERT_EQ(ranges->GetLength(&length), S_OK);
            ASSERT_EQ(length, int64_t(want.size()));
            std::vector<uint8_t> got(want.size());
            const uint32_t block = 100'000;
            // Blocks of 100,000 bytes; the last one holds whatever remains.
            for (size_t at = 0; at < got.size(); at += block)
                ASSERT_EQ(ranges->Read(got.data() + at, uint32_t(std::min<size_t>(block, got.size() - at))), S_OK);
            EXPECT_TRUE(got == want);
            uint8_t past[1];
            EXPECT_TRUE(FAILED(ranges->Read(past, 1)));
        }
    }
    HRESULT hr;
    // Title set 1 has no fourth VOB file (GetVobSectorCount(1, 4) is 0).
    LoadTitleSource(VideoTs() + "/VTS_01_4.VOB", &hr);
    EXPECT_EQ(hr, HResultFromWin32(ERROR_FILE_NOT_FOUND));
    // There is no title set 3.
    LoadTitleSource(VideoTs() + "/VTS_03_?.VOB", &hr);
    EXPECT_EQ(hr, HResultFromWin32(ERROR_FILE_NOT_FOUND));
    LoadTitleSource(ScratchFolder() + "/VIDEO_TS/VTS_01_?.VOB", &hr);
    // The scratch folder has no VIDEO_TS, so a missing path is reported rather than a missing
    // file.
    EXPECT_EQ(hr, HResultFromWin32(ERROR_PATH_NOT_FOUND));
}

// Scrambled video data (a CSS disc without its keys) fails the load, and a read of it later;
// data that is no program stream fails the demultiplexer's connection. Nothing crashes.
TEST(DvdTitleSourceTest, ScrambledOrDamagedDataIsAnError)
{
    const std::string scrambled = CopyOfDvd();
    ScrambleVideo(scrambled + "/VTS_01_1.VOB");
    HRESULT hr;
    LoadTitleSource(scrambled + "/VTS_01_?.VOB", &hr);
    // The load inspects the data and reports the scrambled video of VTS_01_1.VOB.
    EXPECT_EQ(hr, kErrorScrambledDvd);
    QString error;
    // The volume itself still opens, since the file system and information files are intact.
    auto volume = CDvdVolume::Open(QString::fromStdString(scrambled), &error);
    ASSERT_TRUE(volume);
    std::vector<uint8_t> sectors(10 * kSector);
    // Sectors 0-9 lie in the scrambled VTS_01_1.VOB.
    EXPECT_EQ(volume->ReadTitleSectors(1, 0, 10, sectors.data()), kErrorScrambledDvd);
    // Sector 300 is the first sector of VTS_01_3.VOB.
    EXPECT_EQ(volume->ReadTitleSectors(1, 300, 10, sectors.data()), S_OK) << "VTS_01_3.VOB is in the clear";

    const std::string noise = CopyOfDvd();
    // 150 sectors, the size of the VOB file it replaces, so the title's sector count stays 435.
    std::vector<uint8_t> garbage(150 * kSector);
    for (size_t i = 0; i < garbage.size(); ++i)
        garbage[i] = uint8_t(i * 2654435761u >> 11);
    WriteWholeFile(noise + "/VTS_01_1.VOB", garbage);
    auto source = LoadTitleSource(noise + "/VTS_01_?.VOB", &hr);
    // The noise is not reported as scrambled, so the load succeeds and the failure must come from
    // the demultiplexer.
    ASSERT_EQ(hr, S_OK);
    ComPtr<IDvdTitleRanges> ranges;
    ASSERT_EQ(source.As(&ranges), S_OK);
    // The range limits the source to the noise alone, so the demultiplexer sees no program stream
    // at all.
    ASSERT_EQ(ranges->AddRange(0, 149), S_OK);
    DemuxGraph g;
    ASSERT_EQ(AddSource(source.Get(), &g), S_OK);
    EXPECT_TRUE(FAILED(AddDemultiplexer(&g, CLSID_Demultiplexer2, [](IModuleConfig* config) {
        config->SetValue(DEMUX_ProgramStream, VARIANT::I4(1));
        config->CommitChanges();
    })));
}

// A title whose chapters go back to an earlier program chain: three ranges whose times start
// over twice. With the settings the DVD device uses, the demultiplexer names the pins by stream,
// offers AC-3 as such, and plays the three ranges on continuously for their whole 10 s.
TEST(DvdTitleSourceTest, TitleOfSeveralRangesDemultiplexesContinuously)
{
    // PGC 1, PGC 2, PGC 1 from the title set's program chains.
    QString error;
    auto volume = CDvdVolume::Open(QString::fromStdString(VideoTs()), &error);
    ASSERT_TRUE(volume);
    QByteArray ifo;
    ASSERT_TRUE(volume->ReadInfoFile(1, &ifo));
    // Reads size bytes at offset at of the information file as a big-endian unsigned number.
    auto be = [&ifo](int at, int size) {
        uint32_t v = 0;
        for (int i = 0; i < size; ++i)
            v = v << 8 | uint8_t(ifo[at + i]);
        return v;
    };
    // The 4-byte value at 0xCC counts sectors; times 2048 gives the byte offset of the program
    // chain table.
    const int table = int(be(0xCC, 4)) * 2048;
    auto range = [&](int pgc) {
        // The table's entries are 8 bytes each after an 8-byte header. Each entry's second word is
        // the chain's offset from the table, so chain n's entry is at table + 8 + 8 * (n - 1).
        const int chain = table + int(be(table + 8 + 8 * (pgc - 1) + 4, 4));
        const int cells = chain + int(be(chain + 0xE8, 2));
        const int count = uint8_t(ifo[chain + 3]);
        // Returns the first sector of the first cell and the last sector of the last cell, with
        // cell entries 24 bytes apart. With count 3, the last sector is read at cells + 2 * 24 +
        // 20 = cells + 68.
        return std::pair { be(cells + 8, 4), be(cells + (count - 1) * 24 + 20, 4) };
    };

    // A single probe size, 0x01000000 bytes, which is 16 MiB.
    for (int32_t probeSize : { 0x01000000 }) {
        HRESULT hr;
        auto source = LoadTitleSource(VideoTs() + "/VTS_01_?.VOB", &hr);
        ASSERT_EQ(hr, S_OK);
        ComPtr<IDvdTitleRanges> ranges;
        ASSERT_EQ(source.As(&ranges), S_OK);
        // Chain 1, then 2, then 1 again, so the time stamps start over twice.
        for (int pgc : { 1, 2, 1 })
            ASSERT_EQ(ranges->AddRange(range(pgc).first, range(pgc).second), S_OK);
        uint32_t streams[8] {}, count = 0;
        // The audio stream list comes from the title set's information, not from the data.
        ASSERT_EQ(ranges->GetAudioStreams(streams, &count), S_OK);
        ASSERT_EQ(count, 2u);
        EXPECT_EQ(streams[0], 0x0280u) << "AC-3, stereo";
        EXPECT_EQ(streams[1], 0x02C0u) << "MPEG audio, stereo";

        DemuxGraph g;
        ASSERT_EQ(AddSource(source.Get(), &g), S_OK);
        ASSERT_EQ(AddDemultiplexer(&g, CLSID_Demultiplexer2, [probeSize](IModuleConfig* config) {
            config->SetValue(DEMUX_ProgramStream, VARIANT::I4(1));
            config->SetValue(DEMUX_ProbeSize, VARIANT::I4(probeSize));
            config->SetValue(DEMUX_SeekByIndex, VARIANT::I4(0));
            config->SetValue(DEMUX_KeepTimestamps, VARIANT::I4(0));
            config->SetValue(DEMUX_GenerateTimes, VARIANT::I4(1));
            config->SetValue(DEMUX_DropCorrupt, VARIANT::I4(1));
            config->CommitChanges();
        }),
            S_OK);
        const auto* video = g.Find("Video 0xE0");
        const auto* ac3 = g.Find("Audio 0x80");
        const auto* mpeg = g.Find("Audio 0xC0");
        ASSERT_TRUE(video && ac3 && mpeg);
        // The pointer differences are indices in g.outputs: the AC-3 pin must come before the MPEG
        // audio pin.
        EXPECT_LT(ac3 - g.outputs.data(), mpeg - g.outputs.data()) << "audio pins in the title set's order";
        EXPECT_TRUE(g.Find("Subpicture (ID 189/32 @ Prog# 0)"));
        EXPECT_EQ(ac3->sink->ConnectedType().subtype, MEDIASUBTYPE_DOLBY_AC3);
        EXPECT_EQ(RunToEnd(g), EC_COMPLETE);

        for (const auto* o : { video, ac3, mpeg }) {
            SCOPED_TRACE(o->id);
            const auto samples = o->sink->Samples();
            ASSERT_FALSE(samples.empty());
            EXPECT_TRUE(samples.front().discontinuity);
            REFERENCE_TIME first = kNoTime, last = kNoTime, lastDts = kNoTime;
            int backwards = 0;
            for (const auto& s : samples) {
                if (s.dts != kNoTime) {
                    // Counts each decoding time lower than the one before it; restarting chains
                    // must not produce any.
                    backwards += lastDts != kNoTime && s.dts < lastDts;
                    lastDts = s.dts;
                }
                if (s.start != kNoTime) {
                    first = first == kNoTime ? s.start : std::min(first, s.start);
                    last = std::max(last, s.start);
                }
            }
            EXPECT_EQ(backwards, 0);
            // The first start is under 0.2 s.
            EXPECT_LT(first, kSecond / 5);
            // The last start lies between 9.5 s and 10.5 s, the 4 + 2 + 4 s of the three ranges.
            EXPECT_GT(last, 95 * kSecond / 10);
            EXPECT_LT(last, 105 * kSecond / 10);
        }
        // 250 pictures over 10 s is 25 a second.
        EXPECT_EQ(video->sink->Samples().size(), 250u) << "every picture of the 4 + 2 + 4 s";
    }
}

// Sound that only shows in the middle of the title (its packs elsewhere blanked here, with a
// probe that ends before them and a tail without them): the audio pins are there all the same,
// from the title set's list, the streams arrive on them when they show, and they end with the
// rest.
TEST(DvdTitleSourceTest, AudioStreamsThatShowLateGetTheirPins)
{
    const std::string videoTs = CopyOfDvd();
    // Title set 1's first and third files lose their audio packets, so audio remains only in
    // VTS_01_2.VOB (sectors 150-299).
    for (const char* name : { "/VTS_01_1.VOB", "/VTS_01_3.VOB" }) {
        auto bytes = ReadWholeFile(videoTs + name);
        for (size_t s = 0; s + kSector <= bytes.size(); s += kSector) {
            uint8_t* p = bytes.data() + s;
            const size_t pes = 14 + (p[13] & 7);
            // Stream id 0xBD or 0xC0 is rewritten to 0xBE. The packet keeps its length but is
            // skipped as padding.
            if (p[3] == 0xBA && (p[pes + 3] == 0xBD || p[pes + 3] == 0xC0))
                p[pes + 3] = 0xBE; // a padding packet
        }
        WriteWholeFile(videoTs + name, bytes);
    }

    HRESULT hr;
    auto source = LoadTitleSource(videoTs + "/VTS_01_?.VOB", &hr);
    ASSERT_EQ(hr, S_OK);
    DemuxGraph g;
    ASSERT_EQ(AddSource(source.Get(), &g), S_OK);
    ASSERT_EQ(AddDemultiplexer(&g, CLSID_Demultiplexer2, [](IModuleConfig* config) {
        config->SetValue(DEMUX_ProgramStream, VARIANT::I4(1));
        // A 4096-byte probe ends long before the first remaining audio packet, so the audio pins
        // cannot come from probing.
        config->SetValue(DEMUX_ProbeSize, VARIANT::I4(4096));
        config->SetValue(DEMUX_GenerateTimes, VARIANT::I4(1));
        config->CommitChanges();
    }),
        S_OK);
    const auto* ac3 = g.Find("Audio 0x80");
    const auto* mpeg = g.Find("Audio 0xC0");
    ASSERT_TRUE(ac3 && mpeg);
    EXPECT_LT(ac3 - g.outputs.data(), mpeg - g.outputs.data());
    EXPECT_EQ(ac3->sink->ConnectedType().subtype, MEDIASUBTYPE_DOLBY_AC3);
    EXPECT_EQ(mpeg->sink->ConnectedType().majortype, MEDIATYPE_Audio);
    EXPECT_EQ(RunToEnd(g), EC_COMPLETE);
    for (const auto* o : { ac3, mpeg }) {
        SCOPED_TRACE(o->id);
        const auto samples = o->sink->Samples();
        ASSERT_FALSE(samples.empty());
        EXPECT_TRUE(samples.front().discontinuity);
        // The first audio starts after one second, where VTS_01_2.VOB begins.
        EXPECT_GT(samples.front().start, kSecond);
        // Each audio pin must see the end of stream, even though the title's last part carries no
        // audio on it.
        EXPECT_TRUE(o->sink->Ended());
    }
}

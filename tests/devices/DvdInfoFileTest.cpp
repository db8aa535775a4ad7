// The title set reader against information files built byte by byte.

#include "tests/devices/DvdInfoFileTest.h"

#include "devices/DvdInfoFile.h"

#include <gtest/gtest.h>

using namespace vidlume;
using namespace vidlume::test;

namespace {

// English AC-3 5.1, German MPEG-1 stereo.
const std::vector<uint8_t> kEnglishAc3 { 0x00, 0x05, 'e', 'n', 0, 0, 0, 0 };
const std::vector<uint8_t> kGermanMpeg { 0x40, 0x01, 'd', 'e', 0, 0, 0, 0 };

struct ReadTitles {
    CTitleSetInfo set { QStringLiteral("/disc/VIDEO_TS/VTS_01_0.IFO") };
    std::vector<std::unique_ptr<CTitleInfo>> titles;
    DvdTitleSet read;
    bool ok = false;
};

std::unique_ptr<ReadTitles> Read(const QByteArray& file)
{
    auto result = std::make_unique<ReadTitles>();
    result->ok = ReadDvdTitleSet(file, &result->read);
    if (result->ok)
        MakeDvdTitles(result->read, &result->set, &result->titles);
    return result;
}

} // namespace

TEST(DvdInfoFileTest, StreamsAndTitlesAsTheDiscHasThem)
{
    TestTitleSet disc;
    disc.audio = { kEnglishAc3, kGermanMpeg };
    disc.subtitles = { { 'f', 'r' } };
    disc.chains = {
        { 0, 999, 0x01, 0x02, 0x03 },       // 1:02:03
        { 1000, 1999, 0x00, 0x00, 0x30 },   // 30 s
        { 2000, 2050, 0x00, 0x00, 0x05 },   // 50 sectors
    };
    disc.titles = {
        { 1, 1, 2, 1 }, // returns to the first chain after the second
        { 3 },          // under 100 sectors: left out
        { 2, 3 },
    };
    auto read = Read(MakeInfoFile(disc));
    ASSERT_TRUE(read->ok);
    EXPECT_TRUE(read->read.problems.isEmpty()) << read->read.problems.join("; ").toStdString();
    EXPECT_EQ(read->set.m_audioStreams, QStringList({ "English (Dolby Digital, 5.1 Surround)", "Deutsch (MPEG-1, Stereo)" }));
    EXPECT_EQ(read->set.m_subtitles, QStringList({ QString::fromUtf8("Français") }));
    ASSERT_EQ(read->titles.size(), 2u);
    const CTitleInfo& first = *read->titles[0];
    EXPECT_EQ(first.m_sectorRanges, (std::vector<CSectorRange> { { 0, 999 }, { 1000, 1999 }, { 0, 999 } }));
    EXPECT_EQ(first.m_duration, 2 * 3723 + 30);
    EXPECT_EQ(first.GetVobPattern(), "/disc/VIDEO_TS/VTS_01_?.VOB");
    EXPECT_EQ(read->titles[1]->m_sectorRanges, (std::vector<CSectorRange> { { 1000, 1999 }, { 2000, 2050 } }));
}

// A chain's sectors run from its first program's entry cell to the largest last sector of the
// cells up to its last program's entry cell; a title with a range that ends before it begins is
// one the title source could never read, and is not listed however long the range looks.
TEST(DvdInfoFileTest, RangesFromTheProgramsCellsAndOnlyValidOnesListed)
{
    TestTitleSet disc;
    disc.audio = { kEnglishAc3 };
    disc.chains = { { 0, 0, 0, 1, 0 }, { 0, 0, 0, 2, 0 }, { 5000, 100, 0, 3, 0 }, { 600, 900, 0, 4, 0 } };
    const std::vector<std::pair<uint32_t, uint32_t>> cells { { 100, 199 }, { 200, 450 }, { 300, 399 }, { 400, 499 } };
    disc.cellLayouts = {
        { 0, { { 1, 3 }, cells } }, // cell 4 lies after the last program's entry cell
        { 1, { { 3, 1 }, cells } }, // the last program's entry cell comes before the first's
    };
    disc.titles = { { 1 }, { 2 }, { 3 }, { 1, 3 }, { 4, 1 } };
    auto read = Read(MakeInfoFile(disc));
    ASSERT_TRUE(read->ok);
    EXPECT_EQ(read->read.programChains[0].firstSector, 100u);
    EXPECT_EQ(read->read.programChains[0].lastSector, 450u);
    EXPECT_EQ(read->read.programChains[1].firstSector, 300u);
    EXPECT_EQ(read->read.programChains[1].lastSector, 0u);
    ASSERT_EQ(read->titles.size(), 2u);
    EXPECT_EQ(read->titles[0]->m_sectorRanges, (std::vector<CSectorRange> { { 100, 450 } }));
    EXPECT_EQ(read->titles[1]->m_sectorRanges, (std::vector<CSectorRange> { { 600, 900 }, { 100, 450 } }));
}

TEST(DvdInfoFileTest, NoTitlesFromASetWithoutSound)
{
    TestTitleSet disc;
    disc.chains = { { 0, 5000, 0, 0x10, 0 } };
    disc.titles = { { 1 } };
    auto read = Read(MakeInfoFile(disc));
    ASSERT_TRUE(read->ok);
    EXPECT_TRUE(read->titles.empty());
}

// A damaged file never reads past its end; what can be read is kept, and the problems are told.
TEST(DvdInfoFileTest, DamagedEntriesAreLeftOut)
{
    TestTitleSet disc;
    disc.audio = { kEnglishAc3 };
    disc.chains = { { 0, 999, 0, 1, 0 }, { 1000, 1999, 0, 1, 0 } };
    disc.titles = { { 0, 1, 9, 1, 2 }, { 2 } }; // chain 0 and chain 9 do not exist
    const QByteArray whole = MakeInfoFile(disc);

    auto read = Read(whole);
    ASSERT_TRUE(read->ok);
    ASSERT_EQ(read->titles.size(), 2u);
    EXPECT_EQ(read->titles[0]->m_sectorRanges, (std::vector<CSectorRange> { { 0, 999 }, { 1000, 1999 } }))
        << "a bad chapter between two of one chain does not split the run";
    EXPECT_EQ(read->read.problems.size(), 1);

    for (qsizetype size : { qsizetype(0), qsizetype(0x255), qsizetype(0x256), qsizetype(2048 + 12), qsizetype(2 * 2048 + 40), whole.size() - 1 }) {
        SCOPED_TRACE(size);
        auto cut = Read(whole.left(size));
        EXPECT_EQ(cut->ok, size >= 0x256);
        if (cut->ok && size < whole.size() - 100) {
            EXPECT_FALSE(cut->read.problems.isEmpty());
        }
    }
}

TEST(DvdInfoFileTest, AudioDescriptionsAndLanguageNames)
{
    const struct {
        std::vector<uint8_t> attributes;
        const char* description;
    } cases[] = {
        { { 0x00, 0x05, 'e', 'n' }, "English (Dolby Digital, 5.1 Surround)" },
        { { 0x60, 0x01, 'i', 'w' }, "Hebrew (MPEG-2, Stereo)" },
        { { 0x80, 0x00, 'j', 'a' }, "Japanese (LPCM, 1 channels)" },
        { { 0xC0, 0x03, 'z', 'u' }, "Zulu (DTS, 4 channels)" },
        { { 0x20, 0x01, 0, 0 }, "Unspecified language (Unknown audio format, Stereo)" },
        { { 0xE0, 0x01, 'x', 'x' }, "Unspecified language (Unknown audio format, Stereo)" },
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> attributes = c.attributes;
        attributes.resize(8);
        EXPECT_EQ(DescribeAudioStream(attributes.data()), c.description);
    }
    EXPECT_EQ(GetLanguageName('i' << 8 | 'n'), "Indonesian");
    EXPECT_EQ(GetLanguageName('h' << 8 | 'r'), "Hrvatski");
}

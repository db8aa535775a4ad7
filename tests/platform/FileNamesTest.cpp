// File names are bytes: whatever a directory holds must come back byte for byte.

#include "platform/files/FileNames.h"

#include <gtest/gtest.h>

using namespace vidlume;

TEST(FileNamesTest, EveryNameRoundTripsAndValidTextReadsAsText)
{
    struct Case {
        const char* what;
        QByteArray bytes;
        bool text; // reads as the same text Qt's UTF-8 decoding gives
    };
    const Case cases[] = {
        { "plain", "clip.mp4", true },
        { "UTF-8 with two-, three- and four-byte letters", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xac.mp4", true },
        { "a Latin-1 letter", "caf\xe9.mp4", false },
        { "a sequence cut short at the end", "clip\xe2\x82", false },
        { "an overlong slash", "a\xc0\xaf" "b", false },
        { "an encoded surrogate", "\xed\xa0\x80x", false },
        { "a value past Unicode", "\xf4\x90\x80\x80", false },
        { "a stray continuation byte and a 0xFF", "\x80\xff", false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString name = DecodeFileName(c.bytes);
        EXPECT_EQ(EncodeFileName(name), c.bytes);
        if (c.text)
            EXPECT_EQ(name, QString::fromUtf8(c.bytes));
        else
            EXPECT_NE(EncodeFileName(QString::fromUtf8(c.bytes)), c.bytes) << "the case would not show the fault";
    }
}

TEST(FileNamesTest, TwoNamesThatDifferInAByteStayDifferent)
{
    // Both would read as "caf\uFFFD" through a lossy decoding.
    EXPECT_NE(DecodeFileName("caf\xe9"), DecodeFileName("caf\xe8"));
    EXPECT_EQ(FileNameBytes(DecodeFileName("caf\xe9")), std::string("caf\xe9"));
}

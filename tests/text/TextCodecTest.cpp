/*
 * Runs the text conversions on fixed inputs: UTF-8 to code page 932 and back, whole files whose
 * encoding a byte order mark decides, and the cleaning of malformed UTF-8. The tests share no
 * state and can run in any order. Bad input is expected to give a substitute rather than a
 * failure: 3F where code page 932 is written, U+FFFD where UTF-8 is.
 */
#include "text/TextCodec.h"

#include "support/HexBytes.h"

#include <gtest/gtest.h>

using namespace kestrel;

TEST(Cp932Writing, VectorsOfTheMeasuredConverter)
{
    // E4 and E5 belong together: ～ (U+FF5E) has the bytes 81 60, while its look-alike U+301C must
    // give 3F, so an editor that swaps one for the other breaks a row.
    const struct {
        const char* id;
        std::string utf8;
        std::string bytes;
    } cases[] = {
        {"E1", "㈱①№℡㍻", "87 8A 87 40 87 82 87 84 87 7E"},
        {"E2", "髙﨑德ⅰ丨", "FB FC FA B1 FA BA FA 40 FA 68"},
        {"E3", "Ⅰ￢∵", "87 54 81 CA 81 E6"},
        {"E4", "～－∥○ｱ\\~", "81 60 81 7C 81 61 81 9B B1 5C 7E"},
        {"E5", "\u301C\u2212\u2016\u2014\u203E", "3F 3F 3F 3F 3F"},
        {"E6", "\u00A5\u00A2", "5C 81 91"},
        {"E7", "A\U0001F600B", "41 3F 42"},
        {"E8a", "\u00A0", "3F"},
        {"E8b", "\u00E9", "3F"},
        {"E9", "\x1A\x7F", "1A 7F"},
        {"tag characters, which glibc drops", "A\U000E0001B\U000E007F", "41 3F 42 3F"},
        {"invalid UTF-8", "A\xFF\xE3\x81", "41 3F 3F"},
        {"empty", "", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HexBytes(Utf8ToCp932(c.utf8)), c.bytes) << c.id;
}

TEST(Cp932Reading, ValidAndInvalidBytes)
{
    EXPECT_EQ(Cp932ToUtf8("\x31\x32\x33\x2C\x81\x9B"), "123,○");
    EXPECT_EQ(Cp932ToUtf8("\x87\x8A\xFB\xFC"), "㈱髙");
    EXPECT_EQ(Cp932ToUtf8("\x81 A"), "\uFFFD A"); // a bad trail that is ASCII is kept
    EXPECT_EQ(Cp932ToUtf8("A\x81"), "A\uFFFD");   // a lead byte cut off at the end
    EXPECT_EQ(Cp932ToUtf8(""), "");
}

TEST(TextFiles, ByteOrderMarksDecideTheEncoding)
{
    const std::string expected = "123,○";
    // The literal is split because a hex escape takes every hex digit after it: \xBF123 would be
    // read as one escape.
    EXPECT_EQ(DecodeTextFile("\xEF\xBB\xBF"
                             "123,\xE2\x97\x8B"),
              expected);
    // The length is passed because the text holds NULs: 2 bytes of mark and 5 units of 2 bytes
    // make 12.
    EXPECT_EQ(DecodeTextFile(std::string("\xFF\xFE"
                                         "1\0"
                                         "2\0"
                                         "3\0"
                                         ",\0"
                                         "\xCB\x25",
                                         12)),
              expected);
    EXPECT_EQ(DecodeTextFile(std::string("\xFE\xFF"
                                         "\0"
                                         "1\0"
                                         "2\0"
                                         "3\0"
                                         ",\x25\xCB",
                                         12)),
              expected);
    EXPECT_EQ(DecodeTextFile("123,\x81\x9B"), expected);
    // UTF-8 without a mark is read as code page 932, as the file format says.
    EXPECT_NE(DecodeTextFile("123,\xE2\x97\x8B"), expected);
    // A surrogate pair and a lone surrogate.
    EXPECT_EQ(DecodeTextFile(std::string("\xFF\xFE\x3D\xD8\x00\xDE\x00\xD8", 8)), "\U0001F600\uFFFD");
}

TEST(Utf8, InvalidSequencesBecomeReplacementCharacters)
{
    EXPECT_EQ(SanitizeUtf8("ok ✓"), "ok ✓");
    EXPECT_EQ(SanitizeUtf8("a\xFF"
                           "b"),
              "a\uFFFD"
              "b");
    EXPECT_EQ(SanitizeUtf8("a\xE3\x81"
                           "b"),
              "a\uFFFD"
              "b");                                                // a cut sequence is one U+FFFD
    EXPECT_EQ(SanitizeUtf8("\xED\xA0\x80"), "\uFFFD\uFFFD\uFFFD"); // surrogates are not UTF-8
    // C0 can start no UTF-8 sequence, so AF is not taken as its continuation and each byte gets
    // its own U+FFFD.
    EXPECT_EQ(SanitizeUtf8("\xC0\xAF"), "\uFFFD\uFFFD");
}

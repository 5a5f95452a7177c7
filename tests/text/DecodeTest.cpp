/*
 * Checks how page bytes in EUC-JP and UTF-8 become UTF-8 text, through DecodeMultiByte, which
 * reports failure by its result, and DecodeHtml, which throws. Fixed vectors pin single characters
 * and the number of U+FFFD given for bad input. ICU serves as the reference for the whole EUC-JP
 * code space, and random bytes check that the output is valid UTF-8. The helpers turn hex text
 * into bytes and decoded text into code points, so that failures can be read.
 */
#include "text/Decode.h"

#include <gtest/gtest.h>
#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>
#include <unicode/ustring.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

using namespace kestrel;

namespace {

// Turns hex text into bytes, two digits to a byte; a last digit without a partner is dropped.
std::string bytesOf(std::string_view hexText)
{
    std::string out;
    int high = -1;
    for (char c : hexText) {
        int v = -1;
        if (c >= '0' && c <= '9')
            v = c - '0';
        else if (c >= 'A' && c <= 'F')
            v = c - 'A' + 10;
        else if (c >= 'a' && c <= 'f')
            v = c - 'a' + 10;
        if (v < 0)
            continue;
        if (high < 0) {
            high = v;
        } else {
            // For "A4", high is 10 and v is 4, which gives A0 | 04 = A4.
            out += static_cast<char>(high << 4 | v);
            high = -1;
        }
    }
    return out;
}

// The code points of UTF-8 text, as "U+XXXX" words.
std::string codePoints(std::string_view utf8)
{
    std::string out;
    std::size_t i = 0;
    while (i < utf8.size()) {
        // Expects well-formed UTF-8, since the lead byte alone decides the length. E3 81 82 starts
        // with E3 & 0F = 3, then 3 << 6 | 01 = C1, then C1 << 6 | 02 = U+3042.
        const auto b = static_cast<unsigned char>(utf8[i]);
        const int length = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        char32_t c = length == 1 ? b : length == 2 ? (b & 0x1F) : length == 3 ? (b & 0x0F) : (b & 0x07);
        for (int k = 1; k < length && i + k < utf8.size(); ++k)
            c = (c << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        i += length;
        char word[16];
        std::snprintf(word, sizeof word, "%sU+%04X", out.empty() ? "" : " ", static_cast<unsigned>(c));
        out += word;
    }
    return out;
}

} // namespace

TEST(EucJpDecoding, VectorsOfCodePage51932)
{
    // D13 and D15 differ in what a replacement uses up. After A4, the byte 41 is no trail, so it
    // is kept and read as a letter. A9 A1 is a well-formed pair without a character, so both bytes
    // together give one U+FFFD.
    const struct {
        const char* id;
        const char* bytes;
        const char* expected;
    } cases[] = {
        {"D1", "A4 A2", "U+3042"},
        {"D2", "AD A1 AD EA AD EB", "U+2460 U+3231 U+3232"},
        {"D3", "AD E2 AD E4 AD DF", "U+2116 U+2121 U+337B"},
        {"D4", "AD B5", "U+2160"},
        {"D5", "FC E2", "U+9AD9"},
        {"D6", "F9 F5 F9 FE F9 A1", "U+FA11 U+5FB7 U+7E8A"},
        {"D7", "FC F1", "U+2170"},
        {"D8", "A1 C1 A1 DD A1 C2", "U+FF5E U+FF0D U+2225"},
        {"D9", "A1 F1 A1 F2 A2 CC", "U+FFE0 U+FFE1 U+FFE2"},
        {"D10", "A1 BD", "U+2015"},
        {"D11", "8E B1 5C 7E", "U+FF71 U+005C U+007E"},
        {"D12", "8F B0 A1", "U+4E02"},
        {"D13", "A4 41", "U+FFFD U+0041"},
        {"D14", "41 A4", "U+0041 U+FFFD"},
        {"D15", "A9 A1 41", "U+FFFD U+0041"},
        // An invalid sequence costs only itself; the rest of the page stays.
        {"bad byte mid-page", "A4 A2 FF A4 A4", "U+3042 U+FFFD U+3044"},
        {"cut-off kana", "8E", "U+FFFD"},
        {"cut-off JIS X 0212", "41 8F B0", "U+0041 U+FFFD"},
        {"NUL kept", "41 00 42", "U+0041 U+0000 U+0042"},
    };
    for (const auto& c : cases) {
        std::string text;
        ASSERT_TRUE(DecodeMultiByte(CodePageEucJp, bytesOf(c.bytes), text)) << c.id;
        EXPECT_EQ(codePoints(text), c.expected) << c.id;
        // Both entry points must agree on every vector, bad input included.
        EXPECT_EQ(DecodeHtml(bytesOf(c.bytes), CodePageEucJp), text) << c.id;
    }
}

namespace {

std::string hexOf(std::string_view bytes)
{
    std::string out;
    char word[4];
    for (unsigned char b : bytes) {
        std::snprintf(word, sizeof word, "%02X ", b);
        out += word;
    }
    return out;
}

// ICU's EUC-JP converter with U+FFFD for a bad sequence: the reference for
// every well-formed code.
std::string icuEucJp(const std::string& bytes)
{
    // ICU calls do nothing once this holds a failure, so one variable can pass through the whole
    // chain.
    UErrorCode error = U_ZERO_ERROR;
    std::unique_ptr<UConverter, void (*)(UConverter*)> converter(ucnv_open("EUC-JP", &error), ucnv_close);
    ucnv_setToUCallBack(
        converter.get(),
        [](const void*, UConverterToUnicodeArgs* args, const char*, int32_t, UConverterCallbackReason reason,
           UErrorCode* err) {
            // Reasons above UCNV_IRREGULAR are reset, close and clone notices, not bad input, and
            // must not write a character.
            if (reason > UCNV_IRREGULAR)
                return;
            // ICU enters the callback with the error set. It has to be cleared first, or the write
            // below would do nothing and the conversion would stop.
            static const UChar replacement = 0xFFFD;
            *err = U_ZERO_ERROR;
            ucnv_cbToUWriteUChars(args, &replacement, 1, 0, err);
        },
        nullptr, nullptr, nullptr, &error);
    // Room for one short code only, not for text. Sixteen units need at most 48 bytes of UTF-8,
    // which fit in the 64 below.
    UChar units[16];
    const int32_t n =
        ucnv_toUChars(converter.get(), units, 16, bytes.data(), static_cast<int32_t>(bytes.size()), &error);
    char utf8[64];
    int32_t length = 0;
    u_strToUTF8(utf8, sizeof utf8, &length, units, n, &error);
    return std::string(utf8, static_cast<std::size_t>(length));
}

} // namespace

TEST(EucJpDecoding, EveryCodeAsIcuReadsIt)
{
    // 94 leads with 94 trails, each with and without 8F, and the 63 half-width kana make 17,735
    // codes.
    std::vector<std::string> codes;
    for (int a = 0xA1; a <= 0xFE; ++a) {
        if (a <= 0xDF)
            codes.push_back({'\x8E', static_cast<char>(a)});
        for (int b = 0xA1; b <= 0xFE; ++b) {
            codes.push_back({static_cast<char>(a), static_cast<char>(b)});
            codes.push_back({'\x8F', static_cast<char>(a), static_cast<char>(b)});
        }
    }
    int mismatches = 0;
    for (const std::string& code : codes) {
        std::string text;
        // The brackets show that a code, valid or not, leaves its neighbours alone. ICU gets the
        // bare code and the brackets are added to its result.
        ASSERT_TRUE(DecodeMultiByte(CodePageEucJp, "<" + code + ">", text));
        const std::string expected = "<" + icuEucJp(code) + ">";
        if (text != expected && ++mismatches <= 10)
            ADD_FAILURE() << hexOf(code) << ": " << codePoints(text) << " != " << codePoints(expected);
    }
    EXPECT_EQ(mismatches, 0);
}

TEST(EucJpDecoding, BytesThatStartNoSequenceAreReplaced)
{
    // Half-width kana end at 8E DF (ICU alone reads 8E E0..E2 as signs).
    for (int b = 0xE0; b <= 0xFE; ++b) {
        // The letter behind the pair must survive, and the two bytes must give one replacement,
        // not two.
        const std::string bytes = {'\x8E', static_cast<char>(b), 'A'};
        EXPECT_EQ(codePoints(DecodeHtml(bytes, CodePageEucJp)), "U+FFFD U+0041") << b;
    }
    for (int b : {0x80, 0x8D, 0x90, 0xA0, 0xFF}) {
        const std::string bytes = {static_cast<char>(b), 'A'};
        EXPECT_EQ(codePoints(DecodeHtml(bytes, CodePageEucJp)), "U+FFFD U+0041") << b;
    }
}

TEST(Utf8Decoding, ValidTextUnchangedInvalidBytesReplaced)
{
    // A cut-off but so far valid sequence gives one U+FFFD, while C0 AF and ED A0 80 give one for
    // each byte. The stray continuation literal is split because "\x80B" would read B as a further
    // hex digit.
    const struct {
        const char* name;
        std::string bytes;
        std::string expected;
    } cases[] = {
        {"kanji and ASCII", "カテゴリ > ボールペン", "カテゴリ > ボールペン"},
        {"four-byte character", "A\U0001F600B", "A\U0001F600B"},
        {"stray continuation",
         "A\x80"
         "B",
         "A\uFFFDB"},
        {"cut-off sequence at the end", "A\xE3\x81", "A\uFFFD"},
        {"overlong slash", "\xC0\xAF", "\uFFFD\uFFFD"},
        {"surrogate", "\xED\xA0\x80", "\uFFFD\uFFFD\uFFFD"},
        {"EUC-JP bytes read as UTF-8", "\xA4\xA2", "\uFFFD\uFFFD"},
    };
    for (const auto& c : cases) {
        std::string text;
        ASSERT_TRUE(DecodeMultiByte(CodePageUtf8, c.bytes, text)) << c.name;
        EXPECT_EQ(text, c.expected) << c.name;
    }
}

TEST(Decoding, TheCodePageDecidesNotTheMetaTag)
{
    const std::string eucPage = "<meta charset=\"UTF-8\">\xA5\xB9\xA5\xC8\xA5\xA2";
    EXPECT_EQ(DecodeHtml(eucPage, CodePageEucJp), "<meta charset=\"UTF-8\">ストア");
    const std::string utf8Page = "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=EUC-JP\">ストア";
    EXPECT_EQ(DecodeHtml(utf8Page, CodePageUtf8), utf8Page);
}

TEST(Decoding, EmptyBodyIsEmptyText)
{
    for (int codePage : {CodePageUtf8, CodePageEucJp}) {
        // The old content shows that the output is replaced, not appended to.
        std::string text = "old";
        EXPECT_TRUE(DecodeMultiByte(codePage, "", text));
        EXPECT_EQ(text, "");
    }
}

TEST(Decoding, UnknownCodePageFailsWithTheConversionMessage)
{
    for (int codePage : {0, 932, 20932, 50220, -1}) {
        std::string text = "old";
        EXPECT_FALSE(DecodeMultiByte(codePage, "abc", text)) << codePage;
        // A failed call leaves the output empty too, so no stale text remains.
        EXPECT_EQ(text, "") << codePage;
        try {
            DecodeHtml("abc", codePage);
            ADD_FAILURE() << "no error for code page " << codePage;
        } catch (const Error& e) {
            EXPECT_EQ(e.Kind(), ErrorKind::Decoding);
            // The front ends and the run's journal word it from this detail.
            EXPECT_EQ(e.Data().Detail, ErrorDetail::PageEncoding);
        }
    }
}

TEST(Decoding, AnyBytesGiveValidUtf8)
{
    std::mt19937 random(51932);
    std::uniform_int_distribution<int> byte(0, 255);
    for (int round = 0; round < 200; ++round) {
        // Lengths go from 0 in the first round up to 4,095 at most; round 111 wraps around to
        // 4,107 - 4,096 = 11.
        std::string bytes(static_cast<std::size_t>(round * 37 % 4096), '\0');
        // Odd rounds use all byte values. Even rounds stay within A1..FE, where EUC-JP finds
        // mostly well-formed pairs.
        for (char& c : bytes)
            c = static_cast<char>(round % 2 ? byte(random) : 0xA1 + byte(random) % 0x5E);
        for (int codePage : {CodePageUtf8, CodePageEucJp}) {
            std::string text;
            ASSERT_TRUE(DecodeMultiByte(codePage, bytes, text));
            std::string again;
            // Decoding as UTF-8 replaces whatever is invalid, so text that comes back unchanged
            // was valid.
            ASSERT_TRUE(DecodeMultiByte(CodePageUtf8, text, again));
            EXPECT_EQ(again, text) << "round " << round << " code page " << codePage;
            // The worst growth is one bad byte turned into U+FFFD, which takes three bytes.
            EXPECT_LE(text.size(), bytes.size() * 3);
        }
    }
}

// The converters over generated tables (the build without iconv and ICU) give
// the bytes of the system converters for every short input and for random text.
#include "text/EucJp.h"
#include "text/TextCodec.h"
#include "tools/codec/TableCodec.h"

#include "support/HexBytes.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

// The value EncodeUtf8 returns is the string's length, so only the bytes written are read from the
// buffer, which starts uninitialised.
std::string utf8(char32_t c)
{
    unsigned char bytes[4];
    return std::string(reinterpret_cast<const char*>(bytes), kestrel::EncodeUtf8(c, bytes));
}

// A false return becomes a text of its own, so a converter that fails on one side only shows up as
// a difference in Comparison.
std::string eucJpSystem(std::string_view bytes)
{
    std::string out;
    return kestrel::EucJpToUtf8(bytes, out) ? out : "(no converter)";
}

std::string eucJpTables(std::string_view bytes)
{
    std::string out;
    return kestrel_tables::EucJpToUtf8(bytes, out) ? out : "(no converter)";
}

using Convert = std::function<std::string(std::string_view)>;

// Both builds over many inputs; the first few differences are reported with
// their input, and the count of them is what the test checks.
class Comparison {
public:
    // Not explicit, because the factory functions below return a braced pair of converters. The
    // order matters: the system converter comes first and its output counts as the expected one.
    Comparison(Convert system, Convert tables) : m_system(std::move(system)), m_tables(std::move(tables)) {}

    void check(const std::string& input)
    {
        ++m_inputs;
        const std::string expected = m_system(input);
        const std::string actual = m_tables(input);
        if (expected == actual)
            return;
        // Every difference is counted but only the first ten are printed, so a broken table
        // doesn't flood the log. ADD_FAILURE doesn't end the test, and the loop goes on to give
        // the full count.
        if (++m_differences <= 10)
            ADD_FAILURE() << "input " << HexBytes(input) << ": system " << HexBytes(expected) << ", tables "
                          << HexBytes(actual);
    }
    std::size_t differences() const { return m_differences; }
    std::size_t inputs() const { return m_inputs; }

private:
    Convert m_system, m_tables;
    std::size_t m_differences = 0;
    std::size_t m_inputs = 0;
};

Comparison cp932Decoding()
{
    return {kestrel::Cp932ToUtf8, kestrel_tables::Cp932ToUtf8};
}
Comparison cp932Encoding()
{
    return {kestrel::Utf8ToCp932, kestrel_tables::Utf8ToCp932};
}
Comparison eucJpDecoding()
{
    return {eucJpSystem, eucJpTables};
}

// Random strings of bytes drawn mostly from the given kinds, so that lead
// bytes meet good and bad trails and the end of the input.
std::string randomBytes(std::mt19937& random, const std::vector<std::pair<int, int>>& ranges)
{
    std::uniform_int_distribution<int> length(1, 16);
    // Each range is equally likely whatever its width, so a range of one byte such as 0x80..0x80
    // comes up as often as a wide one. Listing a range twice doubles its share. The list must not
    // be empty, or size() - 1 wraps around.
    std::uniform_int_distribution<std::size_t> pick(0, ranges.size() - 1);
    std::string out;
    for (int n = length(random); n > 0; --n) {
        const auto [low, high] = ranges[pick(random)];
        // Both bounds are inclusive. The draw is made as int because uniform_int_distribution
        // isn't defined for char types.
        out += static_cast<char>(std::uniform_int_distribution<int>(low, high)(random));
    }
    return out;
}

constexpr int RandomStrings = 5000;

} // namespace

TEST(CodecTables, Cp932ReadingOfEveryOneAndTwoByteInput)
{
    Comparison comparison = cp932Decoding();
    for (int b = 0; b < 256; ++b)
        comparison.check(std::string(1, static_cast<char>(b)));
    // All 65,536 pairs follow the 256 single bytes, 65,792 inputs in all. Pairs that are no valid
    // code are included, so the handling of errors is compared as well.
    for (int lead = 0; lead < 256; ++lead)
        for (int trail = 0; trail < 256; ++trail)
            comparison.check(std::string{static_cast<char>(lead), static_cast<char>(trail)});
    EXPECT_EQ(comparison.differences(), 0u) << "of " << comparison.inputs();
}

TEST(CodecTables, Cp932ReadingOfRandomBytes)
{
    // ASCII, lead bytes of both ranges, trails, and the bytes no pair uses.
    const std::vector<std::pair<int, int>> kinds = {{0x00, 0x7F}, {0x81, 0x9F}, {0xE0, 0xFC}, {0x40, 0xFC},
                                                    {0x80, 0x80}, {0xA0, 0xDF}, {0xFD, 0xFF}};
    // The fixed seed makes a failing run repeatable with the same standard library.
    std::mt19937 random(932);
    Comparison comparison = cp932Decoding();
    for (int i = 0; i < RandomStrings; ++i)
        comparison.check(randomBytes(random, kinds));
    EXPECT_EQ(comparison.differences(), 0u) << "of " << comparison.inputs();
}

TEST(CodecTables, Cp932WritingOfEveryCodePoint)
{
    Comparison comparison = cp932Encoding();
    // Surrogates are left out because they have no valid UTF-8 form, which leaves 1,114,112 -
    // 2,048 = 1,112,064 inputs.
    for (char32_t c = 0; c <= 0x10FFFF; ++c)
        if (c < 0xD800 || c > 0xDFFF)
            comparison.check(utf8(c));
    EXPECT_EQ(comparison.differences(), 0u) << "of " << comparison.inputs();
}

TEST(CodecTables, Cp932WritingOfRandomText)
{
    // Code points from the ranges that matter, with bad UTF-8 between them:
    // cut sequences, stray continuation bytes, surrogates, overlong forms.
    const std::vector<std::pair<char32_t, char32_t>> ranges = {
        {0x20, 0x7F},     {0x80, 0x7FF},    {0x2000, 0x33FF}, {0x4E00, 0x9FFF},   {0xE000, 0xF8FF},
        {0xF900, 0xFFFF}, {0x2014, 0x2016}, {0x301C, 0x301C}, {0x10000, 0x1FFFF}, {0xE0000, 0xE007F}};
    const std::vector<std::string> bad = {"\x80",         "\xBF",     "\xE3\x81",         "\xF0\x9F\x98",
                                          "\xED\xA0\x80", "\xC0\xAF", "\xF5\x80\x80\x80", "\xFF",
                                          "\xE0\x80\x80"};
    std::mt19937 random(51932);
    // The upper bound of range is size(), not size() - 1: with ten ranges it draws 0 to 10, and
    // the extra value 10 stands for a piece of bad UTF-8, about one piece in eleven.
    std::uniform_int_distribution<std::size_t> pieces(1, 8), range(0, ranges.size()), badPick(0, bad.size() - 1);
    Comparison comparison = cp932Encoding();
    for (int i = 0; i < RandomStrings; ++i) {
        std::string text;
        for (std::size_t n = pieces(random); n > 0; --n) {
            const std::size_t r = range(random);
            if (r == ranges.size()) {
                text += bad[badPick(random)];
                continue;
            }
            // 0x2014..0x2016 and 0x301C also lie inside 0x2000..0x33FF. As ranges of their own
            // they are drawn far more often than their neighbours.
            const char32_t c = static_cast<char32_t>(
                std::uniform_int_distribution<unsigned>(ranges[r].first, ranges[r].second)(random));
            text += c >= 0xD800 && c <= 0xDFFF ? "?" : utf8(c);
        }
        comparison.check(text);
    }
    EXPECT_EQ(comparison.differences(), 0u) << "of " << comparison.inputs();
}

TEST(CodecTables, EucJpReadingOfEveryTwoAndThreeByteCode)
{
    Comparison comparison = eucJpDecoding();
    for (int lead = 0; lead < 256; ++lead)
        for (int trail = 0; trail < 256; ++trail) {
            comparison.check(std::string{static_cast<char>(lead), static_cast<char>(trail)});
            // The same pair is tried again behind 8F, the lead of the three-byte codes. The
            // two-byte loop also passes through leads 8E and 8F, so it covers half-width kana and
            // three-byte codes cut off after their second byte.
            comparison.check(std::string{'\x8F', static_cast<char>(lead), static_cast<char>(trail)});
        }
    EXPECT_EQ(comparison.differences(), 0u) << "of " << comparison.inputs();
}

TEST(CodecTables, EucJpReadingOfRandomBytes)
{
    // A1..FE stands twice, so a third of the bytes come from it and well-formed pairs turn up
    // often between the bad ones.
    const std::vector<std::pair<int, int>> kinds = {{0x00, 0x7F}, {0xA1, 0xFE}, {0xA1, 0xFE},
                                                    {0x8E, 0x8F}, {0x80, 0xA0}, {0xFF, 0xFF}};
    std::mt19937 random(20932);
    Comparison comparison = eucJpDecoding();
    for (int i = 0; i < RandomStrings; ++i)
        comparison.check(randomBytes(random, kinds));
    EXPECT_EQ(comparison.differences(), 0u) << "of " << comparison.inputs();
}

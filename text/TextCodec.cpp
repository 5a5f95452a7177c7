/*
 * Converts between UTF-8 and code page 932, decodes UTF-16, and checks or repairs UTF-8.
 * DecodeTextFile picks a decoder by the leading bytes. Utf8SequenceLength is the shared judge of
 * what is well formed; where it returns 0, invalidUtf8Length tells the loops that substitute how
 * far to skip, at least one byte, so they keep moving. Code page work goes through
 * codec::Cp932Converter, which on an error leaves the view at what it could not convert, for the
 * caller to substitute, step over and resume.
 */
#include "text/TextCodec.h"
#include "text/CodecBackend.h"

#include <cstdint>
#include <cstring>
#include <string>

namespace kestrel {
namespace {

constexpr std::string_view Replacement = "\xEF\xBF\xBD"; // U+FFFD

// How many bytes an invalid sequence spans (its maximal subpart, at least one).
std::size_t invalidUtf8Length(std::string_view s)
{
    const auto b0 = static_cast<unsigned char>(s[0]);
    std::size_t expected = b0 >= 0xF0 ? 4 : b0 >= 0xE0 ? 3 : b0 >= 0xC2 ? 2 : 1;
    if (b0 > 0xF4)
        expected = 1;
    std::size_t n = 1;
    unsigned char lo = 0x80, hi = 0xBF;
    if (b0 == 0xE0)
        lo = 0xA0;
    if (b0 == 0xED)
        hi = 0x9F;
    if (b0 == 0xF0)
        lo = 0x90;
    if (b0 == 0xF4)
        hi = 0x8F;
    // Stops before the first byte that cannot continue the sequence, so that byte is read again on
    // its own: E3 81 41 gives 2 and keeps the "A", while ED A0 80 gives 1, as A0 is above the 9F
    // limit.
    while (n < expected && n < s.size()) {
        const auto b = static_cast<unsigned char>(s[n]);
        if (b < lo || b > hi)
            break;
        // Only the second byte has a narrowed range; later ones may be anything from 80 to BF.
        lo = 0x80;
        hi = 0xBF;
        ++n;
    }
    return n;
}

void appendUtf8(std::string& out, char32_t c)
{
    unsigned char bytes[4]{};
    // Both arguments are evaluated before append runs, so the bytes are filled in by the time they
    // are copied.
    out.append(reinterpret_cast<const char*>(bytes), EncodeUtf8(c, bytes));
}

// Characters that glibc's CP932 maps or drops but Windows writes as '?'.
bool forcedUnmappable(std::string_view s)
{
    static constexpr std::string_view forced[] = {
        "\xE2\x80\x94", // U+2014
        "\xE2\x80\x96", // U+2016
        "\xE2\x80\xBE", // U+203E
        "\xE2\x88\x92", // U+2212
        "\xE3\x80\x9C", // U+301C
    };
    // The tag characters U+E0000..U+E007F, which glibc drops without a trace.
    if (s.size() >= 4 && s[0] == '\xF3' && s[1] == '\xA0' && (s[2] == '\x80' || s[2] == '\x81'))
        return true;
    if (s[0] != '\xE2' && s[0] != '\xE3')
        return false; // the lead byte of all five
    for (std::string_view f : forced)
        if (s.substr(0, f.size()) == f)
            return true;
    return false;
}

} // namespace

std::size_t Utf8SequenceLength(std::string_view s)
{
    if (s.empty())
        return 0;
    const auto b0 = static_cast<unsigned char>(s[0]);
    if (b0 < 0x80)
        return 1;
    std::size_t length = 0;
    unsigned char lo = 0x80, hi = 0xBF;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        length = 2;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        length = 3;
        // After E0 a second byte below A0 would make an overlong form, and after ED one above 9F a
        // surrogate. F0 and F4 are narrowed likewise, against overlong forms and code points above
        // U+10FFFF.
        if (b0 == 0xE0)
            lo = 0xA0;
        if (b0 == 0xED)
            hi = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        length = 4;
        if (b0 == 0xF0)
            lo = 0x90;
        if (b0 == 0xF4)
            hi = 0x8F;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the input counts as ill-formed.
    if (s.size() < length)
        return 0;
    for (std::size_t i = 1; i < length; ++i) {
        const auto b = static_cast<unsigned char>(s[i]);
        if (b < lo || b > hi)
            return 0;
        lo = 0x80;
        hi = 0xBF;
    }
    return length;
}

std::string Cp932ToUtf8(std::string_view bytes)
{
    codec::Cp932Converter converter(codec::Cp932Converter::ToUtf8);
    std::string out;
    out.reserve(bytes.size() * 3 / 2);
    while (!bytes.empty()) {
        if (converter.convert(bytes, out) == 0)
            break;
        // An invalid or cut-off byte: one U+FFFD, then go on with the next byte,
        // so an ASCII byte after a bad lead byte is kept.
        out += Replacement;
        bytes.remove_prefix(1);
        converter.reset();
    }
    return out;
}

std::string Utf8ToCp932(std::string_view utf8)
{
    codec::Cp932Converter converter(codec::Cp932Converter::FromUtf8);
    std::string out;
    out.reserve(utf8.size());
    std::size_t runStart = 0;
    std::size_t i = 0;
    // Converts the pending characters from runStart up to end, writing one "?" for each that the
    // converter refuses. It leaves runStart alone, so a caller that goes on must move it.
    auto flushRun = [&](std::size_t end) {
        std::string_view run = utf8.substr(runStart, end - runStart);
        while (!run.empty()) {
            if (converter.convert(run, out) == 0)
                break;
            out += '?';
            run.remove_prefix(Utf8SequenceLength(run) ? Utf8SequenceLength(run) : invalidUtf8Length(run));
            converter.reset();
        }
    };
    while (i < utf8.size()) {
        if (static_cast<unsigned char>(utf8[i]) < 0x80) {
            ++i; // ASCII is always valid and never one of the forced characters
            continue;
        }
        const std::string_view rest = utf8.substr(i);
        const std::size_t valid = Utf8SequenceLength(rest);
        if (valid == 0 || forcedUnmappable(rest)) {
            // The run has to go out before the "?" to keep the order. For "A", U+2014, "B" the "A"
            // is flushed at 1, "?" is added and runStart becomes 4; the last flush writes "B",
            // giving "A?B".
            flushRun(i);
            out += '?';
            i += valid ? valid : invalidUtf8Length(rest);
            runStart = i;
        } else {
            i += valid;
        }
    }
    flushRun(i);
    return out;
}

std::string Utf16ToUtf8(std::string_view bytes, bool bigEndian)
{
    std::string out;
    out.reserve(bytes.size() * 3 / 2);
    auto unitAt = [&](std::size_t i) -> char16_t {
        const auto a = static_cast<unsigned char>(bytes[i]);
        const auto b = static_cast<unsigned char>(bytes[i + 1]);
        return static_cast<char16_t>(bigEndian ? (a << 8 | b) : (b << 8 | a));
    };
    std::size_t i = 0;
    while (i + 1 < bytes.size()) {
        const char16_t u = unitAt(i);
        i += 2;
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < bytes.size()) {
            const char16_t low = unitAt(i);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                i += 2;
                // The units D83D DE00 give 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
                appendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
                continue;
            }
        }
        // A high surrogate with no low one after it gets here with only its own two bytes
        // consumed, so the next unit is still decoded in its own right.
        if (u >= 0xD800 && u <= 0xDFFF)
            out += Replacement;
        else
            appendUtf8(out, u);
    }
    if (i < bytes.size())
        out += Replacement; // an odd byte at the end
    return out;
}

// No overlong forms, surrogates or code points above U+10FFFF; ASCII is
// skipped eight bytes at a time, since pages are mostly markup.
bool IsValidUtf8(std::string_view bytes)
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* const end = p + bytes.size();
    while (p < end) {
        while (end - p >= 8) {
            std::uint64_t word;
            // memcpy reads the word at whatever alignment p has. The mask tests the top bit of all
            // eight bytes at once, so byte order does not matter.
            std::memcpy(&word, p, 8);
            if (word & 0x8080808080808080ULL)
                break;
            p += 8;
        }
        // The loop above can stop exactly at end, where reading *p would run past the buffer.
        if (p == end)
            break;
        const unsigned char b = *p;
        if (b < 0x80) {
            ++p;
            continue;
        }
        const std::size_t length =
            Utf8SequenceLength(std::string_view(reinterpret_cast<const char*>(p), static_cast<std::size_t>(end - p)));
        if (length == 0)
            return false;
        p += length;
    }
    return true;
}

std::string SanitizeUtf8(std::string_view bytes)
{
    std::string out;
    out.reserve(bytes.size());
    std::size_t i = 0;
    while (i < bytes.size()) {
        // Fast path over ASCII.
        std::size_t j = i;
        while (j < bytes.size() && static_cast<unsigned char>(bytes[j]) < 0x80)
            ++j;
        out.append(bytes.substr(i, j - i));
        i = j;
        if (i >= bytes.size())
            break;
        const std::string_view rest = bytes.substr(i);
        if (const std::size_t valid = Utf8SequenceLength(rest)) {
            out.append(rest.substr(0, valid));
            i += valid;
        } else {
            // A cut-off sequence costs one U+FFFD: 61 E3 81 62 becomes "a", U+FFFD, "b".
            out += Replacement;
            i += invalidUtf8Length(rest);
        }
    }
    return out;
}

std::string DecodeTextFile(std::string_view bytes)
{
    // substr shortens its count to what is there, so inputs under three bytes compare unequal
    // instead of throwing. UTF-8 without a mark is not detected and is read as code page 932.
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF")
        return SanitizeUtf8(bytes.substr(3));
    if (bytes.substr(0, 2) == "\xFF\xFE")
        return Utf16ToUtf8(bytes.substr(2), false);
    if (bytes.substr(0, 2) == "\xFE\xFF")
        return Utf16ToUtf8(bytes.substr(2), true);
    return Cp932ToUtf8(bytes);
}

} // namespace kestrel

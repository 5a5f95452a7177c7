#pragma once
#include <cstddef>
#include <string>
#include <string_view>

// Strings in the core are UTF-8 std::string throughout; these routines are the
// only places where other encodings meet them.
namespace kestrel {

// Code page 932 (Windows Shift_JIS) bytes to UTF-8; an invalid byte becomes U+FFFD.
std::string Cp932ToUtf8(std::string_view bytes);

// UTF-8 to code page 932 as Windows writes it: a character the code page cannot
// hold becomes one '?', as do U+2014, U+2016, U+203E, U+2212 and U+301C.
std::string Utf8ToCp932(std::string_view utf8);

// UTF-16 (without its byte-order mark) to UTF-8; unpaired surrogates become U+FFFD.
std::string Utf16ToUtf8(std::string_view bytes, bool bigEndian);

// True when the bytes are well-formed UTF-8.
bool IsValidUtf8(std::string_view bytes);

// The length of the well-formed UTF-8 sequence that starts the bytes (no overlong
// form, surrogate or code point above U+10FFFF), or 0. The tree's one UTF-8 check.
std::size_t Utf8SequenceLength(std::string_view bytes);

// The UTF-8 bytes of a character (no surrogate, at most U+10FFFF) into out;
// returns their count, 1 to 4. The tree's one UTF-8 writer.
constexpr std::size_t EncodeUtf8(char32_t c, unsigned char (&out)[4])
{
    if (c < 0x80) {
        out[0] = static_cast<unsigned char>(c);
        return 1;
    }
    if (c < 0x800) {
        out[0] = static_cast<unsigned char>(0xC0 | (c >> 6));
        out[1] = static_cast<unsigned char>(0x80 | (c & 0x3F));
        return 2;
    }
    if (c < 0x10000) {
        out[0] = static_cast<unsigned char>(0xE0 | (c >> 12));
        out[1] = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
        out[2] = static_cast<unsigned char>(0x80 | (c & 0x3F));
        return 3;
    }
    out[0] = static_cast<unsigned char>(0xF0 | (c >> 18));
    out[1] = static_cast<unsigned char>(0x80 | ((c >> 12) & 0x3F));
    out[2] = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
    out[3] = static_cast<unsigned char>(0x80 | (c & 0x3F));
    return 4;
}

// UTF-8 with every invalid sequence replaced by U+FFFD (maximal subparts).
std::string SanitizeUtf8(std::string_view bytes);

// A text file's content by its byte-order mark: EF BB BF UTF-8, FF FE UTF-16 LE,
// FE FF UTF-16 BE (tested in this order, mark dropped); else code page 932.
std::string DecodeTextFile(std::string_view bytes);

} // namespace kestrel

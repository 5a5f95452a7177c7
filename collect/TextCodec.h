#pragma once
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

// UTF-8 with every invalid sequence replaced by U+FFFD (maximal subparts).
std::string SanitizeUtf8(std::string_view bytes);

// A text file's content by its byte-order mark: EF BB BF UTF-8, FF FE UTF-16 LE,
// FE FF UTF-16 BE (tested in this order, mark dropped); else code page 932.
std::string DecodeTextFile(std::string_view bytes);

} // namespace kestrel

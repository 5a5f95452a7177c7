#pragma once
#include "text/Error.h"
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

namespace kestrel {

inline constexpr int CodePageUtf8 = 65001;
inline constexpr int CodePageEucJp = 51932;

// The whole body decoded from the code page to UTF-8, in one call.
// Throws Error (Decoding) "HTMLの文字コードの変換に失敗しました。" when the converter fails.
std::string DecodeHtml(std::string_view body, int codePage);

// true and the text on success; false and an empty text when conversion fails.
bool DecodeMultiByte(int codePage, std::string_view bytes, std::string& text);

} // namespace kestrel

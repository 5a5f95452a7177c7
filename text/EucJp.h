#pragma once
#include <string>
#include <string_view>

namespace kestrel {

// EUC-JP bytes to UTF-8 as Windows code page 51932 reads them (NEC row 13 and
// the IBM extension kanji included). An invalid sequence becomes U+FFFD and an
// ASCII byte after a bad lead byte is kept. false when no converter is available.
bool EucJpToUtf8(std::string_view bytes, std::string& utf8);

} // namespace kestrel

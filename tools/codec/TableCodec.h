#pragma once
// The public converters of kestrel_codec_from_tables: TextCodec.h and EucJp.h
// compiled over the generated tables, their namespace renamed to kestrel_tables.
#include <string>
#include <string_view>

namespace kestrel_tables {

std::string Cp932ToUtf8(std::string_view bytes);
std::string Utf8ToCp932(std::string_view utf8);
bool EucJpToUtf8(std::string_view bytes, std::string& utf8);

} // namespace kestrel_tables

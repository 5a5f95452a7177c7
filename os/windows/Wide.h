#pragma once
#include <string>
#include <string_view>

namespace kestrel::os {

// UTF-8 and the UTF-16 that every W function of Windows takes.
std::wstring WideFromUtf8(std::string_view text);
std::string Utf8FromWide(std::wstring_view text);

} // namespace kestrel::os

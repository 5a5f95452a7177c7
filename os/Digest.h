#pragma once
#include <string>
#include <string_view>

namespace kestrel::os {

// The SHA-256 digest of the bytes, as 64 lowercase hexadecimal digits: a name
// for a secret that does not give the secret away.
std::string Sha256Hex(std::string_view bytes);

} // namespace kestrel::os

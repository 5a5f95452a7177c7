#pragma once
#include <string_view>

namespace kestrel::os {

// The number of certificates in PEM text, as the TLS library of this system
// would read them (OpenSSL on Linux, CryptoAPI on Windows).
int CountPemCertificates(std::string_view pem);

} // namespace kestrel::os

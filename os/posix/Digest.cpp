/*
 * Hashes the bytes in one OpenSSL call and spells the digest out in hexadecimal, throwing when the
 * hash cannot be computed.
 */
#include "os/Digest.h"

#include <openssl/evp.h>

#include <stdexcept>

namespace kestrel::os {

std::string Sha256Hex(std::string_view bytes)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr) != 1)
        throw std::runtime_error("SHA-256 is not available.");
    static const char hex[] = "0123456789abcdef";
    std::string text;
    for (unsigned int i = 0; i < length; ++i) {
        // The high half goes first, so byte 0x3A becomes "3a" and 32 bytes give 64 digits.
        text += hex[digest[i] >> 4];
        text += hex[digest[i] & 0x0F];
    }
    return text;
}

} // namespace kestrel::os

/*
 * Computes a SHA-256 digest through the Windows CNG functions and spells it as 64 lowercase
 * hexadecimal digits. Two small owners release the provider and the hash on every way out, the
 * exception included.
 */
#include "os/Digest.h"

#include <windows.h>

#include <bcrypt.h>

#include <stdexcept>

namespace kestrel::os {
namespace {

struct Algorithm {
    BCRYPT_ALG_HANDLE Handle = nullptr;
    ~Algorithm()
    {
        if (Handle)
            ::BCryptCloseAlgorithmProvider(Handle, 0);
    }
};

struct HashHandle {
    BCRYPT_HASH_HANDLE Handle = nullptr;
    ~HashHandle()
    {
        if (Handle)
            ::BCryptDestroyHash(Handle);
    }
};

} // namespace

std::string Sha256Hex(std::string_view bytes)
{
    unsigned char digest[32];
    Algorithm algorithm;
    // Declared after the provider and so destroyed before it: the hash goes first.
    HashHandle hash;
    // A negative status is a failure, and the chain stops at the first one.
    if (::BCryptOpenAlgorithmProvider(&algorithm.Handle, BCRYPT_SHA256_ALGORITHM, nullptr, 0) < 0 ||
        ::BCryptCreateHash(algorithm.Handle, &hash.Handle, nullptr, 0, nullptr, 0, 0) < 0 ||
        ::BCryptHashData(hash.Handle, reinterpret_cast<PUCHAR>(const_cast<char *>(bytes.data())),
                         static_cast<ULONG>(bytes.size()), 0) < 0 ||
        ::BCryptFinishHash(hash.Handle, digest, sizeof digest, 0) < 0)
        throw std::runtime_error("SHA-256 is not available.");
    static const char hex[] = "0123456789abcdef";
    std::string text;
    for (const unsigned char byte : digest) {
        // High half first: 0xA7 becomes "a7".
        text += hex[byte >> 4];
        text += hex[byte & 0x0F];
    }
    return text;
}

} // namespace kestrel::os

/*
 * Counts the certificates in PEM text that Windows can parse: each block is cut out with its
 * markers, decoded from Base64 to DER and handed to the certificate parser. A block that fails a
 * step is not counted, and the search goes on behind it.
 */
#include "os/Certificates.h"

#include <windows.h>

#include <wincrypt.h>

#include <vector>

namespace kestrel::os {

int CountPemCertificates(std::string_view pem)
{
    static constexpr std::string_view Begin = "-----BEGIN CERTIFICATE-----";
    static constexpr std::string_view End = "-----END CERTIFICATE-----";
    int count = 0;
    // Other blocks (a key, text) are passed over; only certificates count.
    for (std::size_t at = pem.find(Begin); at != std::string_view::npos; at = pem.find(Begin, at)) {
        const std::size_t end = pem.find(End, at);
        if (end == std::string_view::npos)
            break;
        const std::string_view block = pem.substr(at, end + End.size() - at);
        // Moved on before decoding, so that a continue below cannot find the same block again.
        at = end + End.size();
        // The first call, without a buffer, only asks for the size; the second fills der.
        DWORD size = 0;
        if (!CryptStringToBinaryA(block.data(), static_cast<DWORD>(block.size()), CRYPT_STRING_BASE64HEADER, nullptr,
                                  &size, nullptr, nullptr))
            continue;
        std::vector<BYTE> der(size);
        if (!CryptStringToBinaryA(block.data(), static_cast<DWORD>(block.size()), CRYPT_STRING_BASE64HEADER, der.data(),
                                  &size, nullptr, nullptr))
            continue;
        if (PCCERT_CONTEXT certificate = CertCreateCertificateContext(X509_ASN_ENCODING, der.data(), size)) {
            CertFreeCertificateContext(certificate);
            ++count;
        }
    }
    return count;
}

} // namespace kestrel::os

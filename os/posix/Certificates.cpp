/*
 * Counts certificates by letting OpenSSL parse them one after another from a memory BIO until a
 * read yields none.
 */
#include "os/Certificates.h"

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <memory>

namespace kestrel::os {

int CountPemCertificates(std::string_view pem)
{
    // The BIO reads the caller's bytes in place, so pem must outlive it, as it does here.
    const std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())),
                                                        &BIO_free);
    int count = 0;
    // Other blocks (a key, text) are passed over; only certificates count.
    while (bio) {
        X509 *certificate = PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr);
        if (!certificate)
            break;
        X509_free(certificate);
        ++count;
    }
    // The read that ends the loop leaves an error in OpenSSL's queue for this thread, where a
    // later call could mistake it for its own.
    ERR_clear_error();
    return count;
}

} // namespace kestrel::os

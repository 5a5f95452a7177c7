/*
 * Turns a run's optional rules file and CA file into checked options and passes them to the HTTP
 * client. LoadRunOptions refuses an unusable CA file at once, counting its certificates with
 * OpenSSL. ApplyRunOptions takes the scheme and the redirect setting from the loaded rules, or
 * from the defaults when no rules file was given.
 */
#include "collect/RunOptions.h"

#include "collect/CompiledRules.h"
#include "collect/HttpClient.h"
#include "os/Paths.h"

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>

namespace kestrel {

int CountPemCertificates(std::istream& in)
{
    // A CA bundle is a few hundred KB; more than this is no CA file.
    constexpr std::size_t MaxBytes = 16u << 20;
    // One byte past the limit tells a file of exactly 16 MiB, which is still parsed, from a longer
    // one, which counts as 0.
    std::string bytes(MaxBytes + 1, '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    if (bytes.size() > MaxBytes)
        return 0;
    // The BIO reads bytes in place, so bytes must stay alive and unchanged while it is used.
    const std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(bytes.data(), static_cast<int>(bytes.size())),
                                                        &BIO_free);
    int count = 0;
    // Other blocks (a key, text) are passed over; only certificates count.
    while (bio) {
        X509* certificate = PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr);
        if (!certificate)
            break;
        X509_free(certificate);
        ++count;
    }
    // The read that ends the loop leaves an error in OpenSSL's queue for this thread; a later call
    // could take it for its own.
    ERR_clear_error();
    return count;
}

const TCompiledRules& TRunOptions::ReadingRules() const
{
    return Rules ? *Rules : DefaultRules();
}

TRunOptions LoadRunOptions(const std::optional<std::string>& rulesFile, const std::optional<std::string>& caFile)
{
    TRunOptions options;
    if (rulesFile)
        options.Rules = LoadCompiledRules(*rulesFile);
    if (caFile) {
        // Cleared so that the message below cannot quote an error left by an earlier call.
        errno = 0;
        std::ifstream in(os::PathFromUtf8(*caFile), std::ios::binary);
        if (!in)
            throw EOptionError("--ca-file " + *caFile + " cannot be read: " + std::strerror(errno));
        // peek leaves the byte unread, so the count below still starts at the beginning of the
        // file.
        if (in.peek() == std::ifstream::traits_type::eof())
            throw EOptionError("--ca-file " + *caFile + " is empty or a folder");
        // Garbage would only show as a connection failure of every https request.
        if (CountPemCertificates(in) == 0)
            throw EOptionError("--ca-file " + *caFile + " holds no certificate (PEM)");
        options.CaFile = *caFile;
    }
    return options;
}

void ApplyRunOptions(THttpClient& http, const TRunOptions& options)
{
    const TReadingRules& rules = options.ReadingRules().Rules();
    http.SetScheme(rules.Scheme);
    http.SetFollowRedirects(rules.FollowRedirects);
    http.SetCaFile(options.CaFile.value_or(std::string()));
}

} // namespace kestrel

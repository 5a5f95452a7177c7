/*
 * Turns the rules file and CA file a front end names into checked run options, and copies what a
 * client needs from them into it. Loading throws on the first unusable file, so options that come
 * back have passed both checks. ApplyRunOptions then takes scheme and redirects from the rules in
 * force, given or built-in.
 */
#include "run/RunOptions.h"

#include "http/HttpClient.h"
#include "os/Paths.h"
#include "pages/CompiledRules.h"

#include "os/Certificates.h"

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
    // One byte over the limit tells a file of exactly 16 MiB, which is still counted, from a
    // longer one, which gives 0. A shorter file ends the read early, and gcount has its true
    // length.
    std::string bytes(MaxBytes + 1, '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    if (bytes.size() > MaxBytes)
        return 0;
    return os::CountPemCertificates(bytes);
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
        // Cleared so that the message cannot report an older call's error.
        errno = 0;
        std::ifstream in(os::PathFromUtf8(*caFile), std::ios::binary);
        if (!in)
            throw EOptionError("--ca-file " + *caFile + " cannot be read: " + std::strerror(errno));
        // Peeking takes nothing, so the count below still starts at the first byte.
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

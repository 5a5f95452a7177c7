#include "collect/RunOptions.h"

#include "collect/CompiledRules.h"
#include "collect/HttpClient.h"

#include <cerrno>
#include <cstring>
#include <fstream>

namespace kestrel {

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
        errno = 0;
        std::ifstream in(*caFile, std::ios::binary);
        if (!in)
            throw EOptionError("--ca-file " + *caFile + " cannot be read: " + std::strerror(errno));
        if (in.peek() == std::ifstream::traits_type::eof())
            throw EOptionError("--ca-file " + *caFile + " is empty or a folder");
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

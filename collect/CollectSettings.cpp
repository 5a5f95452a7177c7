/*
 * Turns the front end's choices into checked settings, and those into the settings of a run.
 * LoadCollectSettings reads the rules file and tests the CA file, throwing before any run is set
 * up. RunSettingsFrom then merges the result with the reading rules, where a value the front end
 * gave goes before the rules' value, and a built-in default comes last.
 */
#include "collect/CollectSettings.h"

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
    // One byte more than the limit is asked for, to tell a full file from an oversized one:
    // 16,777,216 bytes are counted, 16,777,217 give 0.
    std::string bytes(MaxBytes + 1, '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // A shorter file ends the read early; gcount cuts off the unused zeros.
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    if (bytes.size() > MaxBytes)
        return 0;
    return os::CountPemCertificates(bytes);
}

std::shared_ptr<const CompiledRules> CollectSettings::RulesInUse() const
{
    return RulesOrBuiltIn(Rules);
}

CollectSettings LoadCollectSettings(const std::optional<std::string>& rulesFile,
                                    const std::optional<std::string>& caFile)
{
    CollectSettings options;
    if (rulesFile)
        options.Rules = LoadCompiledRules(*rulesFile);
    if (caFile) {
        // Cleared so that a code left by an earlier call is not reported as the reason here.
        errno = 0;
        std::ifstream in(os::PathFromUtf8(*caFile), std::ios::binary);
        if (!in) {
            // Copied at once, since the calls that follow may change errno.
            const int code = errno;
            ErrorData data = FileErrorData(*caFile, code, std::strerror(code));
            data.Detail = ErrorDetail::CaFileUnreadable;
            throw Error(ErrorKind::Option, std::move(data));
        }
        // Peeking takes nothing from the stream, so the count below still starts at the first
        // byte.
        if (in.peek() == std::ifstream::traits_type::eof())
            throw Error(ErrorKind::Option, FileErrorData(*caFile, ErrorDetail::CaFileEmpty));
        // Garbage would only show as a connection failure of every https request.
        if (CountPemCertificates(in) == 0)
            throw Error(ErrorKind::Option, FileErrorData(*caFile, ErrorDetail::CaFileNoCertificate));
        options.CaFile = *caFile;
    }
    return options;
}

RunSettings RunSettingsFrom(const CollectSettings& options)
{
    RunSettings settings;
    // The settings share ownership of the rules, which keeps the reference below valid.
    settings.Rules = options.RulesInUse();
    const ReadingRules& rules = settings.Rules->Rules();
    HttpSettings& http = settings.Http;
    http.Scheme = rules.Scheme;
    http.FollowRedirects = rules.FollowRedirects;
    http.CaFile = options.CaFile.value_or(std::string());
    // Presence decides, not the value: a given delay of 0 beats a rules' delay of 1.5, and 1.5
    // applies when none was given.
    http.DelaySeconds = options.Delay.value_or(rules.Delay.value_or(0));
    http.Retries = options.Retries.value_or(rules.Retries.value_or(0));
    http.RetryWaitSeconds = options.RetryWait.value_or(rules.RetryWait.value_or(HttpSettings{}.RetryWaitSeconds));
    settings.SearchDelaySeconds = options.SearchDelay;
    // The rules' search pace fills in when the front end gave none; without ItemSearch rules the
    // value stays unset.
    if (!settings.SearchDelaySeconds && rules.ItemSearch)
        settings.SearchDelaySeconds = rules.ItemSearch->Delay;
    settings.SearchRequestsPerDay = options.SearchRequestsPerDay;
    settings.SearchLedger = options.SearchLedger;
    settings.RefreshAfterDays = options.RefreshAfterDays;
    http.ReadTimeoutMs = options.ReadTimeoutMs;
    return settings;
}

} // namespace kestrel

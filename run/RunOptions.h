#pragma once
#include "run/RunSettings.h"
#include "run/SearchBudget.h"
#include "text/Error.h"

#include <istream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

namespace kestrel {

class CompiledRules;

// What a front end's options give a collection run: "--rules FILE",
// "--ca-file FILE", the pace, the retries and the read time-out.
struct RunOptions {
    std::shared_ptr<const CompiledRules> Rules; // null: no rules file (the built-in rules)
    std::optional<std::string> CaFile;          // a certificate authority to trust besides the system's
    std::optional<double> Delay;                // none: the rules' pace, if any
    std::optional<double> SearchDelay;          // the item search service's; none: the rules', else Delay's
    std::optional<int> Retries;                 // none: the rules' count, else 0
    std::optional<double> RetryWait;            // none: the rules' wait, else 2 s
    long SearchRequestsPerDay = SearchBudget::DefaultLimit;
    int ReadTimeoutMs = HttpSettings{}.ReadTimeoutMs;

    // The rules the readers and the listing URLs go by.
    const CompiledRules& ReadingRules() const;
};

// The certificates in a PEM text (other blocks are passed over).
int CountPemCertificates(std::istream& in);

// Loads and checks both before anything runs: Error (Rules) for a rules file
// that cannot be used, Error (Option) for a CA file that cannot be read or holds
// no certificate.
RunOptions LoadRunOptions(const std::optional<std::string>& rulesFile, const std::optional<std::string>& caFile);

// The run's settings as the options ask: the rules (the built-in ones when none
// were given), and the client's scheme and redirect rule from them, the pace
// (the options', else the rules'), the retries, the read time-out and the CA file.
// The mode, the store list and the application id are the caller's to add.
RunSettings SettingsFromOptions(const RunOptions& options);

} // namespace kestrel

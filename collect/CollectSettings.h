#pragma once
#include "run/RunSettings.h"
#include "run/SearchBudget.h"
#include "text/Error.h"

#include <filesystem>
#include <istream>
#include <memory>
#include <optional>
#include <string>

namespace kestrel {

class CompiledRules;

// How a front end asks to collect: "--rules FILE", "--ca-file FILE", the pace,
// the retries, the read time-out and the item search service's budget. The run's
// own RunSettings and the client's HttpSettings are made from it, once.
struct CollectSettings {
    std::shared_ptr<const CompiledRules> Rules; // null: no rules file (the built-in rules)
    std::optional<std::string> CaFile;          // a certificate authority to trust besides the system's
    std::optional<double> Delay;                // none: the rules' pace, if any
    std::optional<double> SearchDelay;          // the item search service's; none: the rules', else Delay's
    std::optional<int> Retries;                 // none: the rules' count, else 0
    std::optional<double> RetryWait;            // none: the rules' wait, else 2 s
    long SearchRequestsPerDay = SearchBudget::DefaultLimit;
    int ReadTimeoutMs = HttpSettings{}.ReadTimeoutMs;
    // The day's budget is counted here across runs; empty: this run only.
    std::filesystem::path SearchLedger{};
    // An update fetches a store again once its record is this many days old.
    int RefreshAfterDays = 30;

    // The rules the readers and the listing URLs go by: the file's, else the built-in
    // ones. The one place that chooses.
    std::shared_ptr<const CompiledRules> RulesInUse() const;
    const CompiledRules& ReadingRules() const { return *RulesInUse(); }
};

// The certificates in a PEM text (other blocks are passed over).
int CountPemCertificates(std::istream& in);

// Loads and checks both before anything runs: Error (Rules) for a rules file
// that cannot be used, Error (Option) for a CA file that cannot be read or holds
// no certificate.
CollectSettings LoadCollectSettings(const std::optional<std::string>& rulesFile,
                                    const std::optional<std::string>& caFile);

// The run's settings as the front end asks: the rules (the built-in ones when none
// were given), and the client's scheme and redirect rule from them, the pace
// (the settings', else the rules'), the retries, the read time-out, the CA file,
// the budget and its ledger. The mode, the store list and the application id are
// the collector's to add.
RunSettings RunSettingsFrom(const CollectSettings& settings);

} // namespace kestrel

#pragma once
#include "app/cli/CliCommands.h"

#include "collect/CollectRequest.h"
#include "http/HttpSettings.h"
#include "run/SearchBudget.h"

#include <cstdint>
#include <optional>
#include <set>
#include <string>

namespace kestrel::cli {

// What collect and export were asked to do, as their options give it.
struct CollectOptions {
    std::string csv;
    std::string xlsx;
    std::optional<std::string> checkList;
    std::optional<std::string> rulesFile;
    std::optional<std::string> caFile;
    std::optional<std::string> db;
    std::optional<std::string> report;
    std::optional<std::string> storesFile;
    std::optional<std::string> appIdFile;
    RunMode mode = RunMode::Collect;
    std::optional<double> delay;       // none given: the rules' pace, else none
    std::optional<double> searchDelay; // none given: the rules' pace of the service, else delay's
    std::optional<int> retries;        // none given: the rules' count, else 0
    std::optional<double> retryWait;   // none given: the rules' wait, else 2 s
    long searchBudget = SearchBudget::DefaultLimit;
    int readTimeoutMs = HttpSettings{}.ReadTimeoutMs;
    std::set<std::int32_t> ids;
    bool csvFormulaGuard = false;
    bool mergeDuplicates = false;
    bool update = false;
    int refreshAfterDays = 30;
    ExportChanges changes;
};

// The options of collect, or of export when forExport (no run: no run options).
// Nothing when they are wrong; a wrong value is said on stderr, naming its option.
std::optional<CollectOptions> ParseCollectArguments(const Arguments& args, bool forExport = false);

} // namespace kestrel::cli

#pragma once
#include "http/HttpSettings.h"
#include "pages/StoreIdList.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kestrel {

class CompiledRules;

enum class RunMode {
    Collect,     // each sub-category afresh: its old stores are deleted first
    Resume,      // finished sub-categories are left; the others keep their stores
    RetryFailed, // only the store pages that failed in the last run of each sub-category
};

// All that one collection run goes by, made once from a front end's request
// by the collection service; the client it fetches with is built from Http.
struct RunSettings {
    // The rules the readers and the URLs go by; a run given none goes by the built-in rules.
    std::shared_ptr<const CompiledRules> Rules{};
    RunMode Mode = RunMode::Collect;
    // A store list instead of listings: the stores of these ids are the stores
    // of each sub-category asked (one pseudo sub-category in practice).
    std::optional<StoreIdList> StoreIds{};
    // The user's application id for rules whose store lists come from the item
    // search service. A secret: only the requests carry it, never an event.
    std::string AppId{};
    HttpSettings Http{};
    // The item search service's own pace; none: the pages' (Http.DelaySeconds).
    // With a pace on either, the service and the store pages are asked side by side.
    std::optional<double> SearchDelaySeconds{};
    // Requests to the service a day, counted in the ledger file (empty: this run only).
    long SearchRequestsPerDay = 50000;
    std::filesystem::path SearchLedger{};
    // An update: the sub-categories' stores are kept and compared instead of
    // collected afresh; a store fetched fewer than this many days ago is not
    // fetched again (0: every store is).
    bool Update = false;
    int RefreshAfterDays = 30;
};

} // namespace kestrel

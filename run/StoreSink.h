#pragma once
#include "pages/Category.h"
#include "run/RunEvents.h"
#include "run/SearchWalk.h"
#include "text/Error.h"

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace kestrel {

struct StoreRecord;

// What the collection run needs of the place it keeps stores. The database
// implements it; the run knows no SQL. Every call may throw Error of kind
// StoreKeeping: a failure of the place that keeps the stores (a full disk, a
// damaged file), after which the run cannot go on usefully, so it ends the run
// instead of being logged once per store.
class IStoreSink {
public:
    virtual ~IStoreSink() = default;
    // The catalogue row of a sub-category, when there is one.
    virtual std::optional<Category> FindCategory(std::int32_t subCategoryId) = 0;
    virtual bool StoreExists(std::int32_t subCategoryId, const std::string& storeUrl) = 0;
    virtual void InsertStore(const StoreRecord& storePage, std::int32_t subCategoryId) = 0;
    // A retried store: stored and its failure cleared, both or neither, so that a
    // stop or a kill in between never loses the one record that it is missing.
    virtual void InsertRetriedStore(const StoreRecord& storePage, std::int32_t subCategoryId) = 0;

    // The journal of runs: which sub-categories a run finished, and the
    // failures of the last run of each.
    virtual void BeginSubCategory(std::int32_t subCategoryId) = 0;
    // A collection afresh: the sub-category's stores are deleted and it is marked
    // started, both or neither (a stop in between must not leave it "finished").
    virtual void RestartSubCategory(std::int32_t subCategoryId) = 0;
    // Before a new collection: no earlier run counts as having finished these.
    virtual void ReopenSubCategories(const std::vector<std::int32_t>& subCategoryIds) = 0;
    virtual void FinishSubCategory(std::int32_t subCategoryId) = 0;
    virtual void RecordFailure(std::int32_t subCategoryId, const RunFailure& failure) = 0;
    virtual void ClearFailure(std::int32_t subCategoryId, const std::string& url) = 0;
    // A retried store that failed again: its failure is updated in place.
    virtual void ReplaceFailure(std::int32_t subCategoryId, const RunFailure& failure) = 0;
    virtual bool SubCategoryFinished(std::int32_t subCategoryId) = 0;
    virtual std::vector<std::string> FailedStoreUrls(std::int32_t subCategoryId) = 0;

    // Where the item search walk of an unfinished sub-category stands, kept with
    // the stores of the page it follows; a restart or a finish drops it.
    virtual std::optional<SearchCursor> SavedSearchCursor(std::int32_t) { return std::nullopt; }
    virtual void SaveSearchCursor(std::int32_t, const SearchCursor&) {}

    // The stores written since the last call are kept for good: the run calls
    // it after each listing page's stores and before it marks anything
    // finished. A sink may keep them earlier (one that writes each at once
    // needs nothing here); until then a kill may lose them, and a resumed run
    // fetches them again.
    virtual void CommitGroup() {}

    // The history of the stores across runs, for update runs. A sink without one
    // treats every store as today's run does.
    // The run begins: a new one, or (continuing) the last one goes on.
    virtual void StartRun(bool /*continuing*/) {}
    // Whether an update run fetches the store; when not, the state the file
    // now keeps for it (noted as seen by this run).
    struct StoreVisit {
        bool Fetch = true;
        StoreState State = StoreState::Unchanged;
        bool SeenThisRun = false; // decided earlier in this run: nothing to tell
    };
    virtual StoreVisit VisitStore(std::int32_t subCategoryId, const std::string& storeUrl, int /*refreshAfterDays*/)
    {
        return {!StoreExists(subCategoryId, storeUrl), StoreState::Unchanged, true};
    }
    // A fetched profile against the record kept: inserted (New), left
    // (Unchanged) or updated in place (Changed).
    virtual StoreState UpdateStore(const StoreRecord& storePage, std::int32_t subCategoryId)
    {
        InsertStore(storePage, subCategoryId);
        return StoreState::New;
    }
    // A store whose page says it left the mall: its record kept and marked;
    // false when the file has no record of it.
    virtual bool MarkStoreGone(std::int32_t /*subCategoryId*/, const std::string& /*storeUrl*/) { return false; }
    // After a complete walk: the stores of the sub-category this run did not
    // see (and that did not fail) are marked no longer listed. How many became so.
    virtual long MarkUnlisted(std::int32_t /*subCategoryId*/) { return 0; }
};

} // namespace kestrel

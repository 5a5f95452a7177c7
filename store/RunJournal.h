#pragma once
#include "run/RunEvents.h"
#include "run/SearchWalk.h"
#include "store/Sqlite.h"
#include "store/StatementCache.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kestrel {

std::string_view FailureLevelName(FailureLevel level); // "store", "listing page", "sub-category"

// A failure as the journal keeps it.
struct JournalFailure {
    std::int32_t SubCategoryId = 0;
    FailureLevel Level = FailureLevel::Store;
    std::string Url; // empty for a failure of the whole sub-category
    std::string Message;
    std::string Time; // UTC, "YYYY-MM-DD HH:MM:SS"
};

// What runs did in a database, in two tables of its own: which sub-categories a
// run started and finished, and the failures of the last run of each. Works on
// the connection it is given, which must outlive it.
class RunJournal {
public:
    // Creates the journal's tables when the database lacks them.
    explicit RunJournal(const sqlite::Connection &db);
    static void CreateTables(const sqlite::Connection &db);

    // A run starts the sub-category: its failures of an earlier run are dropped.
    void BeginSubCategory(std::int32_t subCategoryId);
    void FinishSubCategory(std::int32_t subCategoryId);
    void RecordFailure(std::int32_t subCategoryId, FailureLevel level, std::string_view url, std::string_view message);
    // A failure that has been put right (the store was stored after all).
    void ClearFailure(std::int32_t subCategoryId, std::string_view url);
    // A store that failed again when retried: its failure keeps its place with
    // the new message and time (recorded anew when it had none).
    void ReplaceFailure(std::int32_t subCategoryId, FailureLevel level, std::string_view url, std::string_view message);
    // A new collection of these sub-categories has begun: no earlier run counts as
    // having finished them any more (their stores stay until each is collected).
    void ReopenSubCategories(const std::vector<std::int32_t> &subCategoryIds);

    // Where the item search walk of a sub-category stands; a finish or a new
    // collection of it drops it.
    std::optional<SearchCursor> SavedSearchCursor(std::int32_t subCategoryId) const;
    void SaveSearchCursor(std::int32_t subCategoryId, const SearchCursor &cursor);
    void DropSearchCursor(std::int32_t subCategoryId);

    // Ascending ids.
    std::vector<std::int32_t> FinishedSubCategories() const;
    // Started by a run that did not finish them.
    std::vector<std::int32_t> InterruptedSubCategories() const;
    // The store pages that failed in the last run of the sub-category, in the order they failed.
    std::vector<std::string> FailedStoreUrls(std::int32_t subCategoryId) const;
    // Every failure of the last run of the sub-category, in the order they happened.
    std::vector<JournalFailure> Failures(std::int32_t subCategoryId) const;

private:
    std::vector<std::int32_t> subCategoriesIn(std::string_view state) const;

    const sqlite::Connection &m_db;
    // A run writes the same few statements for every sub-category.
    mutable StatementCache m_statements;
};

} // namespace kestrel

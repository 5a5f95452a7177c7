#pragma once
#include "run/RunEvents.h"
#include "store/Sqlite.h"
#include "store/StatementCache.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kestrel {

struct StoreRecord;

// The name a state is kept under ("new", "unchanged", "changed", "gone", "delisted").
std::string_view StoreStateName(StoreState state);
std::optional<StoreState> StoreStateOfName(std::string_view name);
// What the exports and the window call it: 新規, 変わらず, 変更, 削除, 掲載なし.
const char *StoreStateTitle(StoreState state);

// What a store's record of a sub-category has been through, beside the STORES row.
struct StoreChange {
    std::string State;         // the kept name, "" when the file has no history of the store
    std::string ChangedFields; // record names joined by ','
    std::string FirstSeen;     // dates, "YYYY-MM-DD"
    std::string LastSeen;
};

// The stores' history across runs, in tables of its own: per sub-category and
// store the state the last run found, the fields it changed, and the dates the
// store was first seen, last seen (listed) and last fetched; and the runs
// (STORE_RUNS), so that a resumed run knows what it decided already. Works on
// the connection it is given, which must outlive it. Dates are the local day.
class StoreHistory {
public:
    // Creates the history's tables when the database lacks them.
    explicit StoreHistory(const sqlite::Connection &db);
    static void CreateTables(const sqlite::Connection &db);
    static bool HasTables(const sqlite::Connection &db);
    // A file made before the history: every store it holds gets a record whose
    // dates are unknown (so an update fetches it again).
    static void AddRecordsOfStores(const sqlite::Connection &db);

    // A new run, or the last one again when continuing (a new one when there is none).
    std::int32_t StartRun(bool continuing);

    struct StoreVisit {
        bool Fetch = true;
        StoreState State = StoreState::Unchanged;
        bool SeenThisRun = false;
    };
    // See IStoreSink::VisitStore. A store this run fetched under another
    // sub-category takes that record, under storeId (the reader's id of storeUrl),
    // instead of a second request.
    StoreVisit Visit(std::int32_t subCategoryId, const std::string &storeUrl, std::string_view storeId,
                     int refreshAfterDays, std::int32_t run);
    // A fetched profile: inserted, or compared with the record and updated in
    // place; its id (the URL column) written as the reader gave it.
    StoreState Record(const StoreRecord &page, std::int32_t subCategoryId, std::int32_t run, std::string_view storeId);
    // A store stored by a run that is no update: new, seen and fetched today.
    void NoteStored(std::int32_t subCategoryId, const std::string &storeUrl, std::int32_t run);
    bool MarkGone(std::int32_t subCategoryId, const std::string &storeUrl, std::int32_t run);
    long MarkUnlisted(std::int32_t subCategoryId, std::int32_t run);
    // A sub-category collected afresh: its history goes with its stores.
    void Forget(std::int32_t subCategoryId);

private:
    const sqlite::Connection &m_db;
    StatementCache m_statements;
};

} // namespace kestrel

#pragma once
#include "run/StoreSink.h"
#include "store/CategoryTable.h"
#include "store/Database.h"
#include "store/RunJournal.h"
#include "store/StoreHistory.h"
#include "store/StoreTable.h"

#include <chrono>
#include <memory>
#include <optional>
#include <string>

namespace kestrel {

class CompiledRules;

// The collection run's store on a database session's file, through a
// connection of its own: what the window writes meanwhile (the check list) is
// its own transaction and never lands in the run's group. Close the store
// before the session. A failure of the database arrives as Error (StoreKeeping)
// with its message.
// Stores are written in one transaction per group: it is committed by
// CommitGroup, once it has been open a second, before any other journal write
// of the run, and when the store is destroyed. On a kept file only one commit
// a second waits for the disk (and the last, when the store is destroyed): a
// killed process loses at most the open group, a power loss about a second more.
class DatabaseRunStore final : public IStoreSink {
public:
    // Store ids are read by the rules' id pattern; the built-in rules when null.
    // Opens the store's connection on the session's file.
    explicit DatabaseRunStore(const Database& database, const CompiledRules* rules = nullptr);
    ~DatabaseRunStore() override;

    std::optional<Category> FindCategory(std::int32_t subCategoryId) override;
    bool StoreExists(std::int32_t subCategoryId, const std::string& storeUrl) override;
    void InsertStore(const StoreRecord& storePage, std::int32_t subCategoryId) override;
    void InsertRetriedStore(const StoreRecord& storePage, std::int32_t subCategoryId) override;

    void BeginSubCategory(std::int32_t subCategoryId) override;
    void RestartSubCategory(std::int32_t subCategoryId) override;
    void ReopenSubCategories(const std::vector<std::int32_t>& subCategoryIds) override;
    void FinishSubCategory(std::int32_t subCategoryId) override;
    void RecordFailure(std::int32_t subCategoryId, const RunFailure& failure) override;
    void ClearFailure(std::int32_t subCategoryId, const std::string& url) override;
    void ReplaceFailure(std::int32_t subCategoryId, const RunFailure& failure) override;
    bool SubCategoryFinished(std::int32_t subCategoryId) override;
    std::vector<std::string> FailedStoreUrls(std::int32_t subCategoryId) override;
    std::optional<SearchCursor> SavedSearchCursor(std::int32_t subCategoryId) override;
    void SaveSearchCursor(std::int32_t subCategoryId, const SearchCursor& cursor) override;
    void CommitGroup() override;

    void StartRun(bool continuing) override;
    StoreVisit VisitStore(std::int32_t subCategoryId, const std::string& storeUrl, int refreshAfterDays) override;
    StoreState UpdateStore(const StoreRecord& storePage, std::int32_t subCategoryId) override;
    bool MarkStoreGone(std::int32_t subCategoryId, const std::string& storeUrl) override;
    long MarkUnlisted(std::int32_t subCategoryId) override;

    // The longest a group stays open while stores keep coming.
    static constexpr std::chrono::milliseconds MaxGroupAge{1000};

private:
    friend struct DatabaseTestAccess;

    // The store's id as the run's reader gives it.
    std::string storeId(const std::string& storeUrl) const;
    RunJournal& journal();
    StoreHistory& history();
    // Opens the group if none is open, and commits it first when it is a second old.
    void joinGroup();
    // Commits the open group; the next commits no longer wait for the disk.
    void commitGroup();

    const CompiledRules& m_rules;
    Database m_database; // the run's connection on the session's file
    CategoryTable m_categories{m_database.Connection()};
    StoreTable m_stores{m_database.Connection()};
    std::optional<RunJournal> m_journal;                 // its tables made on first use
    std::optional<StoreHistory> m_history;               // its tables made on first use
    std::chrono::steady_clock::time_point m_groupOpened; // of the group this store last opened
    std::chrono::steady_clock::time_point m_lastWaited;  // when a group that waits for the disk last opened
    bool m_groupWaits = false;                           // the open group's commit waits for the disk
    std::int32_t m_run = 0;                              // the run in the stores' history
};

} // namespace kestrel

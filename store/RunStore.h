#pragma once
#include "run/StoreSink.h"

#include <chrono>
#include <memory>

namespace kestrel {

class CompiledRules;
class Database;

// The collection run's store on a database session: one session operation per
// call, each under the session's lock, so the check-list editor can work beside
// a run. A failure of the database arrives as Error (StoreKeeping) with its message.
// Stores are written in one transaction per group: it is committed by
// CommitGroup, once it has been open a second, before any other journal write
// of the run, and when the store is destroyed. On a kept file only one commit
// a second waits for the disk (and the last, when the store is destroyed): a
// killed process loses at most the open group, a power loss about a second more.
class DatabaseRunStore final : public IStoreSink {
public:
    // Store ids are read by the rules' id pattern; the built-in rules when null.
    explicit DatabaseRunStore(Database& dm, const CompiledRules* rules = nullptr);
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
    // Opens the group if none is open, and commits it first when it is a second old.
    void joinGroup();
    // Commits the open group; the next commits no longer wait for the disk.
    void commitGroup();

    Database& m_database;
    const CompiledRules* m_rules;
    std::chrono::steady_clock::time_point m_groupOpened; // of the group this store last opened
    std::chrono::steady_clock::time_point m_lastWaited;  // when a group that waits for the disk last opened
    bool m_groupWaits = false;                           // the open group's commit waits for the disk
    std::int32_t m_run = 0;                              // the run in the stores' history
};

} // namespace kestrel

#include "store/RunStore.h"

#include "pages/CompiledRules.h"
#include "store/Database.h"

#include <algorithm>

namespace kestrel {
namespace {

// Runs a database operation; its failure ends the run with the engine's message.
template <typename Operation> auto guarded(Operation operation)
{
    try {
        return operation();
    } catch (const Error& e) {
        // The engine's data goes along, and a full disk is told as such.
        ErrorData data = e.Data();
        if (e.Kind() == ErrorKind::DiskFull)
            data.Detail = ErrorDetail::DiskFull;
        throw Error(ErrorKind::StoreKeeping, e.what(), std::move(data));
    } catch (const std::exception& e) {
        throw Error(ErrorKind::StoreKeeping, e.what());
    }
}

} // namespace

DatabaseRunStore::DatabaseRunStore(Database& dm, const CompiledRules* rules)
    : m_database(dm), m_rules(rules), m_lastWaited(std::chrono::steady_clock::now())
{
    m_database.SetCommitsWaitForDisk(false);
}

DatabaseRunStore::~DatabaseRunStore()
{
    try {
        commitGroup();
        m_database.SetCommitsWaitForDisk(true);
        m_database.Flush();
    } catch (...) {
        // A destructor must not throw; a run that failed has said so already.
    }
}

void DatabaseRunStore::joinGroup()
{
    // The session knows whether a group is open; only its age is ours.
    const auto now = std::chrono::steady_clock::now();
    if (now - m_groupOpened >= MaxGroupAge)
        commitGroup();
    // One group a second waits for the disk, and with it every commit before it.
    const bool wait = now - m_lastWaited >= MaxGroupAge;
    if (wait)
        m_database.SetCommitsWaitForDisk(true);
    if (m_database.BeginGroup()) {
        m_groupOpened = now;
        if (wait) {
            m_groupWaits = true;
            m_lastWaited = now;
        }
    } else if (wait) {
        m_database.SetCommitsWaitForDisk(false);
    }
}

void DatabaseRunStore::commitGroup()
{
    m_database.CommitGroup();
    if (m_groupWaits) {
        m_groupWaits = false;
        m_database.SetCommitsWaitForDisk(false);
    }
}

void DatabaseRunStore::CommitGroup()
{
    guarded([&] { commitGroup(); });
}

std::optional<Category> DatabaseRunStore::FindCategory(std::int32_t subCategoryId)
{
    return guarded([&] { return m_database.CategoryOf(subCategoryId); });
}

bool DatabaseRunStore::StoreExists(std::int32_t subCategoryId, const std::string& storeUrl)
{
    return guarded([&] { return m_database.StoreExists(subCategoryId, storeUrl); });
}

void DatabaseRunStore::InsertStore(const StoreRecord& storePage, std::int32_t subCategoryId)
{
    guarded([&] {
        joinGroup();
        if (m_rules)
            m_database.InsertStore(storePage, subCategoryId, *m_rules);
        else
            m_database.InsertStore(storePage, subCategoryId);
        m_database.NoteStoredStore(subCategoryId, storePage.StoreUrl, m_run);
    });
}

void DatabaseRunStore::InsertRetriedStore(const StoreRecord& storePage, std::int32_t subCategoryId)
{
    // Its id read as the run's other stores', so a merged export still finds it the same store.
    guarded([&] {
        joinGroup();
        m_database.InsertRetriedStore(storePage, subCategoryId, m_rules ? *m_rules : DefaultRules());
        m_database.NoteStoredStore(subCategoryId, storePage.StoreUrl, m_run);
    });
}

void DatabaseRunStore::StartRun(bool continuing)
{
    guarded([&] {
        commitGroup();
        m_run = m_database.StartStoreRun(continuing);
    });
}

IStoreSink::StoreVisit DatabaseRunStore::VisitStore(std::int32_t subCategoryId, const std::string& storeUrl,
                                                    int refreshAfterDays)
{
    return guarded([&] {
        joinGroup();
        const StoreHistory::StoreVisit visit = m_database.VisitStore(subCategoryId, storeUrl, refreshAfterDays, m_run,
                                                                     m_rules ? *m_rules : DefaultRules());
        return StoreVisit{visit.Fetch, visit.State, visit.SeenThisRun};
    });
}

StoreState DatabaseRunStore::UpdateStore(const StoreRecord& storePage, std::int32_t subCategoryId)
{
    return guarded([&] {
        joinGroup();
        return m_database.RecordStore(storePage, subCategoryId, m_run, m_rules ? *m_rules : DefaultRules());
    });
}

bool DatabaseRunStore::MarkStoreGone(std::int32_t subCategoryId, const std::string& storeUrl)
{
    return guarded([&] {
        joinGroup();
        return m_database.MarkStoreGone(subCategoryId, storeUrl, m_run);
    });
}

long DatabaseRunStore::MarkUnlisted(std::int32_t subCategoryId)
{
    // With the stores the walk kept, never ahead of them.
    return guarded([&] {
        joinGroup();
        return m_database.MarkUnlistedStores(subCategoryId, m_run);
    });
}

void DatabaseRunStore::RestartSubCategory(std::int32_t subCategoryId)
{
    guarded([&] {
        commitGroup();
        m_database.RestartSubCategory(subCategoryId);
    });
}

void DatabaseRunStore::ReopenSubCategories(const std::vector<std::int32_t>& subCategoryIds)
{
    guarded([&] {
        commitGroup();
        m_database.ReopenSubCategories(subCategoryIds);
    });
}

void DatabaseRunStore::BeginSubCategory(std::int32_t subCategoryId)
{
    guarded([&] {
        commitGroup();
        m_database.BeginSubCategory(subCategoryId);
    });
}

void DatabaseRunStore::FinishSubCategory(std::int32_t subCategoryId)
{
    guarded([&] {
        commitGroup();
        m_database.FinishSubCategory(subCategoryId);
    });
}

void DatabaseRunStore::RecordFailure(std::int32_t subCategoryId, const RunFailure& failure)
{
    guarded([&] {
        joinGroup();
        m_database.RecordFailure(subCategoryId, failure.Level, failure.Url, failure.Message);
    });
}

void DatabaseRunStore::ClearFailure(std::int32_t subCategoryId, const std::string& url)
{
    guarded([&] {
        joinGroup();
        m_database.ClearFailure(subCategoryId, url);
    });
}

void DatabaseRunStore::ReplaceFailure(std::int32_t subCategoryId, const RunFailure& failure)
{
    guarded([&] {
        joinGroup();
        m_database.ReplaceFailure(subCategoryId, failure.Level, failure.Url, failure.Message);
    });
}

bool DatabaseRunStore::SubCategoryFinished(std::int32_t subCategoryId)
{
    return guarded([&] {
        const std::vector<std::int32_t> finished = m_database.FinishedSubCategories();
        return std::find(finished.begin(), finished.end(), subCategoryId) != finished.end();
    });
}

std::vector<std::string> DatabaseRunStore::FailedStoreUrls(std::int32_t subCategoryId)
{
    return guarded([&] { return m_database.FailedStoreUrls(subCategoryId); });
}

std::optional<SearchCursor> DatabaseRunStore::SavedSearchCursor(std::int32_t subCategoryId)
{
    return guarded([&] { return m_database.SavedSearchCursor(subCategoryId); });
}

void DatabaseRunStore::SaveSearchCursor(std::int32_t subCategoryId, const SearchCursor& cursor)
{
    // In the group of the page's stores: a kill keeps both or neither.
    guarded([&] {
        joinGroup();
        m_database.SaveSearchCursor(subCategoryId, cursor);
    });
}

} // namespace kestrel

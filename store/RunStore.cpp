#include "store/RunStore.h"

#include "pages/CompiledRules.h"
#include "store/UnitDM.h"

#include <algorithm>

namespace kestrel {
namespace {

// Runs a database operation; its failure ends the run with the engine's message.
template <typename Operation> auto guarded(Operation operation)
{
    try {
        return operation();
    } catch (const std::exception& e) {
        throw TError(TErrorKind::StoreKeeping, e.what());
    }
}

} // namespace

TDMRunStore::TDMRunStore(TDM& dm, const TCompiledRules* rules)
    : m_dm(dm), m_rules(rules), m_lastWaited(std::chrono::steady_clock::now())
{
    m_dm.SetCommitsWaitForDisk(false);
}

TDMRunStore::~TDMRunStore()
{
    try {
        commitGroup();
        m_dm.SetCommitsWaitForDisk(true);
        m_dm.Flush();
    } catch (...) {
        // A destructor must not throw; a run that failed has said so already.
    }
}

void TDMRunStore::joinGroup()
{
    // The session knows whether a group is open; only its age is ours.
    const auto now = std::chrono::steady_clock::now();
    if (now - m_groupOpened >= MaxGroupAge)
        commitGroup();
    // One group a second waits for the disk, and with it every commit before it.
    const bool wait = now - m_lastWaited >= MaxGroupAge;
    if (wait)
        m_dm.SetCommitsWaitForDisk(true);
    if (m_dm.BeginGroup()) {
        m_groupOpened = now;
        if (wait) {
            m_groupWaits = true;
            m_lastWaited = now;
        }
    } else if (wait) {
        m_dm.SetCommitsWaitForDisk(false);
    }
}

void TDMRunStore::commitGroup()
{
    m_dm.CommitGroup();
    if (m_groupWaits) {
        m_groupWaits = false;
        m_dm.SetCommitsWaitForDisk(false);
    }
}

void TDMRunStore::CommitGroup()
{
    guarded([&] { commitGroup(); });
}

std::optional<TCategory> TDMRunStore::FindCategory(std::int32_t subCategoryId)
{
    return guarded([&] { return m_dm.Category(subCategoryId); });
}

bool TDMRunStore::StoreExists(std::int32_t subCategoryId, const std::string& storeUrl)
{
    return guarded([&] { return m_dm.StoreExists(subCategoryId, storeUrl); });
}

void TDMRunStore::InsertStore(const TStorePage& storePage, std::int32_t subCategoryId)
{
    guarded([&] {
        joinGroup();
        if (m_rules)
            m_dm.InsertStore(storePage, subCategoryId, *m_rules);
        else
            m_dm.InsertStore(storePage, subCategoryId);
        m_dm.NoteStoredStore(subCategoryId, storePage.StoreUrl, m_run);
    });
}

void TDMRunStore::InsertRetriedStore(const TStorePage& storePage, std::int32_t subCategoryId)
{
    // Its id read as the run's other stores', so a merged export still finds it the same store.
    guarded([&] {
        joinGroup();
        m_dm.InsertRetriedStore(storePage, subCategoryId, m_rules ? *m_rules : DefaultRules());
        m_dm.NoteStoredStore(subCategoryId, storePage.StoreUrl, m_run);
    });
}

void TDMRunStore::StartRun(bool continuing)
{
    guarded([&] {
        commitGroup();
        m_run = m_dm.StartStoreRun(continuing);
    });
}

IStoreSink::TVisit TDMRunStore::VisitStore(std::int32_t subCategoryId, const std::string& storeUrl,
                                           int refreshAfterDays)
{
    return guarded([&] {
        joinGroup();
        const TStoreHistory::TVisit visit =
            m_dm.VisitStore(subCategoryId, storeUrl, refreshAfterDays, m_run, m_rules ? *m_rules : DefaultRules());
        return TVisit{visit.Fetch, visit.State, visit.SeenThisRun};
    });
}

TStoreState TDMRunStore::UpdateStore(const TStorePage& storePage, std::int32_t subCategoryId)
{
    return guarded([&] {
        joinGroup();
        return m_dm.RecordStore(storePage, subCategoryId, m_run, m_rules ? *m_rules : DefaultRules());
    });
}

bool TDMRunStore::MarkStoreGone(std::int32_t subCategoryId, const std::string& storeUrl)
{
    return guarded([&] {
        joinGroup();
        return m_dm.MarkStoreGone(subCategoryId, storeUrl, m_run);
    });
}

long TDMRunStore::MarkUnlisted(std::int32_t subCategoryId)
{
    // With the stores the walk kept, never ahead of them.
    return guarded([&] {
        joinGroup();
        return m_dm.MarkUnlistedStores(subCategoryId, m_run);
    });
}

void TDMRunStore::RestartSubCategory(std::int32_t subCategoryId)
{
    guarded([&] {
        commitGroup();
        m_dm.RestartSubCategory(subCategoryId);
    });
}

void TDMRunStore::ReopenSubCategories(const std::vector<std::int32_t>& subCategoryIds)
{
    guarded([&] {
        commitGroup();
        m_dm.ReopenSubCategories(subCategoryIds);
    });
}

void TDMRunStore::BeginSubCategory(std::int32_t subCategoryId)
{
    guarded([&] {
        commitGroup();
        m_dm.BeginSubCategory(subCategoryId);
    });
}

void TDMRunStore::FinishSubCategory(std::int32_t subCategoryId)
{
    guarded([&] {
        commitGroup();
        m_dm.FinishSubCategory(subCategoryId);
    });
}

void TDMRunStore::RecordFailure(std::int32_t subCategoryId, const TRunFailure& failure)
{
    guarded([&] {
        joinGroup();
        m_dm.RecordFailure(subCategoryId, failure.Level, failure.Url, failure.Message);
    });
}

void TDMRunStore::ClearFailure(std::int32_t subCategoryId, const std::string& url)
{
    guarded([&] {
        joinGroup();
        m_dm.ClearFailure(subCategoryId, url);
    });
}

void TDMRunStore::ReplaceFailure(std::int32_t subCategoryId, const TRunFailure& failure)
{
    guarded([&] {
        joinGroup();
        m_dm.ReplaceFailure(subCategoryId, failure.Level, failure.Url, failure.Message);
    });
}

bool TDMRunStore::SubCategoryFinished(std::int32_t subCategoryId)
{
    return guarded([&] {
        const std::vector<std::int32_t> finished = m_dm.FinishedSubCategories();
        return std::find(finished.begin(), finished.end(), subCategoryId) != finished.end();
    });
}

std::vector<std::string> TDMRunStore::FailedStoreUrls(std::int32_t subCategoryId)
{
    return guarded([&] { return m_dm.FailedStoreUrls(subCategoryId); });
}

std::optional<TSearchCursor> TDMRunStore::SearchCursor(std::int32_t subCategoryId)
{
    return guarded([&] { return m_dm.SearchCursor(subCategoryId); });
}

void TDMRunStore::SaveSearchCursor(std::int32_t subCategoryId, const TSearchCursor& cursor)
{
    // In the group of the page's stores: a kill keeps both or neither.
    guarded([&] {
        joinGroup();
        m_dm.SaveSearchCursor(subCategoryId, cursor);
    });
}

} // namespace kestrel

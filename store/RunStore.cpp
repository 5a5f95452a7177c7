#include "store/RunStore.h"

#include "store/Catalogue.h"
#include "store/RunJournal.h"
#include "store/Savepoint.h"
#include "store/StoreTables.h"
#include "store/UnitDM.h"

#include <sqlite3.h>

#include <algorithm>

namespace kestrel {
namespace {

// Runs a database operation; its failure ends the run with the engine's message.
template <typename Operation> auto guarded(Operation operation)
{
    try {
        return operation();
    } catch (const std::exception& e) {
        throw ERunStoreError(e.what());
    }
}

} // namespace

TDMRunStore::TDMRunStore(TDM& dm, const TCompiledRules* rules) : m_dm(dm), m_rules(rules) {}

TDMRunStore::~TDMRunStore()
{
    try {
        CommitGroup();
    } catch (...) {
        // A destructor must not throw; a run that failed has said so already.
    }
}

void TDMRunStore::joinGroup()
{
    if (m_groupOpen && std::chrono::steady_clock::now() - m_groupOpened >= MaxGroupAge)
        commitGroup();
    if (m_groupOpen)
        return;
    sqlite::Statement(m_dm.Connection(), "begin").Step();
    m_groupOpen = true;
    m_groupOpened = std::chrono::steady_clock::now();
}

void TDMRunStore::commitGroup()
{
    // A failure that the engine answered by rolling back leaves nothing open,
    // and so does a connection closed under a run that failed.
    if (m_groupOpen && (!m_dm.Connected() || sqlite3_get_autocommit(m_dm.Connection().Handle())))
        m_groupOpen = false;
    if (!m_groupOpen)
        return;
    try {
        sqlite::Statement(m_dm.Connection(), "commit").Step();
    } catch (...) {
        // Still open when the engine kept it: a later commit may yet succeed.
        m_groupOpen = !sqlite3_get_autocommit(m_dm.Connection().Handle());
        throw;
    }
    m_groupOpen = false;
}

void TDMRunStore::CommitGroup()
{
    guarded([&] {
        const TSession session = m_dm.Session();
        commitGroup();
    });
}

TRunJournal& TDMRunStore::journal()
{
    if (!m_journal)
        m_journal = std::make_unique<TRunJournal>(m_dm.Connection());
    return *m_journal;
}

void TDMRunStore::CategoryNames(std::int32_t subCategoryId, std::string& categoryName, std::string& subCategoryName)
{
    guarded([&] { FindCategoryNames(m_dm.Session().Query(), subCategoryId, categoryName, subCategoryName); });
}

void TDMRunStore::FindCategory(std::int32_t subCategoryId, TCategory& category)
{
    guarded([&] { kestrel::FindCategory(m_dm.Session().Query(), subCategoryId, category); });
}

bool TDMRunStore::StoreExists(std::int32_t subCategoryId, const std::string& storeUrl)
{
    return guarded([&] { return kestrel::StoreExists(m_dm.Session().Query(), subCategoryId, storeUrl); });
}

void TDMRunStore::InsertStore(const TStorePage& storePage, std::int32_t subCategoryId)
{
    guarded([&] {
        const TSession session = m_dm.Session();
        joinGroup();
        if (m_rules)
            kestrel::InsertStore(session.Query(), storePage, subCategoryId, *m_rules);
        else
            kestrel::InsertStore(session.Query(), storePage, subCategoryId);
    });
}

void TDMRunStore::InsertRetriedStore(const TStorePage& storePage, std::int32_t subCategoryId)
{
    guarded([&] {
        const TSession session = m_dm.Session();
        joinGroup();
        sqlite::Savepoint savepoint(m_dm.Connection(), "INSERT_RETRIED_STORE");
        kestrel::InsertStore(session.Query(), storePage, subCategoryId);
        journal().ClearFailure(subCategoryId, storePage.StoreUrl);
        savepoint.Release();
    });
}

void TDMRunStore::RestartSubCategory(std::int32_t subCategoryId)
{
    guarded([&] {
        const TSession session = m_dm.Session();
        commitGroup();
        sqlite::Savepoint savepoint(m_dm.Connection(), "RESTART_SUB_CATEGORY");
        kestrel::DeleteStores(session.Query(), subCategoryId);
        journal().BeginSubCategory(subCategoryId);
        savepoint.Release();
    });
}

void TDMRunStore::ReopenSubCategories(const std::vector<std::int32_t>& subCategoryIds)
{
    guarded([&] {
        const TSession session = m_dm.Session();
        commitGroup();
        journal().ReopenSubCategories(subCategoryIds);
    });
}

void TDMRunStore::BeginSubCategory(std::int32_t subCategoryId)
{
    guarded([&] {
        const TSession session = m_dm.Session();
        commitGroup();
        journal().BeginSubCategory(subCategoryId);
    });
}

void TDMRunStore::FinishSubCategory(std::int32_t subCategoryId)
{
    guarded([&] {
        const TSession session = m_dm.Session();
        commitGroup();
        journal().FinishSubCategory(subCategoryId);
    });
}

void TDMRunStore::RecordFailure(std::int32_t subCategoryId, const TRunFailure& failure)
{
    guarded([&] {
        const TSession session = m_dm.Session();
        joinGroup();
        journal().RecordFailure(subCategoryId, failure.Level, failure.Url, failure.Message);
    });
}

void TDMRunStore::ClearFailure(std::int32_t subCategoryId, const std::string& url)
{
    guarded([&] {
        const TSession session = m_dm.Session();
        joinGroup();
        journal().ClearFailure(subCategoryId, url);
    });
}

void TDMRunStore::ReplaceFailure(std::int32_t subCategoryId, const TRunFailure& failure)
{
    guarded([&] {
        const TSession session = m_dm.Session();
        joinGroup();
        journal().ReplaceFailure(subCategoryId, failure.Level, failure.Url, failure.Message);
    });
}

bool TDMRunStore::SubCategoryFinished(std::int32_t subCategoryId)
{
    return guarded([&] {
        const TSession session = m_dm.Session();
        const std::vector<std::int32_t> finished = journal().FinishedSubCategories();
        return std::find(finished.begin(), finished.end(), subCategoryId) != finished.end();
    });
}

std::vector<std::string> TDMRunStore::FailedStoreUrls(std::int32_t subCategoryId)
{
    return guarded([&] {
        const TSession session = m_dm.Session();
        return journal().FailedStoreUrls(subCategoryId);
    });
}

} // namespace kestrel

/*
 * Writes a collection run's results into the database through a connection of its own. Public
 * calls run inside guarded, which turns failures into StoreKeeping errors. Store, history and
 * failure writes call joinGroup first and so share one open transaction, while calls that start,
 * finish or reopen a sub-category commit that group before they write. Three members carry the
 * timing between calls: when the group opened, when a waiting group last opened, and whether the
 * open one waits for the disk. StartRun must come before the calls that write history, because
 * they pass on the run number it sets.
 */
#include "store/RunStore.h"

#include "pages/CompiledRules.h"
#include "pages/StorePage.h"

#include <algorithm>

namespace kestrel {
namespace {

// Runs a database operation; its failure ends the run with the engine's message.
template <typename Operation> auto guarded(Operation operation)
{
    // The operation's result is handed straight back, so one wrapper serves lookups and writes
    // alike.
    try {
        return operation();
    } catch (const Error& e) {
        // The engine's data goes along, and a full disk is told as such.
        ErrorData data = e.Data();
        // The kind becomes StoreKeeping below, so a full disk would be lost unless the detail
        // carried it.
        if (e.Kind() == ErrorKind::DiskFull)
            data.Detail = ErrorDetail::DiskFull;
        throw Error(ErrorKind::StoreKeeping, e.what(), std::move(data));
    } catch (const std::exception& e) {
        throw Error(ErrorKind::StoreKeeping, e.what());
    }
}

} // namespace

// The rules are held by reference, so rules passed in must outlive the store. Counting the last
// wait from construction means that groups opened in the first second do not wait for the disk.
DatabaseRunStore::DatabaseRunStore(const Database& database, const CompiledRules* rules)
    : m_rules(rules ? *rules : DefaultRules()), m_database(std::filesystem::path()),
      m_lastWaited(std::chrono::steady_clock::now())
{
    guarded([&] {
        m_database.OpenBeside(database);
        // Not waiting is the resting state; joinGroup switches waiting on for single groups.
        m_database.SetCommitsWaitForDisk(false);
    });
}

DatabaseRunStore::~DatabaseRunStore()
{
    try {
        commitGroup();
        // This has to follow commitGroup, which switches waiting off again when the group it
        // commits was a waiting one.
        m_database.SetCommitsWaitForDisk(true);
        m_database.Flush();
    } catch (...) {
        // A destructor must not throw; a run that failed has said so already.
    }
}

// Gives an id when only the URL is known, by filling a record with nothing else and passing it to
// the function the inserts use.
std::string DatabaseRunStore::storeId(const std::string& storeUrl) const
{
    StoreRecord page;
    page.StoreUrl = storeUrl;
    return StoreIdFromUrl(page, m_rules);
}

// Callers reach this from inside guarded, so a failure to make the tables is reported like any
// other. The journal refers to m_database's connection, which is declared earlier and therefore
// destroyed later.
RunJournal& DatabaseRunStore::journal()
{
    if (!m_journal)
        m_journal.emplace(m_database.Connection());
    return *m_journal;
}

StoreHistory& DatabaseRunStore::history()
{
    if (!m_history)
        m_history.emplace(m_database.Connection());
    return *m_history;
}

void DatabaseRunStore::joinGroup()
{
    // The session knows whether a group is open; only its age is ours.
    const auto now = std::chrono::steady_clock::now();
    // Age is looked at only when another write arrives. With a group opened at 0 ms, a write at
    // 999 ms joins it, and one at 1000 ms commits it and opens the next.
    if (now - m_groupOpened >= MaxGroupAge)
        commitGroup();
    // One group a second waits for the disk, and with it every commit before it.
    const bool wait = now - m_lastWaited >= MaxGroupAge;
    // The setting goes on before the group opens and comes off again if one was open already. Say
    // the last wait was at 0 ms and a group opened at 500 ms: a write at 1000 ms wants to wait but
    // finds that group open, so m_lastWaited stays at 0. The write at 1500 ms commits it and opens
    // a group that does wait.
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
    // Commit first, while waiting is still on. If it throws, m_groupWaits stays set and a later
    // attempt still waits.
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
    return guarded([&] { return m_categories.Of(subCategoryId); });
}

bool DatabaseRunStore::StoreExists(std::int32_t subCategoryId, const std::string& storeUrl)
{
    // Read on the connection that holds the open group, so stores not yet committed are found too.
    return guarded([&] { return m_stores.Exists(subCategoryId, storeUrl); });
}

void DatabaseRunStore::InsertStore(const StoreRecord& storePage, std::int32_t subCategoryId)
{
    guarded([&] {
        // Joined before both writes, so that the store and its history note fall in the same
        // group.
        joinGroup();
        m_stores.Insert(storePage, subCategoryId, StoreIdFromUrl(storePage, m_rules));
        history().NoteStored(subCategoryId, storePage.StoreUrl, m_run);
    });
}

void DatabaseRunStore::InsertRetriedStore(const StoreRecord& storePage, std::int32_t subCategoryId)
{
    // Its id read as the run's other stores', so a merged export still finds it the same store.
    guarded([&] {
        joinGroup();
        // The store and the end of its failure, both or neither.
        Database::Transaction transaction(m_database);
        m_stores.Insert(storePage, subCategoryId, StoreIdFromUrl(storePage, m_rules));
        journal().ClearFailure(subCategoryId, storePage.StoreUrl);
        transaction.Commit();
        // Outside the inner transaction: if this note fails, the insert and the cleared failure
        // are not undone by that transaction.
        history().NoteStored(subCategoryId, storePage.StoreUrl, m_run);
    });
}

void DatabaseRunStore::StartRun(bool continuing)
{
    guarded([&] {
        // What was written under the previous run number is committed before m_run changes.
        commitGroup();
        m_run = history().StartRun(continuing);
    });
}

IStoreSink::StoreVisit DatabaseRunStore::VisitStore(std::int32_t subCategoryId, const std::string& storeUrl,
                                                    int refreshAfterDays)
{
    return guarded([&] {
        joinGroup();
        // Only the URL is at hand at this point, so the id comes from storeId rather than from a
        // page record.
        const StoreHistory::StoreVisit visit =
            history().Visit(subCategoryId, storeUrl, storeId(storeUrl), refreshAfterDays, m_run);
        // The history has a StoreVisit type of its own; its fields are copied into the one the
        // interface declares.
        return StoreVisit{visit.Fetch, visit.State, visit.SeenThisRun};
    });
}

StoreState DatabaseRunStore::UpdateStore(const StoreRecord& storePage, std::int32_t subCategoryId)
{
    return guarded([&] {
        joinGroup();
        return history().Record(storePage, subCategoryId, m_run, StoreIdFromUrl(storePage, m_rules));
    });
}

bool DatabaseRunStore::MarkStoreGone(std::int32_t subCategoryId, const std::string& storeUrl)
{
    return guarded([&] {
        joinGroup();
        return history().MarkGone(subCategoryId, storeUrl, m_run);
    });
}

long DatabaseRunStore::MarkUnlisted(std::int32_t subCategoryId)
{
    // With the stores the walk kept, never ahead of them.
    return guarded([&] {
        joinGroup();
        return history().MarkUnlisted(subCategoryId, m_run);
    });
}

void DatabaseRunStore::RestartSubCategory(std::int32_t subCategoryId)
{
    guarded([&] {
        // Closing the group first keeps earlier stores out of this transaction, so undoing it
        // cannot take them along.
        commitGroup();
        // Its stores go and the run starts it, both or neither.
        Database::Transaction transaction(m_database);
        m_stores.Delete(subCategoryId);
        journal().BeginSubCategory(subCategoryId);
        // The cursor must go with the stores: a walk resumed from it would pass over pages whose
        // stores were just deleted.
        journal().DropSearchCursor(subCategoryId);
        transaction.Commit();
    });
}

void DatabaseRunStore::ReopenSubCategories(const std::vector<std::int32_t>& subCategoryIds)
{
    guarded([&] {
        commitGroup();
        journal().ReopenSubCategories(subCategoryIds);
    });
}

void DatabaseRunStore::BeginSubCategory(std::int32_t subCategoryId)
{
    guarded([&] {
        commitGroup();
        journal().BeginSubCategory(subCategoryId);
    });
}

void DatabaseRunStore::FinishSubCategory(std::int32_t subCategoryId)
{
    guarded([&] {
        // The stores are committed before the mark, so a sub-category never stands as finished in
        // the file while its last stores are still pending.
        commitGroup();
        journal().FinishSubCategory(subCategoryId);
    });
}

void DatabaseRunStore::RecordFailure(std::int32_t subCategoryId, const RunFailure& failure)
{
    guarded([&] {
        // Failures join the group like stores do, which spares a commit for each one.
        joinGroup();
        journal().RecordFailure(subCategoryId, failure.Level, failure.Url, failure.Message);
    });
}

void DatabaseRunStore::ClearFailure(std::int32_t subCategoryId, const std::string& url)
{
    guarded([&] {
        joinGroup();
        journal().ClearFailure(subCategoryId, url);
    });
}

void DatabaseRunStore::ReplaceFailure(std::int32_t subCategoryId, const RunFailure& failure)
{
    guarded([&] {
        joinGroup();
        journal().ReplaceFailure(subCategoryId, failure.Level, failure.Url, failure.Message);
    });
}

bool DatabaseRunStore::SubCategoryFinished(std::int32_t subCategoryId)
{
    return guarded([&] {
        // Reads the whole list on each call and searches it; an id that is not in it gives false.
        const std::vector<std::int32_t> finished = journal().FinishedSubCategories();
        return std::find(finished.begin(), finished.end(), subCategoryId) != finished.end();
    });
}

std::vector<std::string> DatabaseRunStore::FailedStoreUrls(std::int32_t subCategoryId)
{
    return guarded([&] { return journal().FailedStoreUrls(subCategoryId); });
}

std::optional<SearchCursor> DatabaseRunStore::SavedSearchCursor(std::int32_t subCategoryId)
{
    return guarded([&] { return journal().SavedSearchCursor(subCategoryId); });
}

void DatabaseRunStore::SaveSearchCursor(std::int32_t subCategoryId, const SearchCursor& cursor)
{
    // In the group of the page's stores: a kill keeps both or neither.
    guarded([&] {
        joinGroup();
        journal().SaveSearchCursor(subCategoryId, cursor);
    });
}

} // namespace kestrel

/*
 * Keeps the progress of a run in the database's own tables: the state of each sub-category, the
 * failures met in it, and how far its search by price got. BeginSubCategory marks a sub-category
 * started and empties its failure list, FinishSubCategory marks it finished, and a row still
 * marked started is what InterruptedSubCategories reports. In between, the search cursor and the
 * failures are saved, replaced or cleared. All of it goes through one connection, so these rows
 * commit or roll back with whatever transaction is open there.
 */
#include "store/RunJournal.h"

#include "store/Database.h"
#include "store/Savepoint.h"

#include <sqlite3.h>

#include <stdexcept>

namespace kestrel {
namespace {

// These words are stored in the STATE column and matched when it is read, so a changed word would
// leave the rows of existing files in neither state.
constexpr const char *StateStarted = "started";
constexpr const char *StateFinished = "finished";

// Turns a stored LEVEL back by comparing it with FailureLevelName of each listed level. A level
// added to the enumeration must be added to this list too, or its rows make Failures throw.
FailureLevel levelFromName(std::string_view name)
{
    for (const FailureLevel level : {FailureLevel::Store, FailureLevel::ListingPage, FailureLevel::SubCategory})
        if (FailureLevelName(level) == name)
            return level;
    throw sqlite::DatabaseError("Unknown failure level '" + std::string(name) + "'");
}

} // namespace

std::string_view FailureLevelName(FailureLevel level)
{
    switch (level) {
    case FailureLevel::Store:
        return "store";
    case FailureLevel::ListingPage:
        return "listing page";
    case FailureLevel::SubCategory:
        return "sub-category";
    }
    return "store";
}

RunJournal::RunJournal(const sqlite::Connection &db) : m_db(db), m_statements(db)
{
    CreateTables(db);
}

// Each statement leaves alone what already exists, so this can run on every open. For the same
// reason a column changed here does not reach a table made earlier.
void RunJournal::CreateTables(const sqlite::Connection &db)
{
    sqlite::Statement(db, "create table if not exists RUN_SUB_CATEGORIES("
                          "SUB_CATEGORY_ID integer not null primary key, "
                          "STATE text not null, "
                          "STARTED_AT text not null, "
                          "FINISHED_AT text)")
        .Step();
    // SQLite assigns FAILURE_ID above the largest one in the table, so ordering by it gives the
    // order of recording. No constraint holds a URL to one row.
    sqlite::Statement(db, "create table if not exists RUN_FAILURES("
                          "FAILURE_ID integer primary key, "
                          "SUB_CATEGORY_ID integer not null, "
                          "LEVEL text not null, "
                          "URL text not null, "
                          "MESSAGE text not null, "
                          "FAILED_AT text not null)")
        .Step();
    // The codes of the hits read at PRICE, one a line.
    sqlite::Statement(db, "create table if not exists RUN_SEARCH_CURSORS("
                          "SUB_CATEGORY_ID integer not null primary key, "
                          "PRICE integer not null, "
                          "CODES text not null)")
        .Step();
    sqlite::Statement(db, "create index if not exists RUN_FAILURES_SUB_CATEGORY_ID_URL "
                          "on RUN_FAILURES(SUB_CATEGORY_ID, URL)")
        .Step();
}

// The saved search cursor is not touched, so SavedSearchCursor still gives it after a new start.
void RunJournal::BeginSubCategory(std::int32_t subCategoryId)
{
    // Both or neither: a failure list must never outlive the mark of its run.
    m_statements.Use("savepoint BEGIN_SUB_CATEGORY")->Step();
    try {
        const auto clear = m_statements.Use("delete from RUN_FAILURES where SUB_CATEGORY_ID=:SUB_CATEGORY_ID");
        clear->BindInt("SUB_CATEGORY_ID", subCategoryId);
        clear->Step();
        // Replacing the whole row sets a new start time and clears the finish time of an earlier
        // run.
        const auto mark = m_statements.Use("insert or replace into RUN_SUB_CATEGORIES"
                                           "(SUB_CATEGORY_ID, STATE, STARTED_AT, FINISHED_AT) "
                                           "values(:SUB_CATEGORY_ID, :STATE, datetime('now'), null)");
        mark->BindInt("SUB_CATEGORY_ID", subCategoryId);
        mark->BindText("STATE", StateStarted);
        mark->Step();
    } catch (...) {
        try {
            sqlite::Statement(m_db, "rollback to BEGIN_SUB_CATEGORY").Step();
            // Rolling back to a savepoint undoes its changes but leaves it open, so it must be
            // released as well, or later work would still be nested in it.
            sqlite::Statement(m_db, "release BEGIN_SUB_CATEGORY").Step();
        } catch (...) {
            // The first failure is the one to report.
        }
        throw;
    }
    m_statements.Use("release BEGIN_SUB_CATEGORY")->Step();
}

void RunJournal::FinishSubCategory(std::int32_t subCategoryId)
{
    DropSearchCursor(subCategoryId);
    // An update on conflict rather than a replace, so that the STARTED_AT of the run is kept;
    // without an earlier row both times are the same moment.
    const auto finish =
        m_statements.Use("insert into RUN_SUB_CATEGORIES(SUB_CATEGORY_ID, STATE, STARTED_AT, FINISHED_AT) "
                         "values(:SUB_CATEGORY_ID, :STATE, datetime('now'), datetime('now')) "
                         "on conflict(SUB_CATEGORY_ID) do update set "
                         "STATE=excluded.STATE, FINISHED_AT=excluded.FINISHED_AT");
    finish->BindInt("SUB_CATEGORY_ID", subCategoryId);
    finish->BindText("STATE", StateFinished);
    finish->Step();
}

std::optional<SearchCursor> RunJournal::SavedSearchCursor(std::int32_t subCategoryId) const
{
    const auto select =
        m_statements.Use("select PRICE, CODES from RUN_SEARCH_CURSORS where SUB_CATEGORY_ID=:SUB_CATEGORY_ID");
    select->BindInt("SUB_CATEGORY_ID", subCategoryId);
    if (!select->Step())
        return std::nullopt;
    SearchCursor cursor;
    cursor.Price = select->ColumnInt(0);
    const std::string codes = select->ColumnText(1);
    for (std::size_t start = 0; start < codes.size();) {
        // The end of the text closes a last line that has no newline. With A and B each followed
        // by a newline, the codes end at 1 and 3 and start goes 0, 2, 4; 4 is the size, which ends
        // the loop. Empty lines are skipped.
        const std::size_t end = std::min(codes.find('\n', start), codes.size());
        if (end > start)
            cursor.CodesAtPrice.push_back(codes.substr(start, end - start));
        start = end + 1;
    }
    return cursor;
}

void RunJournal::SaveSearchCursor(std::int32_t subCategoryId, const SearchCursor &cursor)
{
    std::string codes;
    for (const std::string &code : cursor.CodesAtPrice)
        if (code.find('\n') == std::string::npos) // a code that cannot be kept is only read again
            codes += code + '\n';
    // The sub-category is the key, so a later save replaces the earlier cursor.
    const auto save = m_statements.Use("insert or replace into RUN_SEARCH_CURSORS(SUB_CATEGORY_ID, PRICE, CODES) "
                                       "values(:SUB_CATEGORY_ID, :PRICE, :CODES)");
    save->BindInt("SUB_CATEGORY_ID", subCategoryId);
    save->BindInt("PRICE", static_cast<std::int32_t>(cursor.Price)); // at most MaxSearchPrice
    save->BindText("CODES", codes);
    save->Step();
}

void RunJournal::DropSearchCursor(std::int32_t subCategoryId)
{
    const auto drop = m_statements.Use("delete from RUN_SEARCH_CURSORS where SUB_CATEGORY_ID=:SUB_CATEGORY_ID");
    drop->BindInt("SUB_CATEGORY_ID", subCategoryId);
    drop->Step();
}

// Adds a row on each call, also for a URL that already has one; ReplaceFailure is the one that
// reuses it.
void RunJournal::RecordFailure(std::int32_t subCategoryId, FailureLevel level, std::string_view url,
                               std::string_view message)
{
    const auto insert = m_statements.Use("insert into RUN_FAILURES(SUB_CATEGORY_ID, LEVEL, URL, MESSAGE, FAILED_AT) "
                                         "values(:SUB_CATEGORY_ID, :LEVEL, :URL, :MESSAGE, datetime('now'))");
    insert->BindInt("SUB_CATEGORY_ID", subCategoryId);
    insert->BindText("LEVEL", FailureLevelName(level));
    insert->BindText("URL", url);
    insert->BindText("MESSAGE", message);
    insert->Step();
}

void RunJournal::ClearFailure(std::int32_t subCategoryId, std::string_view url)
{
    const auto clear = m_statements.Use("delete from RUN_FAILURES where SUB_CATEGORY_ID=:SUB_CATEGORY_ID and URL=:URL");
    clear->BindInt("SUB_CATEGORY_ID", subCategoryId);
    clear->BindText("URL", url);
    clear->Step();
}

// Updates first and inserts only when no row matched. An update keeps FAILURE_ID, and so the
// failure's place in the lists; when the URL has several rows, all of them get the new level and
// message.
void RunJournal::ReplaceFailure(std::int32_t subCategoryId, FailureLevel level, std::string_view url,
                                std::string_view message)
{
    sqlite::Savepoint savepoint(m_db, "REPLACE_FAILURE");
    const auto update =
        m_statements.Use("update RUN_FAILURES set LEVEL=:LEVEL, MESSAGE=:MESSAGE, FAILED_AT=datetime('now') "
                         "where SUB_CATEGORY_ID=:SUB_CATEGORY_ID and URL=:URL");
    update->BindInt("SUB_CATEGORY_ID", subCategoryId);
    update->BindText("LEVEL", FailureLevelName(level));
    update->BindText("URL", url);
    update->BindText("MESSAGE", message);
    update->Step();
    // The count is that of the latest insert, update or delete on the connection, so nothing may
    // write between the update and this read.
    if (sqlite3_changes(m_db.Handle()) == 0)
        RecordFailure(subCategoryId, level, url, message);
    savepoint.Release();
}

// Puts sub-categories back among the interrupted ones, keeping their start time and their
// failures. An id without a row is passed over, not added.
void RunJournal::ReopenSubCategories(const std::vector<std::int32_t> &subCategoryIds)
{
    sqlite::Savepoint savepoint(m_db, "REOPEN_SUB_CATEGORIES");
    for (const std::int32_t id : subCategoryIds) {
        const auto reopen = m_statements.Use("update RUN_SUB_CATEGORIES set STATE=:STATE, FINISHED_AT=null "
                                             "where SUB_CATEGORY_ID=:SUB_CATEGORY_ID");
        reopen->BindInt("SUB_CATEGORY_ID", id);
        reopen->BindText("STATE", StateStarted);
        reopen->Step();
    }
    savepoint.Release();
}

std::vector<std::int32_t> RunJournal::subCategoriesIn(std::string_view state) const
{
    const auto select = m_statements.Use("select SUB_CATEGORY_ID from RUN_SUB_CATEGORIES where STATE=:STATE "
                                         "order by SUB_CATEGORY_ID");
    select->BindText("STATE", state);
    std::vector<std::int32_t> ids;
    while (select->Step())
        ids.push_back(select->ColumnInt(0));
    return ids;
}

std::vector<std::int32_t> RunJournal::FinishedSubCategories() const
{
    return subCategoriesIn(StateFinished);
}

std::vector<std::int32_t> RunJournal::InterruptedSubCategories() const
{
    return subCategoriesIn(StateStarted);
}

// A URL that failed more than once is given once, at the place of its first failure: rows 1 a, 2
// b, 3 a give a, then b.
std::vector<std::string> RunJournal::FailedStoreUrls(std::int32_t subCategoryId) const
{
    const auto select = m_statements.Use("select URL from RUN_FAILURES "
                                         "where SUB_CATEGORY_ID=:SUB_CATEGORY_ID and LEVEL=:LEVEL "
                                         "group by URL order by min(FAILURE_ID)");
    select->BindInt("SUB_CATEGORY_ID", subCategoryId);
    select->BindText("LEVEL", FailureLevelName(FailureLevel::Store));
    std::vector<std::string> urls;
    while (select->Step())
        urls.push_back(select->ColumnText(0));
    return urls;
}

std::vector<JournalFailure> RunJournal::Failures(std::int32_t subCategoryId) const
{
    const auto select = m_statements.Use("select LEVEL, URL, MESSAGE, FAILED_AT from RUN_FAILURES "
                                         "where SUB_CATEGORY_ID=:SUB_CATEGORY_ID order by FAILURE_ID");
    select->BindInt("SUB_CATEGORY_ID", subCategoryId);
    std::vector<JournalFailure> failures;
    // A LEVEL that levelFromName does not know throws, so the whole read fails rather than leaving
    // a row out.
    while (select->Step())
        failures.push_back({subCategoryId, levelFromName(select->ColumnText(0)), select->ColumnText(1),
                            select->ColumnText(2), select->ColumnText(3)});
    return failures;
}

} // namespace kestrel

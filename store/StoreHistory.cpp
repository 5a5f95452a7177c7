/*
 * Decides for a listed store whether its page must be fetched, and keeps in STORE_HISTORY what the
 * runs found. A run takes its number from StartRun and asks Visit about each store; a fetched page
 * goes to Record, a vanished one to MarkGone. MarkUnlisted comes last for a sub-category and turns
 * records without that number in SEEN_RUN into delisted ones. SEEN_RUN and FETCHED_RUN carry the
 * progress from call to call, so all calls of a run must pass the same number.
 */
#include "store/StoreHistory.h"

#include "pages/StorePage.h"
#include "store/RunJournal.h"
#include "store/Savepoint.h"
#include "store/StoreStatements.h"

#include <sqlite3.h>

#include <algorithm>

namespace kestrel {
namespace {

struct StateName {
    StoreState State;
    const char *Name;
    const char *Title;
};
// The second column is what STATE stores, and the SQL here and in the exports spells the same
// words out, so a changed name would no longer match the kept records or the queries. A state
// without a row here would be reported as "new" by StoreStateName.
constexpr StateName StateNames[] = {
    {StoreState::New, "new", "新規"},
    {StoreState::Unchanged, "unchanged", "変わらず"},
    {StoreState::Changed, "changed", "変更"},
    {StoreState::Gone, "gone", "削除"},
    {StoreState::Delisted, "delisted", "掲載なし"},
};

// An SQL expression pasted into the statements, not a bound value: SQLite works it out each time a
// cached statement is run, so a run that passes midnight writes the new day.
const char *const Today = "date('now', 'localtime')";

// Beyond this the engine's dates end; a longer wait is as good as for ever.
constexpr int MaxRefreshDays = 1000000;

// Column i of the result is StoreFields[i], which Visit and Record rely on when they read by
// position. If a sub-category holds the same URL twice, the row with the lowest STORE_ID is the
// one read.
const std::string &selectStoreStatement()
{
    static const std::string sql = [] {
        std::string text = "select";
        const char *separator = " ";
        for (const StoreField &field : StoreFields) {
            text += separator + std::string(field.Column);
            separator = ", ";
        }
        return text + " from STORES where SUB_CATEGORY_ID=:SUB_CATEGORY_ID and STORE_URL=:KEY_URL "
                      "order by STORE_ID limit 1";
    }();
    return sql;
}

// STORE_URL is itself among the columns set, so the row to change is named by a separate
// parameter, KEY_URL. STORE_ID is not touched, which keeps the store's place in the grid and the
// exports.
const std::string &updateStoreStatement()
{
    static const std::string sql = [] {
        std::string text = "update STORES set";
        const char *separator = " ";
        for (const StoreField &field : StoreFields) {
            text += separator + std::string(field.Column) + "=:" + field.Column;
            separator = ", ";
        }
        return text + ", URL=:URL where SUB_CATEGORY_ID=:SUB_CATEGORY_ID and STORE_URL=:KEY_URL";
    }();
    return sql;
}

// The conflict clause needs the primary key of STORE_HISTORY. A known store keeps its FIRST_SEEN;
// only a null date, as AddRecordsOfStores leaves it, becomes today's. The one :RUN fills both run
// columns.
std::string historyUpsert()
{
    return std::string("insert into STORE_HISTORY(SUB_CATEGORY_ID, STORE_URL, STATE, CHANGED_FIELDS, FIRST_SEEN, "
                       "LAST_SEEN, LAST_FETCHED, SEEN_RUN, FETCHED_RUN) "
                       "values(:SUB_CATEGORY_ID, :STORE_URL, :STATE, :CHANGED_FIELDS, ") +
           Today + ", " + Today + ", " + Today +
           ", :RUN, :RUN) on conflict(SUB_CATEGORY_ID, STORE_URL) do update set "
           "STATE=excluded.STATE, CHANGED_FIELDS=excluded.CHANGED_FIELDS, "
           "FIRST_SEEN=coalesce(STORE_HISTORY.FIRST_SEEN, excluded.FIRST_SEEN), LAST_SEEN=excluded.LAST_SEEN, "
           "LAST_FETCHED=excluded.LAST_FETCHED, SEEN_RUN=excluded.SEEN_RUN, FETCHED_RUN=excluded.FETCHED_RUN";
}

} // namespace

std::string_view StoreStateName(StoreState state)
{
    for (const StateName &entry : StateNames)
        if (entry.State == state)
            return entry.Name;
    return "new";
}

std::optional<StoreState> StoreStateOfName(std::string_view name)
{
    for (const StateName &entry : StateNames)
        if (name == entry.Name)
            return entry.State;
    return std::nullopt;
}

const char *StoreStateTitle(StoreState state)
{
    for (const StateName &entry : StateNames)
        if (entry.State == state)
            return entry.Title;
    return "";
}

StoreHistory::StoreHistory(const sqlite::Connection &db) : m_db(db), m_statements(db)
{
    CreateTables(db);
}

void StoreHistory::CreateTables(const sqlite::Connection &db)
{
    // Failed stores are never taken for unlisted ones: the journal is needed beside.
    RunJournal::CreateTables(db);
    sqlite::Statement(db, "create table if not exists STORE_HISTORY("
                          "SUB_CATEGORY_ID integer not null, "
                          "STORE_URL text not null, "
                          "STATE text not null, "
                          "CHANGED_FIELDS text not null default '', "
                          "FIRST_SEEN text, "
                          "LAST_SEEN text, "
                          "LAST_FETCHED text, "
                          "SEEN_RUN integer, "
                          "FETCHED_RUN integer, "
                          "primary key(SUB_CATEGORY_ID, STORE_URL))")
        .Step();
    // Serves Visit's search for a store under other sub-categories; the primary key starts with
    // SUB_CATEGORY_ID and is no help for a search by URL.
    sqlite::Statement(db, "create index if not exists STORE_HISTORY_STORE_URL_FETCHED_RUN "
                          "on STORE_HISTORY(STORE_URL, FETCHED_RUN)")
        .Step();
    sqlite::Statement(db, "create table if not exists STORE_RUNS("
                          "RUN_ID integer primary key, "
                          "STARTED_AT text not null)")
        .Step();
}

bool StoreHistory::HasTables(const sqlite::Connection &db)
{
    sqlite::Statement count(db, "select count(*) from sqlite_schema where type='table' and "
                                "name in ('STORE_HISTORY', 'STORE_RUNS')");
    return count.Step() && count.ColumnInt(0) == 2;
}

void StoreHistory::AddRecordsOfStores(const sqlite::Connection &db)
{
    sqlite::Statement(db, "insert or ignore into STORE_HISTORY(SUB_CATEGORY_ID, STORE_URL, STATE) "
                          "select SUB_CATEGORY_ID, STORE_URL, 'new' from STORES order by STORE_ID")
        .Step();
}

std::int32_t StoreHistory::StartRun(bool continuing)
{
    if (continuing) {
        const auto last = m_statements.Use("select max(RUN_ID) from STORE_RUNS");
        // max() gives a row even for an empty table, holding null; the test for a number above 0
        // sends that case on to a new run.
        if (last->Step() && last->ColumnInt(0) > 0)
            return last->ColumnInt(0);
    }
    m_statements.Use("insert into STORE_RUNS(STARTED_AT) values(datetime('now'))")->Step();
    // RUN_ID is the table's rowid, so this is the new run's number, as long as no other insert on
    // the connection comes in between.
    return static_cast<std::int32_t>(sqlite3_last_insert_rowid(m_db.Handle()));
}

// The checks run in a fixed order: a store this run has seen here needs nothing more, one it
// fetched elsewhere shares that result, one fetched recently enough is only marked as seen, and
// the rest get the default answer, which asks for a fetch.
StoreHistory::StoreVisit StoreHistory::Visit(std::int32_t subCategoryId, const std::string &storeUrl,
                                             std::string_view storeId, int refreshAfterDays, std::int32_t run)
{
    // The comparison is strict. With 7 days on 10 May the limit is 3 May: a store fetched on 4 May
    // is fresh, one fetched on 3 May is not. With 0 days the limit is today, so even a store
    // fetched today is due again.
    const auto select = m_statements.Use(
        std::string("select STATE, SEEN_RUN, LAST_FETCHED > date('now', 'localtime', printf('-%d days', :DAYS)) "
                    "from STORE_HISTORY where SUB_CATEGORY_ID=:SUB_CATEGORY_ID and STORE_URL=:STORE_URL"));
    select->BindInt("SUB_CATEGORY_ID", subCategoryId);
    select->BindText("STORE_URL", storeUrl);
    select->BindInt("DAYS", std::clamp(refreshAfterDays, 0, MaxRefreshDays));
    const bool known = select->Step();
    const std::string state = known ? select->ColumnText(0) : std::string();
    const bool seen = known && select->ColumnInt(1) == run;
    const bool fresh = known && select->ColumnInt(2) != 0;
    // Ends the read before the same table is written further down; the values had to be copied out
    // first, as the reset drops the row.
    select->Reset();
    if (seen)
        return {false, StoreState::Unchanged, true};

    // Fetched by this run under another sub-category: one request per store and run.
    const auto other = m_statements.Use("select SUB_CATEGORY_ID, STATE from STORE_HISTORY where "
                                        "STORE_URL=:STORE_URL and FETCHED_RUN=:RUN and "
                                        "SUB_CATEGORY_ID<>:SUB_CATEGORY_ID limit 1");
    other->BindText("STORE_URL", storeUrl);
    other->BindInt("RUN", run);
    other->BindInt("SUB_CATEGORY_ID", subCategoryId);
    if (other->Step()) {
        const std::int32_t otherId = other->ColumnInt(0);
        const bool gone = other->ColumnText(1) == StoreStateName(StoreState::Gone);
        other->Reset();
        if (gone) {
            // Without a record in this sub-category there is nothing to mark, and the store is
            // reported as already seen.
            if (MarkGone(subCategoryId, storeUrl, run))
                return {false, StoreState::Gone, false};
            return {false, StoreState::Gone, true};
        }
        StoreRecord page;
        // This use lasts through the call of Record, which asks for the same text and so gets a
        // statement of its own from the cache. If STORES lacks the row, the age of this
        // sub-category's own record decides below.
        const auto row = m_statements.Use(selectStoreStatement());
        row->BindInt("SUB_CATEGORY_ID", otherId);
        row->BindText("KEY_URL", storeUrl);
        if (row->Step()) {
            for (std::size_t i = 0; i < StoreFields.size(); ++i)
                page.*StoreFields[i].Member = row->ColumnText(static_cast<int>(i));
            row->Reset();
            return {false, Record(page, subCategoryId, run, storeId), false};
        }
    }

    if (!fresh)
        return {};
    // LAST_FETCHED and FETCHED_RUN stay as they are, so skipping a store does not put off its next
    // fetch. A delisted store that is listed again becomes unchanged; a gone one stays gone.
    const auto mark = m_statements.Use(std::string("update STORE_HISTORY set SEEN_RUN=:RUN, LAST_SEEN=") + Today +
                                       ", CHANGED_FIELDS=case when STATE='gone' then CHANGED_FIELDS else '' end, "
                                       "STATE=case when STATE='gone' then STATE else 'unchanged' end "
                                       "where SUB_CATEGORY_ID=:SUB_CATEGORY_ID and STORE_URL=:STORE_URL");
    mark->BindInt("RUN", run);
    mark->BindInt("SUB_CATEGORY_ID", subCategoryId);
    mark->BindText("STORE_URL", storeUrl);
    mark->Step();
    return {false, state == StoreStateName(StoreState::Gone) ? StoreState::Gone : StoreState::Unchanged, false};
}

StoreState StoreHistory::Record(const StoreRecord &page, std::int32_t subCategoryId, std::int32_t run,
                                std::string_view storeId)
{
    // Spans the STORES row and its history record, and is released only after both are written.
    sqlite::Savepoint savepoint(m_db, "RECORD_STORE");
    StoreState state = StoreState::New;
    std::string changed;
    {
        // The inner block ends this use, so the select is reset before the row it read is written.
        const auto row = m_statements.Use(selectStoreStatement());
        row->BindInt("SUB_CATEGORY_ID", subCategoryId);
        row->BindText("KEY_URL", page.StoreUrl);
        if (row->Step()) {
            state = StoreState::Unchanged;
            for (std::size_t i = 0; i < StoreFields.size(); ++i) {
                // Compared as the file keeps texts: without trailing blanks.
                if (row->ColumnText(static_cast<int>(i)) != sqlite::TrimTrailingBlanks(page.*StoreFields[i].Member)) {
                    changed += (changed.empty() ? "" : ",") + std::string(StoreFields[i].Name);
                    state = StoreState::Changed;
                }
            }
        }
    }
    if (state != StoreState::Unchanged) {
        const auto write = m_statements.Use(state == StoreState::New ? InsertStoreStatement() : updateStoreStatement());
        write->BindInt("SUB_CATEGORY_ID", subCategoryId);
        for (const StoreField &field : StoreFields)
            write->BindText(field.Column, page.*field.Member);
        write->BindText("URL", storeId);
        if (state == StoreState::Changed)
            write->BindText("KEY_URL", page.StoreUrl);
        write->Step();
    }
    const auto note = m_statements.Use(historyUpsert());
    note->BindInt("SUB_CATEGORY_ID", subCategoryId);
    note->BindText("STORE_URL", page.StoreUrl);
    note->BindText("STATE", StoreStateName(state));
    note->BindText("CHANGED_FIELDS", changed);
    note->BindInt("RUN", run);
    note->Step();
    savepoint.Release();
    return state;
}

void StoreHistory::NoteStored(std::int32_t subCategoryId, const std::string &storeUrl, std::int32_t run)
{
    const auto note = m_statements.Use(historyUpsert());
    note->BindInt("SUB_CATEGORY_ID", subCategoryId);
    note->BindText("STORE_URL", storeUrl);
    note->BindText("STATE", StoreStateName(StoreState::New));
    note->BindText("CHANGED_FIELDS", "");
    note->BindInt("RUN", run);
    note->Step();
}

bool StoreHistory::MarkGone(std::int32_t subCategoryId, const std::string &storeUrl, std::int32_t run)
{
    // The day it was last seen stays the last day it was seen in the mall.
    const auto mark = m_statements.Use(std::string("update STORE_HISTORY set STATE='gone', CHANGED_FIELDS='', "
                                                   "LAST_FETCHED=") +
                                       Today +
                                       ", SEEN_RUN=:RUN, FETCHED_RUN=:RUN "
                                       "where SUB_CATEGORY_ID=:SUB_CATEGORY_ID and STORE_URL=:STORE_URL");
    mark->BindInt("RUN", run);
    mark->BindInt("SUB_CATEGORY_ID", subCategoryId);
    mark->BindText("STORE_URL", storeUrl);
    mark->Step();
    // Counts the rows of the update just made, so it must be read before any other write; false
    // means the store has no record in this sub-category.
    return sqlite3_changes(m_db.Handle()) > 0;
}

long StoreHistory::MarkUnlisted(std::int32_t subCategoryId, std::int32_t run)
{
    // To be run only after the whole list was visited, since a store the run has not reached yet
    // counts as unlisted. A null SEEN_RUN is read as 0, which is no run's number; compared as
    // null, the record would be skipped. Stores already gone or delisted are left out, so the
    // result counts new delistings only.
    const auto mark =
        m_statements.Use("update STORE_HISTORY set STATE='delisted', CHANGED_FIELDS='' "
                         "where SUB_CATEGORY_ID=:SUB_CATEGORY_ID and coalesce(SEEN_RUN, 0)<>:RUN and "
                         "STATE not in ('gone', 'delisted') and STORE_URL not in "
                         "(select URL from RUN_FAILURES where SUB_CATEGORY_ID=:SUB_CATEGORY_ID and LEVEL='store')");
    mark->BindInt("SUB_CATEGORY_ID", subCategoryId);
    mark->BindInt("RUN", run);
    mark->Step();
    return static_cast<long>(sqlite3_changes(m_db.Handle()));
}

void StoreHistory::Forget(std::int32_t subCategoryId)
{
    const auto forget = m_statements.Use("delete from STORE_HISTORY where SUB_CATEGORY_ID=:SUB_CATEGORY_ID");
    forget->BindInt("SUB_CATEGORY_ID", subCategoryId);
    forget->Step();
}

} // namespace kestrel

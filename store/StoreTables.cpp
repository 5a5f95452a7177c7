// The session's operations on the stores and the check list.
#include "pages/CompiledRules.h"
#include "pages/StorePage.h"
#include "store/Database.h"
#include "store/StoreStatements.h"

namespace kestrel {

// The session's lock is held until the function returns, so the delete and the dropping of the
// history happen under one hold of it. A sub-category without stores is no error: the delete then
// matches no row.
void Database::DeleteStores(std::int32_t subCategoryId)
{
    const auto held = lock();
    const auto remove = m_statements.Use("delete from STORES where SUB_CATEGORY_ID=:SUB_CATEGORY_ID");
    remove->BindInt("SUB_CATEGORY_ID", subCategoryId);
    remove->Step();
    // Their history goes with them: a store collected again later is new.
    history().Forget(subCategoryId);
}

bool Database::StoreExists(std::int32_t subCategoryId, const std::string& storeUrl)
{
    const auto held = lock();
    // An aggregate without a group yields one row even when nothing matches, so the answer lies in
    // the count, not in whether Step finds a row.
    const auto count = m_statements.Use("select count(*) as CNT from STORES where SUB_CATEGORY_ID=:SUB_CATEGORY_ID and "
                                        "STORE_URL=:STORE_URL");
    count->BindInt("SUB_CATEGORY_ID", subCategoryId);
    count->BindText("STORE_URL", storeUrl);
    return count->Step() && count->ColumnInt(0) > 0;
}

void Database::InsertStore(const StoreRecord& storePage, std::int32_t subCategoryId)
{
    // Without rules of the caller's, the store id is read with the default ones; both overloads
    // end in insertStore, so the two ways differ in nothing else.
    insertStore(storePage, subCategoryId, DefaultRules());
}

void Database::InsertStore(const StoreRecord& storePage, std::int32_t subCategoryId, const CompiledRules& rules)
{
    insertStore(storePage, subCategoryId, rules);
}

void Database::insertStore(const StoreRecord& storePage, std::int32_t subCategoryId, const CompiledRules& rules)
{
    const auto held = lock();
    const auto insert = m_statements.Use(InsertStoreStatement());
    insert->BindInt("SUB_CATEGORY_ID", subCategoryId);
    // Each field names its own column and member, so a field added to StoreFields is bound here
    // without a change, provided that the insert statement has a parameter of that name.
    for (const StoreField& field : StoreFields)
        insert->BindText(field.Column, storePage.*field.Member);
    // The URL column takes the store's id as the rules read it from the page. The check-list flag
    // is not bound at all: an export reads it back from a column of its statement.
    insert->BindText("URL", StoreIdFromUrl(storePage, rules));
    insert->Step();
}

void Database::ForEachExportRow(const std::vector<std::int32_t>& subCategoryIds, bool keyed,
                                const std::function<void(const ExportRow&)>& row)
{
    ForEachExportRow(subCategoryIds, keyed, ExportChanges{}, row);
}

void Database::ForEachExportRow(const std::vector<std::int32_t>& subCategoryIds, bool keyed,
                                const ExportChanges& changes, const std::function<void(const ExportRow&)>& row)
{
    // Held until the last row has been handed out, so row runs under the session's lock and should
    // be quick.
    const auto held = lock();
    // A file of an older Kestrel read without a write knows no history: nothing changed that it knows of.
    const bool history = changes.Columns && StoreHistory::HasTables(m_connection);
    // Without a history there is nothing to choose changed stores by, so row is not called at all,
    // rather than called for every store.
    if (changes.OnlyChanges && !history)
        return;
    // One change, page and key serve all rows. ExportRow refers to them, so a receiver must copy
    // whatever it wants to keep after its call returns.
    StoreChange change;
    // The id, when asked for, takes column 0 and moves the rest up by one. With seventeen fields,
    // a keyed row has them in 1 to 17, the check-list mark in 18 and the history from 19; an
    // unkeyed row has them in 0 to 16, 17 and from 18.
    const int first = keyed ? 1 : 0;
    StoreRecord page;
    std::string key;
    for (const std::int32_t subCategoryId : subCategoryIds) {
        // Made anew for each sub-category, so that no name carries over from the one before.
        Category category;
        FindCategory(subCategoryId, category);
        const auto select =
            m_statements.Use(history ? ChangesExportStatement(keyed, changes.OnlyChanges) : ExportStatement(keyed));
        select->BindInt("SUB_CATEGORY_ID", subCategoryId);
        const int historyColumn = first + static_cast<int>(StoreFields.size()) + 1;
        while (select->Step()) {
            if (keyed)
                key = select->ColumnText(0);
            for (std::size_t i = 0; i < StoreFields.size(); ++i)
                page.*StoreFields[i].Member = select->ColumnText(first + static_cast<int>(i));
            // The mark is read as text and counts as set when it is not empty, whatever it says.
            page.CheckList = !select->ColumnText(first + static_cast<int>(StoreFields.size())).empty();
            if (history) {
                change.State = select->ColumnText(historyColumn);
                change.ChangedFields = select->ColumnText(historyColumn + 1);
                change.FirstSeen = select->ColumnText(historyColumn + 2);
                change.LastSeen = select->ColumnText(historyColumn + 3);
            }
            // When the columns were asked for but the file has no history, the receiver still gets
            // a change, with its fields as they were constructed; a null pointer means that nobody
            // asked.
            row({key, category.SubCategoryName, page, changes.Columns ? &change : nullptr});
        }
    }
}

void Database::GetCheckListUrls(std::vector<std::string>& urls)
{
    const auto held = lock();
    const auto select = m_statements.Use("select URL from CHECKLISTS order by URL");
    // Gathered aside and moved at the end, so a failure while reading leaves the caller's list as
    // it was.
    std::vector<std::string> values;
    while (select->Step())
        values.push_back(select->ColumnText(0));
    urls = std::move(values);
}

namespace {

// Runs the statement once per line, as if each ran on its own: the lines before a
// failing one stay stored, so the group is kept also when a line fails. One group,
// because a commit per line makes a large list take a minute.
void eachLine(Database::Transaction& transaction, sqlite::Statement& statement, const std::vector<std::string>& lines)
{
    try {
        for (const std::string& line : lines) {
            statement.BindText("URL", line);
            statement.Step();
            // SQLite refuses to bind to a statement that has been stepped and not reset, so this
            // must come before the next line's BindText.
            statement.Reset();
        }
    } catch (...) {
        // If the second of three lines fails, the first is kept, the third is not tried, and the
        // caller still gets the failure.
        transaction.Commit();
        throw;
    }
    transaction.Commit();
}

} // namespace

void Database::AddCheckListUrls(const std::vector<std::string>& lines)
{
    Transaction transaction(*this);
    // A line that is in the list already replaces its equal instead of failing, so adding the same
    // lines twice does no harm.
    eachLine(transaction, *m_statements.Use("insert or replace into CHECKLISTS(URL) values(:URL)"), lines);
}

void Database::ReplaceCheckListUrls(const std::vector<std::string>& lines)
{
    const auto held = lock();
    execute("delete from CHECKLISTS");
    Transaction transaction(*this);
    // A plain insert: the lines must be distinct, because a repeated URL fails and ends the run at
    // that line.
    eachLine(transaction, *m_statements.Use("insert into CHECKLISTS(URL) values(:URL)"), lines);
}

void Database::ReplaceCheckListDistinct(const std::function<bool(std::string_view&)>& next)
{
    Transaction transaction(*this);
    // Inside the transaction, unlike in ReplaceCheckListUrls, and with no commit on failure: if an
    // insert or next itself throws, the old list comes back.
    execute("delete from CHECKLISTS");
    // A value already stored came from an earlier line, equal once trimmed.
    const auto insert = m_statements.Use("insert into CHECKLISTS(URL) values(:URL) on conflict(URL) do nothing");
    for (std::string_view line; next(line);) {
        insert->BindText("URL", line);
        insert->Step();
        insert->Reset();
    }
    transaction.Commit();
}

} // namespace kestrel

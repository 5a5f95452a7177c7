// The session's operations on the stores and the check list.
#include "pages/CompiledRules.h"
#include "pages/StorePage.h"
#include "store/StoreStatements.h"
#include "store/UnitDM.h"

namespace kestrel {

void TDM::DeleteStores(std::int32_t subCategoryId)
{
    const auto held = lock();
    const auto remove = m_statements.Use("delete from STORES where SUB_CATEGORY_ID=:SUB_CATEGORY_ID");
    remove->BindInt("SUB_CATEGORY_ID", subCategoryId);
    remove->Step();
    // Their history goes with them: a store collected again later is new.
    history().Forget(subCategoryId);
}

bool TDM::StoreExists(std::int32_t subCategoryId, const std::string& storeUrl)
{
    const auto held = lock();
    const auto count = m_statements.Use("select count(*) as CNT from STORES where SUB_CATEGORY_ID=:SUB_CATEGORY_ID and "
                                        "STORE_URL=:STORE_URL");
    count->BindInt("SUB_CATEGORY_ID", subCategoryId);
    count->BindText("STORE_URL", storeUrl);
    return count->Step() && count->ColumnInt(0) > 0;
}

void TDM::InsertStore(const TStorePage& storePage, std::int32_t subCategoryId)
{
    insertStore(storePage, subCategoryId, DefaultRules());
}

void TDM::InsertStore(const TStorePage& storePage, std::int32_t subCategoryId, const TCompiledRules& rules)
{
    insertStore(storePage, subCategoryId, rules);
}

void TDM::insertStore(const TStorePage& storePage, std::int32_t subCategoryId, const TCompiledRules& rules)
{
    const auto held = lock();
    const auto insert = m_statements.Use(InsertStoreStatement());
    insert->BindInt("SUB_CATEGORY_ID", subCategoryId);
    for (const TStoreField& field : StoreFields)
        insert->BindText(field.Column, storePage.*field.Member);
    insert->BindText("URL", StoreIdFromUrl(storePage, rules));
    insert->Step();
}

void TDM::ForEachExportRow(const TIntegerDynArray& subCategoryIds, bool keyed,
                           const std::function<void(const TExportRow&)>& row)
{
    ForEachExportRow(subCategoryIds, keyed, TExportChanges{}, row);
}

void TDM::ForEachExportRow(const TIntegerDynArray& subCategoryIds, bool keyed, const TExportChanges& changes,
                           const std::function<void(const TExportRow&)>& row)
{
    const auto held = lock();
    // A file of an older Kestrel read without a write knows no history: nothing changed that it knows of.
    const bool history = changes.Columns && TStoreHistory::HasTables(FDConnection1);
    if (changes.OnlyChanges && !history)
        return;
    TStoreChange change;
    const int first = keyed ? 1 : 0;
    TStorePage page;
    std::string key;
    for (const std::int32_t subCategoryId : subCategoryIds) {
        TCategory category;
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
            page.CheckList = !select->ColumnText(first + static_cast<int>(StoreFields.size())).empty();
            if (history) {
                change.State = select->ColumnText(historyColumn);
                change.ChangedFields = select->ColumnText(historyColumn + 1);
                change.FirstSeen = select->ColumnText(historyColumn + 2);
                change.LastSeen = select->ColumnText(historyColumn + 3);
            }
            row({key, category.SubCategoryName, page, changes.Columns ? &change : nullptr});
        }
    }
}

void TDM::GetCheckListUrls(TStringDynArray& urls)
{
    const auto held = lock();
    const auto select = m_statements.Use("select URL from CHECKLISTS order by URL");
    TStringDynArray values;
    while (select->Step())
        values.push_back(select->ColumnText(0));
    urls = std::move(values);
}

namespace {

// Runs the statement once per line, as if each ran on its own: the lines before a
// failing one stay stored, so the group is kept also when a line fails. One group,
// because a commit per line makes a large list take a minute.
void eachLine(TDM::TTransaction& transaction, sqlite::Statement& statement, const std::vector<std::string>& lines)
{
    try {
        for (const std::string& line : lines) {
            statement.BindText("URL", line);
            statement.Step();
            statement.Reset();
        }
    } catch (...) {
        transaction.Commit();
        throw;
    }
    transaction.Commit();
}

} // namespace

void TDM::AddCheckListUrls(const std::vector<std::string>& lines)
{
    TTransaction transaction(*this);
    eachLine(transaction, *m_statements.Use("insert or replace into CHECKLISTS(URL) values(:URL)"), lines);
}

void TDM::ReplaceCheckListUrls(const std::vector<std::string>& lines)
{
    const auto held = lock();
    execute("delete from CHECKLISTS");
    TTransaction transaction(*this);
    eachLine(transaction, *m_statements.Use("insert into CHECKLISTS(URL) values(:URL)"), lines);
}

void TDM::ReplaceCheckListDistinct(const std::function<bool(std::string_view&)>& next)
{
    TTransaction transaction(*this);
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

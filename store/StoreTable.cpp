/*
 * Reads and writes the STORES rows of a sub-category through cached statements and hands them on
 * in two forms: GridRows packs all cells into one text buffer, ForEachExportRow passes one row at
 * a time to a callback. Both take the history's columns only if they are asked for and the file
 * has its tables, and both depend on the column order of the statement builders. Insert writes no
 * history, while Delete clears it along with the stores.
 */
#include "store/StoreTable.h"

#include "store/CategoryTable.h"
#include "store/Savepoint.h"
#include "store/StoreStatements.h"

namespace kestrel {

// The StoreHistory made for the second step creates its tables where they are missing, so this
// works on a file without a history too.
void StoreTable::Delete(std::int32_t subCategoryId)
{
    const auto remove = m_statements.Use("delete from STORES where SUB_CATEGORY_ID=:SUB_CATEGORY_ID");
    remove->BindInt("SUB_CATEGORY_ID", subCategoryId);
    remove->Step();
    // Their history goes with them: a store collected again later is new.
    StoreHistory(m_db).Forget(subCategoryId);
}

bool StoreTable::Exists(std::int32_t subCategoryId, const std::string& storeUrl)
{
    const auto count = m_statements.Use("select count(*) as CNT from STORES where SUB_CATEGORY_ID=:SUB_CATEGORY_ID and "
                                        "STORE_URL=:STORE_URL");
    count->BindInt("SUB_CATEGORY_ID", subCategoryId);
    count->BindText("STORE_URL", storeUrl);
    return count->Step() && count->ColumnInt(0) > 0;
}

void StoreTable::Insert(const StoreRecord& storePage, std::int32_t subCategoryId, std::string_view storeId)
{
    const auto insert = m_statements.Use(InsertStoreStatement());
    insert->BindInt("SUB_CATEGORY_ID", subCategoryId);
    for (const StoreField& field : StoreFields)
        insert->BindText(field.Column, storePage.*field.Member);
    insert->BindText("URL", storeId);
    insert->Step();
}

std::vector<SubCategoryCount> StoreTable::CountBySubCategory()
{
    std::vector<SubCategoryCount> counts;
    const auto rows = m_statements.Use(SubCategoryCountStatement());
    while (rows->Step())
        counts.push_back({rows->ColumnInt(0), rows->ColumnText(1), rows->ColumnText(2), rows->ColumnInt(3)});
    return counts;
}

// Cell c of row r is the text from Starts[r * ColumnCount + c] up to the next start. The cells
// "ab", "" and "c" give the starts 0, 2, 2 and 3.
StoreGridRows StoreTable::GridRows(std::int32_t subCategoryId, bool withStates)
{
    StoreGridRows grid;
    // The export's statement with the history reads the grid's columns first, then the state.
    const bool history = withStates && StoreHistory::HasTables(m_db);
    const auto statement = m_statements.Use(history ? ChangesExportStatement(false, false) : GridStatement());
    statement->BindInt("SUB_CATEGORY_ID", subCategoryId);
    for (int i = 0; i < StoreGridRows::ColumnCount; ++i)
        grid.FieldNames[static_cast<std::size_t>(i)] = statement->ColumnName(i);
    while (statement->Step()) {
        for (int i = 0; i < StoreGridRows::ColumnCount; ++i) {
            grid.Starts.push_back(grid.Text.size());
            statement->AppendColumnText(i, grid.Text);
        }
        // States stays empty without a history; with one it gets an entry per row, which has no
        // value where the kept name is not a known one.
        if (history)
            grid.States.push_back(StoreStateOfName(statement->ColumnText(StoreGridRows::ColumnCount)));
    }
    // The closing start gives the last cell its end; a grid without rows holds just this one, 0.
    grid.Starts.push_back(grid.Text.size());
    return grid;
}

void StoreTable::ForEachExportRow(const std::vector<std::int32_t>& subCategoryIds, bool keyed,
                                  const std::function<void(const ExportRow&)>& row)
{
    ForEachExportRow(subCategoryIds, keyed, ExportChanges{}, row);
}

void StoreTable::ForEachExportRow(const std::vector<std::int32_t>& subCategoryIds, bool keyed,
                                  const ExportChanges& changes, const std::function<void(const ExportRow&)>& row)
{
    // One read of the file for every sub-category, whatever the run commits meanwhile.
    sqlite::Savepoint snapshot(m_db, "EXPORT_ROWS");
    // A file of an older Kestrel read without a write knows no history: nothing changed that it knows of.
    const bool history = changes.Columns && StoreHistory::HasTables(m_db);
    // OnlyChanges without Columns ends here as well, since history is then false.
    if (changes.OnlyChanges && !history)
        return;
    StoreChange change;
    const int first = keyed ? 1 : 0;
    StoreRecord page;
    std::string key;
    CategoryTable categories(m_db);
    for (const std::int32_t subCategoryId : subCategoryIds) {
        // Made anew for each sub-category, so that no name carries over from the one before.
        Category category;
        categories.Find(subCategoryId, category);
        const auto select =
            m_statements.Use(history ? ChangesExportStatement(keyed, changes.OnlyChanges) : ExportStatement(keyed));
        select->BindInt("SUB_CATEGORY_ID", subCategoryId);
        // With 10 profile fields, a keyed row has the key at 0, the fields at 1 to 10, the
        // check-list mark at 11 and the history from 12; without the key each stands one lower.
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
            // If the columns are wanted but the file has no history, the change is passed with
            // empty texts. The object behind the pointer is filled again for the next row, so a
            // callback must copy what it wants to keep.
            row({key, category.SubCategoryName, page, changes.Columns ? &change : nullptr});
        }
    }
    snapshot.Release();
}

} // namespace kestrel

/*
 * Builds the SQL that reads and writes store profiles by walking StoreFields, so that column
 * lists, parameters and result positions follow the order of that table. Each text is put together
 * on first need and kept in a static, so the returned references hold for the rest of the program.
 * StoreTable reads these results by position: a column put between the present ones shifts what it
 * reads.
 */
#include "store/StoreStatements.h"

#include "pages/StorePage.h"

namespace kestrel {
namespace {

const char* const CheckListColumn = "case when CHECKLISTS.URL is null then '' else '○' end as CHECKLIST";
const char* const RowsOfSubCategory = "from STORES left join CHECKLISTS using(URL)\n"
                                      "where SUB_CATEGORY_ID=:SUB_CATEGORY_ID\n"
                                      "order by STORES.STORE_ID\n";

// The argument goes straight behind "select", so it is either empty or a column that brings its
// own comma; CHECKLIST closes the list without one.
std::string profileSelection(const char* first)
{
    std::string sql = std::string("select\n") + first;
    for (const StoreField& field : StoreFields)
        sql += std::string("  ") + field.Column + ",\n";
    return sql + "  " + CheckListColumn + "\n" + RowsOfSubCategory;
}

// The export's rows with the history's columns after the check-list mark.
std::string changesSelection(const char* first, bool onlyChanges)
{
    std::string sql = std::string("select\n") + first;
    // The columns carry the table's name here because STORE_HISTORY has SUB_CATEGORY_ID and
    // STORE_URL too, and the bare names would be ambiguous.
    for (const StoreField& field : StoreFields)
        sql += std::string("  STORES.") + field.Column + ",\n";
    sql += std::string("  ") + CheckListColumn + ",\n";
    sql += "  STORE_HISTORY.STATE as HISTORY_STATE,\n"
           "  STORE_HISTORY.CHANGED_FIELDS as HISTORY_CHANGED_FIELDS,\n"
           "  STORE_HISTORY.FIRST_SEEN as HISTORY_FIRST_SEEN,\n"
           "  STORE_HISTORY.LAST_SEEN as HISTORY_LAST_SEEN\n"
           "from STORES left join CHECKLISTS using(URL)\n"
           "left join STORE_HISTORY on STORE_HISTORY.SUB_CATEGORY_ID=STORES.SUB_CATEGORY_ID and "
           "STORE_HISTORY.STORE_URL=STORES.STORE_URL\n"
           "where STORES.SUB_CATEGORY_ID=:SUB_CATEGORY_ID\n";
    // A store without a history record has a null state, so this filter drops it; unfiltered, it
    // comes with nulls in the history columns.
    if (onlyChanges)
        sql += "and STORE_HISTORY.STATE in ('new', 'changed', 'gone', 'delisted')\n";
    return sql + "order by STORES.STORE_ID\n";
}

} // namespace

const std::string& GridStatement()
{
    static const std::string sql = profileSelection("");
    return sql;
}

const std::string& ExportStatement(bool keyed)
{
    // The export reads what the grid shows; the key is the merge's.
    static const std::string keyedSql = profileSelection("  STORES.URL as STORE_ID_KEY,\n");
    return keyed ? keyedSql : GridStatement();
}

const std::string& ChangesExportStatement(bool keyed, bool onlyChanges)
{
    static const std::string statements[2][2] = {
        {changesSelection("", false), changesSelection("", true)},
        {changesSelection("  STORES.URL as STORE_ID_KEY,\n", false),
         changesSelection("  STORES.URL as STORE_ID_KEY,\n", true)},
    };
    // Keyed with all rows, for example, is statements[1][0].
    return statements[keyed ? 1 : 0][onlyChanges ? 1 : 0];
}

const std::string& InsertStoreStatement()
{
    static const std::string sql = [] {
        // STORE_ID is not named, so the table itself has to number the new row.
        std::string text = "insert into STORES(\n  SUB_CATEGORY_ID,\n";
        for (const StoreField& field : StoreFields)
            text += std::string("  ") + field.Column + ",\n";
        text += "  URL\n)\nvalues (\n  :SUB_CATEGORY_ID,\n";
        for (const StoreField& field : StoreFields)
            text += std::string("  :") + field.Column + ",\n";
        return text + "  :URL\n)\n";
    }();
    return sql;
}

const std::vector<std::string>& StoresTableColumns()
{
    static const std::vector<std::string> columns = [] {
        std::vector<std::string> names{"STORE_ID", "SUB_CATEGORY_ID"};
        for (const StoreField& field : StoreFields)
            names.emplace_back(field.Column);
        names.emplace_back("URL");
        return names;
    }();
    return columns;
}

} // namespace kestrel

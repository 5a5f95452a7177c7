#include "store/StoreTables.h"

#include "pages/CompiledRules.h"
#include "pages/StorePage.h"
#include "store/Query.h"

#include <utility>

namespace kestrel {
namespace {

std::string insertStatement()
{
    std::string sql = "insert into STORES(\n  SUB_CATEGORY_ID,\n";
    for (const TStoreField& field : StoreFields)
        sql += std::string("  ") + field.Column + ",\n";
    sql += "  URL\n)\nvalues (\n  :SUB_CATEGORY_ID,\n";
    for (const TStoreField& field : StoreFields)
        sql += std::string("  :") + field.Column + ",\n";
    sql += "  :URL\n)\n";
    return sql;
}

// The statements of one check-list operation run in one savepoint (a transaction of
// its own, or nested in one already open), because a commit per line makes a large
// list take a minute. Keep() ends it keeping what ran; otherwise it is undone.
class TSavepoint {
public:
    explicit TSavepoint(TQuery& query) : m_query(query) { run("savepoint CHECKLIST_CHANGE"); }
    ~TSavepoint()
    {
        if (m_open) {
            try {
                run("rollback to CHECKLIST_CHANGE");
                run("release CHECKLIST_CHANGE");
            } catch (...) {
                // The error that brought us here is the one to report.
            }
        }
    }
    TSavepoint(const TSavepoint&) = delete;
    TSavepoint& operator=(const TSavepoint&) = delete;

    void Keep()
    {
        run("release CHECKLIST_CHANGE");
        m_open = false;
    }

private:
    void run(const char* sql)
    {
        m_query.SetSQL(sql);
        m_query.ExecSQL();
    }

    TQuery& m_query;
    bool m_open = true;
};

// Runs sql once per line, as if each ran on its own: the lines before a failing one
// stay stored, so the savepoint is kept also when a line fails.
void executeEachLine(TQuery& query, const char* sql, const std::vector<std::string>& lines)
{
    TSavepoint savepoint(query);
    query.SetSQL(sql);
    try {
        for (const std::string& line : lines) {
            query.BindText("URL", line);
            query.ExecSQL();
        }
    } catch (...) {
        query.Close();
        savepoint.Keep();
        throw;
    }
    query.Close();
    savepoint.Keep();
}

} // namespace

void DeleteStores(TQuery& query, std::int32_t subCategoryId)
{
    query.SetSQL("delete from STORES where SUB_CATEGORY_ID=:SUB_CATEGORY_ID");
    query.BindInt("SUB_CATEGORY_ID", subCategoryId);
    query.ExecSQL();
    query.Close();
}

bool StoreExists(TQuery& query, std::int32_t subCategoryId, const std::string& storeUrl)
{
    query.SetSQL("select count(*) as CNT from STORES where SUB_CATEGORY_ID=:SUB_CATEGORY_ID and "
                 "STORE_URL=:STORE_URL");
    query.BindInt("SUB_CATEGORY_ID", subCategoryId);
    query.BindText("STORE_URL", storeUrl);
    query.Open();
    const std::int32_t count = query.FieldInt("CNT");
    query.Close();
    return count > 0;
}

void InsertStore(TQuery& query, const TStorePage& storePage, std::int32_t subCategoryId)
{
    InsertStore(query, storePage, subCategoryId, DefaultRules());
}

void InsertStore(TQuery& query, const TStorePage& storePage, std::int32_t subCategoryId, const TCompiledRules& rules)
{
    static const std::string sql = insertStatement();
    query.SetSQL(sql);
    query.BindInt("SUB_CATEGORY_ID", subCategoryId);
    for (const TStoreField& field : StoreFields)
        query.BindText(field.Column, storePage.*field.Member);
    query.BindText("URL", StoreIdFromUrl(storePage, rules));
    query.ExecSQL();
    query.Close();
}

void ReadStorePage(const TQuery& dataSet, TStorePage& storePage)
{
    for (const TStoreField& field : StoreFields)
        storePage.*field.Member = dataSet.FieldText(field.Column);
    storePage.CheckList = !dataSet.FieldText("CheckList").empty();
}

void GetCheckListUrls(TQuery& query, TStringDynArray& urls)
{
    query.SetSQL("select URL from CHECKLISTS order by URL");
    query.Open();
    TStringDynArray values;
    while (!query.Eof()) {
        values.push_back(query.FieldText("URL"));
        query.Next();
    }
    query.Close();
    urls = std::move(values);
}

void AddCheckListUrls(TQuery& query, const std::vector<std::string>& lines)
{
    executeEachLine(query, "insert or replace into CHECKLISTS(URL) values(:URL)", lines);
}

void ReplaceCheckListUrls(TQuery& query, const std::vector<std::string>& lines)
{
    query.SetSQL("delete from CHECKLISTS");
    query.ExecSQL();
    executeEachLine(query, "insert into CHECKLISTS(URL) values(:URL)", lines);
}

void ReplaceCheckListDistinct(TQuery& query, const std::function<bool(std::string_view&)>& next)
{
    TSavepoint savepoint(query);
    query.SetSQL("delete from CHECKLISTS");
    query.ExecSQL();
    // A value already stored came from an earlier line, equal once trimmed.
    query.SetSQL("insert into CHECKLISTS(URL) values(:URL) on conflict(URL) do nothing");
    for (std::string_view line; next(line);) {
        query.BindText("URL", line);
        query.ExecSQL();
    }
    query.Close();
    savepoint.Keep();
}

} // namespace kestrel

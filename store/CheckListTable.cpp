#include "store/CheckListTable.h"

#include "store/Savepoint.h"

namespace kestrel {

void CheckListTable::Urls(std::vector<std::string>& urls)
{
    const auto select = m_statements.Use("select URL from CHECKLISTS order by URL");
    std::vector<std::string> values;
    while (select->Step())
        values.push_back(select->ColumnText(0));
    urls = std::move(values);
}

namespace {

// Runs the statement once per line, as if each ran on its own: the lines before a
// failing one stay stored, so the group is kept also when a line fails. One group,
// because a commit per line makes a large list take a minute.
void eachLine(sqlite::Savepoint& transaction, sqlite::Statement& statement, const std::vector<std::string>& lines)
{
    try {
        for (const std::string& line : lines) {
            statement.BindText("URL", line);
            statement.Step();
            statement.Reset();
        }
    } catch (...) {
        transaction.Release();
        throw;
    }
    transaction.Release();
}

} // namespace

void CheckListTable::Add(const std::vector<std::string>& lines)
{
    sqlite::Savepoint transaction(m_db, "GROUPED");
    eachLine(transaction, *m_statements.Use("insert or replace into CHECKLISTS(URL) values(:URL)"), lines);
}

void CheckListTable::Replace(const std::vector<std::string>& lines)
{
    m_statements.Use("delete from CHECKLISTS")->Step();
    sqlite::Savepoint transaction(m_db, "GROUPED");
    eachLine(transaction, *m_statements.Use("insert into CHECKLISTS(URL) values(:URL)"), lines);
}

void CheckListTable::ReplaceDistinct(const std::function<bool(std::string_view&)>& next)
{
    sqlite::Savepoint transaction(m_db, "GROUPED");
    m_statements.Use("delete from CHECKLISTS")->Step();
    // A value already stored came from an earlier line, equal once trimmed.
    const auto insert = m_statements.Use("insert into CHECKLISTS(URL) values(:URL) on conflict(URL) do nothing");
    for (std::string_view line; next(line);) {
        insert->BindText("URL", line);
        insert->Step();
        insert->Reset();
    }
    transaction.Release();
}

} // namespace kestrel

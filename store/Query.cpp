#include "store/Query.h"

namespace kestrel {

void TQuery::SetSQL(std::string sql)
{
    Close();
    m_statement.reset();
    m_sql = std::move(sql);
    m_statement.emplace(m_db, m_sql);
}

sqlite::Statement& TQuery::statement()
{
    if (!m_statement)
        throw sqlite::EDatabaseError("The query has no statement.");
    return *m_statement;
}

const sqlite::Statement& TQuery::statement() const
{
    if (!m_statement)
        throw sqlite::EDatabaseError("The query has no statement.");
    return *m_statement;
}

void TQuery::BindInt(std::string_view name, std::int32_t value)
{
    statement().BindInt(name, value);
}

void TQuery::BindText(std::string_view name, std::string_view value)
{
    statement().BindText(name, value);
}

void TQuery::Open()
{
    statement().Step();
    m_open = true;
}

void TQuery::ExecSQL()
{
    auto& stmt = statement();
    while (stmt.Step()) {
    }
    stmt.Reset();
    m_open = false;
}

bool TQuery::Eof() const
{
    return !m_open || !m_statement || !m_statement->HasRow();
}

void TQuery::Next()
{
    if (!Eof())
        statement().Step();
}

void TQuery::Close()
{
    if (m_statement)
        m_statement->Reset();
    m_open = false;
}

void TQuery::Release()
{
    m_statement.reset();
    m_open = false;
}

std::int32_t TQuery::FieldInt(std::string_view name) const
{
    const auto& stmt = statement();
    return stmt.ColumnInt(stmt.ColumnIndex(name));
}

std::string TQuery::FieldText(std::string_view name) const
{
    const auto& stmt = statement();
    return stmt.ColumnText(stmt.ColumnIndex(name));
}

int TQuery::FieldCount() const
{
    return statement().ColumnCount();
}

std::string TQuery::FieldName(int index) const
{
    return statement().ColumnName(index);
}

std::string TQuery::FieldText(int index) const
{
    return statement().ColumnText(index);
}

} // namespace kestrel

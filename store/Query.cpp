/*
 * Runs SQL text through prepared statements kept in a small cache, the most recently set first.
 * SetSQL must come before binding, running or reading, which throw while no statement is chosen.
 * Open, Next and Eof walk the rows, and Close resets the statement but keeps it prepared.
 */
#include "store/Query.h"

#include <algorithm>

namespace kestrel {

void TQuery::SetSQL(std::string sql)
{
    Close();
    // Cleared before the new text is prepared, so that a failure there leaves no statement chosen,
    // and no pointer is left to the entry dropped below.
    m_statement = nullptr;
    auto cached = std::find_if(m_cache.begin(), m_cache.end(), [&](const auto& entry) { return entry.first == sql; });
    if (cached == m_cache.end()) {
        auto statement = std::make_unique<sqlite::Statement>(m_db, sql);
        if (m_cache.size() >= CachedStatements)
            m_cache.pop_back();
        m_cache.emplace(m_cache.begin(), std::move(sql), std::move(statement));
    } else {
        // Moves the hit to the front: setting C in A, B, C gives C, A, B, so pop_back drops the
        // text set longest ago.
        std::rotate(m_cache.begin(), cached, cached + 1);
    }
    m_statement = m_cache.front().second.get();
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
    // The cache owns the statement, so the pointer must not outlive it.
    m_statement = nullptr;
    m_cache.clear();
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

} // namespace kestrel

#include "store/StatementCache.h"

namespace kestrel {

StatementCache::UsedStatement::UsedStatement(Entry& entry) : m_entry(&entry), m_statement(entry.Statement.get())
{
    entry.Busy = true;
}

StatementCache::UsedStatement::UsedStatement(std::unique_ptr<sqlite::Statement> own)
    : m_own(std::move(own)), m_statement(m_own.get())
{
}

StatementCache::UsedStatement::~UsedStatement()
{
    if (!m_entry)
        return;
    m_entry->Busy = false;
    m_statement->Reset();
}

StatementCache::UsedStatement StatementCache::Use(std::string_view sql)
{
    auto found = m_statements.find(sql);
    if (found == m_statements.end())
        found =
            m_statements.emplace(std::string(sql), Entry{std::make_unique<sqlite::Statement>(m_db, std::string(sql))})
                .first;
    // The same text inside its own use (a row handed to a caller that asks again) gets a statement of its own.
    if (found->second.Busy)
        return UsedStatement(std::make_unique<sqlite::Statement>(m_db, std::string(sql)));
    return UsedStatement(found->second);
}

} // namespace kestrel

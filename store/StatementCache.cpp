#include "store/StatementCache.h"

namespace kestrel {

TStatementCache::TUse::TUse(TEntry& entry) : m_entry(&entry), m_statement(entry.Statement.get())
{
    entry.Busy = true;
}

TStatementCache::TUse::TUse(std::unique_ptr<sqlite::Statement> own) : m_own(std::move(own)), m_statement(m_own.get()) {}

TStatementCache::TUse::~TUse()
{
    if (!m_entry)
        return;
    m_entry->Busy = false;
    m_statement->Reset();
}

TStatementCache::TUse TStatementCache::Use(std::string_view sql)
{
    auto found = m_statements.find(sql);
    if (found == m_statements.end())
        found =
            m_statements.emplace(std::string(sql), TEntry{std::make_unique<sqlite::Statement>(m_db, std::string(sql))})
                .first;
    // The same text inside its own use (a row handed to a caller that asks again) gets a statement of its own.
    if (found->second.Busy)
        return TUse(std::make_unique<sqlite::Statement>(m_db, std::string(sql)));
    return TUse(found->second);
}

} // namespace kestrel

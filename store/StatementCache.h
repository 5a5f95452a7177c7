#pragma once
#include "store/Sqlite.h"

#include <map>
#include <memory>
#include <string>
#include <string_view>

namespace kestrel {

// The statements of one connection, each prepared on its first use and kept:
// a run repeats the same few for every store. A use resets the statement
// when it ends, however it ends, so none stays open on the connection.
class StatementCache {
    struct Entry {
        std::unique_ptr<sqlite::Statement> Statement;
        bool Busy = false;
    };

public:
    explicit StatementCache(const sqlite::Connection& db) : m_db(db) {}

    class UsedStatement {
    public:
        ~UsedStatement();
        UsedStatement(const UsedStatement&) = delete;
        UsedStatement& operator=(const UsedStatement&) = delete;
        sqlite::Statement* operator->() const { return m_statement; }
        sqlite::Statement& operator*() const { return *m_statement; }

    private:
        friend class StatementCache;
        explicit UsedStatement(Entry& entry);
        explicit UsedStatement(std::unique_ptr<sqlite::Statement> own);

        Entry* m_entry = nullptr;
        std::unique_ptr<sqlite::Statement> m_own; // a statement already in use, prepared once more
        sqlite::Statement* m_statement;
    };

    UsedStatement Use(std::string_view sql);
    // Before the connection closes: a statement outlives no connection.
    void Clear() { m_statements.clear(); }
    std::size_t Size() const { return m_statements.size(); }

private:
    const sqlite::Connection& m_db;
    std::map<std::string, Entry, std::less<>> m_statements;
};

} // namespace kestrel

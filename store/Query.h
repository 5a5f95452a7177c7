#pragma once
#include "store/Sqlite.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kestrel {

// The general-purpose query of the session: every table operation sets its own
// statement text, binds by name, runs, reads and closes it.
class TQuery {
public:
    explicit TQuery(const sqlite::Database& db) : m_db(db) {}

    // Replaces the statement text (closing whatever ran before) and prepares it.
    void SetSQL(std::string sql);

    void BindInt(std::string_view name, std::int32_t value);
    void BindText(std::string_view name, std::string_view value);

    // Runs a statement that yields rows; positions on the first row.
    void Open();
    // Runs a statement to completion.
    void ExecSQL();
    bool Eof() const;
    void Next();

    bool IsOpen() const { return m_open; }
    void Close();
    // Closes and drops the prepared statement (before the connection closes).
    void Release();

    std::int32_t FieldInt(std::string_view name) const;
    std::string FieldText(std::string_view name) const;

private:
    sqlite::Statement& statement();
    const sqlite::Statement& statement() const;

    const sqlite::Database& m_db;
    // The few statements a run alternates between stay prepared; setting a text
    // again behaves exactly as preparing it anew, only without the parse.
    static constexpr std::size_t CachedStatements = 8;
    std::vector<std::pair<std::string, std::unique_ptr<sqlite::Statement>>> m_cache;
    sqlite::Statement* m_statement = nullptr;
    bool m_open = false;
};

// Closes the shared query however the rows end, so no statement stays open on the session.
class TQueryCloser {
public:
    explicit TQueryCloser(TQuery& query) : m_query(query) {}
    ~TQueryCloser() { m_query.Close(); }
    TQueryCloser(const TQueryCloser&) = delete;
    TQueryCloser& operator=(const TQueryCloser&) = delete;

private:
    TQuery& m_query;
};

} // namespace kestrel

#pragma once
#include "store/Sqlite.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kestrel {

// The general-purpose query of the session: every table operation sets its own
// statement text, binds by name, runs, reads and closes it.
class TQuery {
public:
    explicit TQuery(const sqlite::Database& db) : m_db(db) {}

    // Replaces the statement text (closing whatever ran before) and prepares it.
    void SetSQL(std::string sql);
    const std::string& SQL() const { return m_sql; }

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
    int FieldCount() const;
    std::string FieldName(int index) const;
    std::string FieldText(int index) const;

private:
    sqlite::Statement& statement();
    const sqlite::Statement& statement() const;

    const sqlite::Database& m_db;
    std::string m_sql;
    std::optional<sqlite::Statement> m_statement;
    bool m_open = false;
};

} // namespace kestrel

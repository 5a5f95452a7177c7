#pragma once
#include "text/Error.h"
#include <atomic>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace kestrel::sqlite {

// A failure of the engine (kind Database); the message is the engine's own.
Error DatabaseError(const std::string& message);
// The engine's message of a failed call and its result code: a full disk is a kind of its own (DiskFull).
Error DatabaseError(const std::string& message, int resultCode);
// Whether the error is the engine's, a full disk included.
bool IsDatabaseError(const Error& error) noexcept;

// The connection's text rule: trailing U+0000..U+0020 are dropped from every
// text bound and every text read. In UTF-8 those are the single bytes 0x00..0x20.
std::string_view TrimTrailingBlanks(std::string_view text);

struct ConnectionCloser {
    void operator()(sqlite3* db) const;
};
struct StatementFinalizer {
    void operator()(sqlite3_stmt* stmt) const;
};

class Connection {
public:
    Connection() = default;
    void Open(const std::string& path);
    // Reads an existing file and never writes to it or creates anything beside it.
    void OpenReadOnly(const std::string& path);
    // Reads a file that may be anybody's as it lies: no lock taken, no log
    // read, nothing created beside it even for a file that claims a log.
    void OpenImmutable(const std::string& path);
    void Close();
    bool IsOpen() const { return m_db != nullptr; }
    // A write finding another connection's transaction open on the file waits
    // for it (a run's group lasts about a second and one page request) before
    // it fails as busy.
    void WaitForWriters();
    // Runs statement text as it stands, no parameters.
    void Execute(const std::string& sql);
    sqlite3* Handle() const { return m_db.get(); }

private:
    void open(const std::string& path, int mode);

    std::unique_ptr<sqlite3, ConnectionCloser> m_db;
};

// While it lives, every statement of the connection gives up (the engine's
// "interrupted") once the budget of work is spent or the stop flag is set: a
// file from elsewhere may hold a view or a query that never ends.
class WorkBound {
public:
    WorkBound(const Connection& db, long long budget, const std::atomic_bool* stop = nullptr);
    ~WorkBound();
    WorkBound(const WorkBound&) = delete;
    WorkBound& operator=(const WorkBound&) = delete;

    // The engine's instructions between two looks at the budget and the flag.
    static constexpr int Step = 1000;

private:
    static int check(void* self);

    sqlite3* m_db;
    long long m_left; // looks left
    const std::atomic_bool* m_stop;
};

class Statement {
public:
    Statement(const Connection& db, const std::string& sql);

    // Named parameters are written ":NAME"; an unknown name throws.
    void BindInt(std::string_view name, std::int32_t value);
    void BindText(std::string_view name, std::string_view value);

    // Steps once; true while a row is available.
    bool Step();
    bool HasRow() const { return m_hasRow; }
    void Reset();

    // Columns by name, without regard to case; an unknown name throws.
    int ColumnIndex(std::string_view name) const;
    int ColumnCount() const;
    std::string ColumnName(int index) const;
    std::int32_t ColumnInt(int index) const; // NULL reads as 0
    std::string ColumnText(int index) const; // NULL reads as ""; text rule applied
    void AppendColumnText(int index, std::string& out) const;

private:
    int parameterIndex(std::string_view name) const;
    std::string_view columnView(int index) const; // valid until the next step
    void check(int rc) const;

    sqlite3* m_db;
    std::unique_ptr<sqlite3_stmt, StatementFinalizer> m_stmt;
    bool m_hasRow = false;
    // Looked up by name for every field of every row: kept from the first look-up
    // until the statement starts again (a re-prepared statement may name them anew).
    mutable std::vector<std::string> m_columnNames;
};

} // namespace kestrel::sqlite

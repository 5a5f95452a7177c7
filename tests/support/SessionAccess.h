#pragma once
// The tests' way past the session's operations: to break its file, look into
// it or count its statements, under the session's lock as any operation.
#include "store/Database.h"

#include <sqlite3.h>

#include <mutex>
#include <string>

namespace kestrel {

struct DatabaseTestAccess {
    static const sqlite::Connection &Connection(const Database &dm) { return dm.m_connection; }
    static std::unique_lock<std::recursive_mutex> Lock(Database &dm) { return dm.lock(); }
    static void Execute(Database &dm, const std::string &sql) {
        const auto held = dm.lock();
        dm.m_connection.Execute(sql);
    }
    // The statements prepared on the connection; with busyOnly, those stepped and not reset.
    static int Statements(Database &dm, bool busyOnly = false) {
        const auto held = dm.lock();
        int count = 0;
        for (sqlite3_stmt *s = sqlite3_next_stmt(dm.m_connection.Handle(), nullptr); s;
             s = sqlite3_next_stmt(dm.m_connection.Handle(), s))
            count += !busyOnly || sqlite3_stmt_busy(s) ? 1 : 0;
        return count;
    }
};

namespace test {

inline void ExecuteSql(Database &dm, const std::string &sql) {
    DatabaseTestAccess::Execute(dm, sql);
}

// No statement of the session is left mid-way, however the operation ended.
inline bool StatementOpen(Database &dm) {
    return DatabaseTestAccess::Statements(dm, true) > 0;
}

// The file may not grow: the next page it needs meets "database or disk is full".
inline void FreezeFileSize(Database &dm) {
    const auto held = DatabaseTestAccess::Lock(dm);
    sqlite::Statement pages(DatabaseTestAccess::Connection(dm), "pragma page_count");
    pages.Step();
    DatabaseTestAccess::Execute(dm, "pragma max_page_count = " + pages.ColumnText(0));
}

} // namespace test
} // namespace kestrel

#pragma once
// The tests' way past the session's operations: to break its file, look into
// it or count its statements, under the session's lock as any operation.
#include "store/UnitDM.h"

#include <sqlite3.h>

#include <mutex>
#include <string>

namespace kestrel {

struct TDMTestAccess {
    static const sqlite::Database &Connection(const TDM &dm) { return dm.FDConnection1; }
    static std::unique_lock<std::recursive_mutex> Lock(TDM &dm) { return dm.lock(); }
    static void Execute(TDM &dm, const std::string &sql) {
        const auto held = dm.lock();
        dm.FDConnection1.Execute(sql);
    }
    // The statements prepared on the connection; with busyOnly, those stepped and not reset.
    static int Statements(TDM &dm, bool busyOnly = false) {
        const auto held = dm.lock();
        int count = 0;
        for (sqlite3_stmt *s = sqlite3_next_stmt(dm.FDConnection1.Handle(), nullptr); s;
             s = sqlite3_next_stmt(dm.FDConnection1.Handle(), s))
            count += !busyOnly || sqlite3_stmt_busy(s) ? 1 : 0;
        return count;
    }
};

namespace test {

inline void ExecuteSql(TDM &dm, const std::string &sql) {
    TDMTestAccess::Execute(dm, sql);
}

// No statement of the session is left mid-way, however the operation ended.
inline bool StatementOpen(TDM &dm) {
    return TDMTestAccess::Statements(dm, true) > 0;
}

// The file may not grow: the next page it needs meets "database or disk is full".
inline void FreezeFileSize(TDM &dm) {
    const auto held = TDMTestAccess::Lock(dm);
    sqlite::Statement pages(TDMTestAccess::Connection(dm), "pragma page_count");
    pages.Step();
    TDMTestAccess::Execute(dm, "pragma max_page_count = " + pages.ColumnText(0));
}

} // namespace test
} // namespace kestrel

#pragma once
// The tests' way past the tables: to break a database's file, look into it or
// count its statements, and to store a store as the run does.
#include "pages/CompiledRules.h"
#include "pages/StorePage.h"
#include "store/Database.h"
#include "store/RunStore.h"
#include "store/StoreTable.h"

#include <sqlite3.h>

#include <string>

namespace kestrel {

struct DatabaseTestAccess {
    static const sqlite::Connection &Connection(const Database &database) {
        return database.m_connection;
    }
    // The run store's own connection on the file.
    static const sqlite::Connection &Connection(const DatabaseRunStore &store) {
        return store.m_database.m_connection;
    }
    static void Execute(Database &database, const std::string &sql) {
        database.m_connection.Execute(sql);
    }
    // The statements prepared on the connection; with busyOnly, those stepped and not reset.
    static int Statements(const sqlite::Connection &connection, bool busyOnly = false) {
        int count = 0;
        for (sqlite3_stmt *s = sqlite3_next_stmt(connection.Handle(), nullptr); s;
             s = sqlite3_next_stmt(connection.Handle(), s))
            count += !busyOnly || sqlite3_stmt_busy(s) ? 1 : 0;
        return count;
    }
    static int Statements(const Database &database, bool busyOnly = false) {
        return Statements(database.m_connection, busyOnly);
    }
};

namespace test {

inline void ExecuteSql(Database &database, const std::string &sql) {
    DatabaseTestAccess::Execute(database, sql);
}

// No statement of the session is left mid-way, however the operation ended.
inline bool StatementOpen(const Database &database) {
    return DatabaseTestAccess::Statements(database, true) > 0;
}

// The file may not grow: the next page it needs meets "database or disk is full".
inline void FreezeFileSize(Database &database) {
    sqlite::Statement pages(DatabaseTestAccess::Connection(database), "pragma page_count");
    pages.Step();
    const std::string count = pages.ColumnText(0);
    pages.Reset();
    DatabaseTestAccess::Execute(database, "pragma max_page_count = " + count);
}

// A store stored under the id the reader gives it (the built-in rules unless others are given).
inline void InsertStore(const Database &database, const StoreRecord &page,
                        std::int32_t subCategoryId, const CompiledRules &rules = DefaultRules()) {
    StoreTable(database.Connection()).Insert(page, subCategoryId, StoreIdFromUrl(page, rules));
}

// The grid's rows of the sub-category, as the window reads them.
inline StoreGridRows GridRows(const Database &database, std::int32_t subCategoryId,
                              bool withStates = false) {
    return StoreTable(database.Connection()).GridRows(subCategoryId, withStates);
}

} // namespace test
} // namespace kestrel

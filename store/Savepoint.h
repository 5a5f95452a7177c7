#pragma once
#include "store/Sqlite.h"

#include <string>
#include <utility>

namespace kestrel::sqlite {

// Statements that must land together: a transaction of their own, or nested in
// one already open. Undone unless Release() is reached.
class Savepoint {
public:
    Savepoint(const Connection& db, std::string name) : m_db(db), m_name(std::move(name))
    {
        run("savepoint " + m_name);
    }
    ~Savepoint()
    {
        if (!m_open)
            return;
        try {
            run("rollback to " + m_name);
            run("release " + m_name);
        } catch (...) {
            // The failure that brought us here is the one to report.
        }
    }
    Savepoint(const Savepoint&) = delete;
    Savepoint& operator=(const Savepoint&) = delete;

    void Release()
    {
        run("release " + m_name);
        m_open = false;
    }

private:
    void run(const std::string& sql) const { Statement(m_db, sql).Step(); }

    const Connection& m_db;
    std::string m_name;
    bool m_open = true;
};

} // namespace kestrel::sqlite

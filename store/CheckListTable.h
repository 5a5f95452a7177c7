#pragma once
#include "store/Sqlite.h"
#include "store/StatementCache.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrel {

// The check list (CHECKLISTS) of a database, on the connection it is given,
// which must outlive it. Each edit is a transaction of that connection's own.
class CheckListTable {
public:
    explicit CheckListTable(const sqlite::Connection& db) : m_db(db), m_statements(db) {}

    // In ascending order.
    void Urls(std::vector<std::string>& urls);
    // Each line stored as if on its own: the lines before a failing one stay stored.
    void Add(const std::vector<std::string>& lines);
    void Replace(const std::vector<std::string>& lines);
    // The check list becomes the distinct values of the lines that next hands out one by
    // one (false at the end), a line repeating a stored value being skipped: the list that
    // CheckListEntries and Replace make, without holding the lines. Fastest with the
    // lines in ascending order. One transaction, so a failure leaves the list as it was.
    void ReplaceDistinct(const std::function<bool(std::string_view&)>& next);

private:
    const sqlite::Connection& m_db;
    StatementCache m_statements;
};

} // namespace kestrel

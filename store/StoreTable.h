#pragma once
#include "pages/StorePage.h"
#include "store/Sqlite.h"
#include "store/StatementCache.h"
#include "store/StoreCounts.h"
#include "store/StoreHistory.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrel {

// The rows of the grid statement for one sub-category, read whole when it is
// opened, so that nothing reads from the session afterwards. The cells lie back
// to back in one buffer: 100,000 rows are a few allocations, not 1.8 million.
struct StoreGridRows {
    // The profile fields, then the check-list mark.
    static constexpr int ColumnCount = static_cast<int>(StoreFields.size()) + 1;
    std::array<std::string, ColumnCount> FieldNames;
    std::string Text;                // every cell's UTF-8, row by row
    std::vector<std::size_t> Starts; // where each cell starts, then the end of the last
    // Each row's state in the stores' history; empty when the file keeps no history.
    std::vector<std::optional<StoreState>> States;

    std::size_t RowCount() const { return Starts.empty() ? 0 : (Starts.size() - 1) / ColumnCount; }
    std::string_view Cell(std::size_t row, int column) const
    {
        const std::size_t index = row * ColumnCount + static_cast<std::size_t>(column);
        return std::string_view(Text).substr(Starts[index], Starts[index + 1] - Starts[index]);
    }
    void Clear()
    {
        Text.clear();
        Starts.clear();
        States.clear();
    }
};

// One row of an export: the store's id (the STORES table's URL, when asked
// for), the name of its sub-category and its profile with the check-list flag.
struct ExportRow {
    const std::string& Key;
    const std::string& SubCategoryName;
    const StoreRecord& Page;
    const StoreChange* Change = nullptr; // when asked for: the store's history
};

// What an export takes of the stores' history.
struct ExportChanges {
    bool Columns = false;     // each row's state, changed fields and dates
    bool OnlyChanges = false; // only stores new, changed, gone or no longer listed
};

// The stores (STORES) of a database, on the connection it is given, which must
// outlive it. Each statement is prepared once per table object and reset after
// every use. A store's id (the URL column) is the reader's: it is written as given.
class StoreTable {
public:
    explicit StoreTable(const sqlite::Connection& db) : m_db(db), m_statements(db) {}

    bool Exists(std::int32_t subCategoryId, const std::string& storeUrl);
    void Insert(const StoreRecord& storePage, std::int32_t subCategoryId, std::string_view storeId);
    // The sub-category's stores and their history go: a store collected again later is new.
    void Delete(std::int32_t subCategoryId);
    // The sub-categories that hold stores, in catalogue order.
    std::vector<SubCategoryCount> CountBySubCategory();
    // The grid's rows of one sub-category, read whole; withStates: and each
    // row's state, when the file keeps the stores' history.
    StoreGridRows GridRows(std::int32_t subCategoryId, bool withStates = false);
    // Hands each store of the sub-categories to row, one sub-category after the
    // other, each in the order it was stored; keyed, with the store's id. The
    // rows are read in one transaction, so an export sees one check list.
    void ForEachExportRow(const std::vector<std::int32_t>& subCategoryIds, bool keyed,
                          const std::function<void(const ExportRow&)>& row);
    // The same with the stores' history as asked.
    void ForEachExportRow(const std::vector<std::int32_t>& subCategoryIds, bool keyed, const ExportChanges& changes,
                          const std::function<void(const ExportRow&)>& row);

private:
    const sqlite::Connection& m_db;
    StatementCache m_statements;
};

} // namespace kestrel

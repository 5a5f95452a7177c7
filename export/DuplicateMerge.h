#pragma once
#include "pages/Category.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace kestrel {

class Database;
struct ExportChanges;

// The separator of a merged store's categories: no name of the catalogue holds it
// (「、」 does: 「腕時計、アクセサリー」).
inline constexpr const char* MergedCategorySeparator = "／";

// Folds export rows into one row per store: the first row's fields, its
// category column the distinct categories in the order they came, joined by
// MergedCategorySeparator, and the check-list mark when any row had it.
class DuplicateMerger {
public:
    // key names the store (its id); fields are one export row. A row with an
    // empty key is never merged.
    void Add(const std::string& key, std::vector<std::string> fields);
    const std::vector<std::vector<std::string>>& Rows() const { return m_rows; }

private:
    std::vector<std::vector<std::string>> m_rows;
    // Per row its categories, apart: a name may hold the separator itself.
    std::vector<std::vector<std::string>> m_categories;
    std::map<std::string, std::size_t> m_rowOfKey;
};

// Hands the export rows of the sub-categories to row, in the export's order;
// with mergeDuplicates one row per store, in the order of its first row.
void ForEachExportRow(Database& database, const std::vector<std::int32_t>& subCategoryIds, bool mergeDuplicates,
                      const std::function<void(const std::vector<std::string>&)>& row);
// The same with the stores' history as asked: with its columns, each row ends
// in ChangeColumnTitles' four cells.
void ForEachExportRow(Database& database, const std::vector<std::int32_t>& subCategoryIds, bool mergeDuplicates,
                      const ExportChanges& changes, const std::function<void(const std::vector<std::string>&)>& row);

} // namespace kestrel

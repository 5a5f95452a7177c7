/*
 * Builds the export's rows from the store query and, when asked, folds those of one store
 * together. Unmerged rows go to the callback as the query yields them. Merged rows are held in
 * memory until the query ends, because a later row may still add a category or the mark to an
 * earlier one.
 */
#include "export/DuplicateMerge.h"

#include "export/ChangeColumns.h"
#include "export/CsvExporter.h"
#include "pages/StorePage.h"
#include "store/Database.h"
#include "store/StoreTable.h"

#include <algorithm>

namespace kestrel {
namespace {

constexpr std::size_t CategoryColumn = StoreFields.size();
constexpr std::size_t CheckListColumn = StoreFields.size() + 1;

} // namespace

void DuplicateMerger::Add(const std::string& key, std::vector<std::string> fields)
{
    // A row too short to reach the check-list column cannot be folded, so it is kept apart like
    // one without a key.
    const bool whole = fields.size() > CheckListColumn;
    std::vector<std::string> categories;
    if (whole && !fields[CategoryColumn].empty())
        categories.push_back(fields[CategoryColumn]);
    if (key.empty() || !whole) {
        m_rows.push_back(std::move(fields));
        m_categories.push_back(std::move(categories));
        return;
    }
    // An index stays right while m_rows grows; for a new key it is the place the row is about to
    // take.
    const auto [found, added] = m_rowOfKey.try_emplace(key, m_rows.size());
    if (added) {
        m_rows.push_back(std::move(fields));
        m_categories.push_back(std::move(categories));
        return;
    }
    std::vector<std::string>& first = m_rows[found->second];
    std::vector<std::string>& known = m_categories[found->second];
    // Two sub-categories may share a name ("その他"): it is told once.
    if (!categories.empty() && std::find(known.begin(), known.end(), categories.front()) == known.end()) {
        known.push_back(categories.front());
        // Rows with the categories A, B, A give A／B; an empty first category gets no separator
        // before the next.
        if (!first[CategoryColumn].empty())
            first[CategoryColumn] += MergedCategorySeparator;
        first[CategoryColumn] += categories.front();
    }
    // Apart from the category and the mark, a later row's cells are dropped.
    if (first[CheckListColumn].empty())
        first[CheckListColumn] = fields[CheckListColumn];
}

void ForEachExportRow(Database& database, const std::vector<std::int32_t>& subCategoryIds, bool mergeDuplicates,
                      const std::function<void(const std::vector<std::string>&)>& row)
{
    ForEachExportRow(database, subCategoryIds, mergeDuplicates, ExportChanges{}, row);
}

void ForEachExportRow(Database& database, const std::vector<std::int32_t>& subCategoryIds, bool mergeDuplicates,
                      const ExportChanges& changes, const std::function<void(const std::vector<std::string>&)>& row)
{
    DuplicateMerger merger;
    StoreTable(database.Connection())
        .ForEachExportRow(subCategoryIds, mergeDuplicates, changes, [&](const ExportRow& store) {
            std::vector<std::string> fields = StorePageToStrings(store.Page);
            // Shifts the mark to CheckListColumn; change cells go behind it, so the merger's two
            // fixed positions hold.
            fields.insert(fields.begin() + StoreFields.size(), store.SubCategoryName);
            if (store.Change)
                AppendChangeCells(*store.Change, fields);
            if (!mergeDuplicates) {
                row(fields);
                return;
            }
            // A URL the store id pattern does not match keeps no id: the URL itself names the store.
            const std::string& byUrl = fields.front();
            // The prefixes keep an id and a URL of the same text apart. The key is built before
            // the move below, as byUrl refers into fields.
            const std::string key = !store.Key.empty() ? "id:" + store.Key
                                    : !byUrl.empty()   ? "url:" + byUrl
                                                       : std::string();
            merger.Add(key, std::move(fields));
        });
    for (const std::vector<std::string>& fields : merger.Rows())
        row(fields);
}

} // namespace kestrel

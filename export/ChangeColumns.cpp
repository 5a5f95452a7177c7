/*
 * Turns a store's recorded change into the four history cells of an export row. The stored names
 * of state and fields are translated to titles, while the two dates pass through unchanged.
 */
#include "export/ChangeColumns.h"

#include "pages/StorePage.h"
#include "store/StoreHistory.h"

#include <algorithm>
#include <string_view>

namespace kestrel {
namespace {

std::string fieldTitles(const std::string& names)
{
    std::string titles;
    std::size_t start = 0;
    while (start < names.size()) {
        // The last name has no comma after it: find gives npos, which min cuts to the length. For
        // "StoreName,Address" the names span 0 to 9 and 10 to 17.
        const std::size_t end = std::min(names.find(',', start), names.size());
        const std::string_view name = std::string_view(names).substr(start, end - start);
        // A name that is not in the table adds nothing, not even a separator.
        for (const StoreField& field : StoreFields)
            if (name == field.Name)
                titles += (titles.empty() ? "" : "、") + std::string(field.Title);
        start = end + 1;
    }
    return titles;
}

} // namespace

void AppendChangeCells(const StoreChange& change, std::vector<std::string>& cells)
{
    const auto state = StoreStateOfName(change.State);
    // An unknown state still adds an empty cell, so the cells after it stay under their titles in
    // ChangeColumnTitles.
    cells.emplace_back(state ? StoreStateTitle(*state) : "");
    cells.push_back(fieldTitles(change.ChangedFields));
    cells.push_back(change.FirstSeen);
    cells.push_back(change.LastSeen);
}

} // namespace kestrel

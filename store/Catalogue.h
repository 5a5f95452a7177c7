#pragma once
#include "collect/Category.h"

#include <string>

namespace kestrel {

class TQuery;

// Every catalogue row, in the order the engine returns them.
void LoadCategories(TQuery& query, TCategoryDynArray& categories);
// Fills the record from the row of that sub-category; leaves it untouched when there is none.
void FindCategory(TQuery& query, std::int32_t subCategoryId, TCategory& category);
// The status lookup: both names of a sub-category, or both empty when there is no such row.
void FindCategoryNames(TQuery& query, std::int32_t subCategoryId, std::string& categoryName,
                       std::string& subCategoryName);
// Fills the record from the query's current CATEGORIES row.
void ReadCategory(const TQuery& dataSet, TCategory& category);

} // namespace kestrel

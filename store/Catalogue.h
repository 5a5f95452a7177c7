#pragma once
#include "store/Category.h"

namespace kestrel {

class TQuery;

// Every catalogue row, in the order the engine returns them.
void LoadCategories(TQuery& query, TCategoryDynArray& categories);
// Fills the record from the row of that sub-category; leaves it untouched when there is none.
void FindCategory(TQuery& query, std::int32_t subCategoryId, TCategory& category);
// Fills the record from the query's current CATEGORIES row.
void ReadCategory(const TQuery& dataSet, TCategory& category);

} // namespace kestrel

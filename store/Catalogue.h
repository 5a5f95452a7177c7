#pragma once
#include "pages/Category.h"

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
// The pseudo sub-category of a store list file: a catalogue row named after the
// file (category and sub-category), under an id below zero that the name
// gives, the same in every run, so a kept database resumes it. Returns the id.
std::int32_t AddStoreListCategory(TQuery& query, const std::string& fileName);
// Fills the record from the query's current CATEGORIES row.
void ReadCategory(const TQuery& dataSet, TCategory& category);

} // namespace kestrel

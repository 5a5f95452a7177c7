#pragma once
#include "pages/Category.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrel {

class TQuery;
struct TStorePage;
class TCompiledRules;

void DeleteStores(TQuery& query, std::int32_t subCategoryId);
bool StoreExists(TQuery& query, std::int32_t subCategoryId, const std::string& storeUrl);
void InsertStore(TQuery& query, const TStorePage& storePage, std::int32_t subCategoryId);
// The same with the store id (URL) read by the rules' id pattern instead of the built-in one.
void InsertStore(TQuery& query, const TStorePage& storePage, std::int32_t subCategoryId, const TCompiledRules& rules);
// Fills the seventeen texts and the flag from the current row of a store statement.
void ReadStorePage(const TQuery& dataSet, TStorePage& storePage);

void GetCheckListUrls(TQuery& query, TStringDynArray& urls);
void AddCheckListUrls(TQuery& query, const std::vector<std::string>& lines);
void ReplaceCheckListUrls(TQuery& query, const std::vector<std::string>& lines);
// The check list becomes the distinct values of the lines that next hands out one by
// one (false at the end), a line repeating a stored value being skipped: the list that
// CheckListEntries and ReplaceCheckListUrls make, without holding the lines. Fastest
// with the lines in ascending order. One transaction, so a failure leaves the list as
// it was.
void ReplaceCheckListDistinct(TQuery& query, const std::function<bool(std::string_view&)>& next);

} // namespace kestrel

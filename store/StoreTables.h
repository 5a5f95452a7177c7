#pragma once
#include "collect/Category.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kestrel {

class TQuery;
struct TStorePage;

void DeleteStores(TQuery& query, std::int32_t subCategoryId);
bool StoreExists(TQuery& query, std::int32_t subCategoryId, const std::string& storeUrl);
void InsertStore(TQuery& query, const TStorePage& storePage, std::int32_t subCategoryId);
// Fills the seventeen texts and the flag from the current row of a store statement.
void ReadStorePage(const TQuery& dataSet, TStorePage& storePage);

void GetCheckListUrls(TQuery& query, TStringDynArray& urls);
void AddCheckListUrls(TQuery& query, const std::vector<std::string>& lines);
void ReplaceCheckListUrls(TQuery& query, const std::vector<std::string>& lines);

} // namespace kestrel

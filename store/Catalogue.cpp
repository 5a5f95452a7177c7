/*
 * Reads and writes CATEGORIES rows through a query the caller lends. Each lookup sets its SQL,
 * opens, reads while Eof is false and closes again, so one query object can serve them in turn. A
 * missing row is no error here: the caller tells it from an untouched record or from empty names.
 */
#include "store/Catalogue.h"

#include "store/Query.h"

#include <cstdint>

namespace kestrel {

// Fields are fetched by name, so the order of the columns is free, but the select must contain all
// four.
void ReadCategory(const TQuery& dataSet, TCategory& category)
{
    category = TCategory::Create(dataSet.FieldInt("CATEGORY_ID"), dataSet.FieldText("CATEGORY_NAME"),
                                 dataSet.FieldInt("SUB_CATEGORY_ID"), dataSet.FieldText("SUB_CATEGORY_NAME"));
}

std::int32_t AddStoreListCategory(TQuery& query, const std::string& fileName)
{
    // FNV-1a: stable across runs and builds, unlike std::hash.
    std::uint32_t hash = 2166136261u;
    // The cast keeps bytes above 127 from being sign-extended where char is signed, which would
    // change the id between platforms.
    for (const char c : fileName)
        hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
    // The remainder lies in 0 to 0x3FFFFFFF, so ids run from -1 down to -0x40000000 and fit the
    // type: a hash of 0x40000005 leaves 5 and gives -6.
    const std::int32_t id = -1 - static_cast<std::int32_t>(hash % 0x40000000u);
    query.SetSQL("insert or replace into CATEGORIES(CATEGORY_ID, CATEGORY_NAME, SUB_CATEGORY_ID, SUB_CATEGORY_NAME) "
                 "values(:CATEGORY_ID, :CATEGORY_NAME, :SUB_CATEGORY_ID, :SUB_CATEGORY_NAME)");
    query.BindInt("CATEGORY_ID", id);
    query.BindText("CATEGORY_NAME", fileName);
    query.BindInt("SUB_CATEGORY_ID", id);
    query.BindText("SUB_CATEGORY_NAME", fileName);
    query.ExecSQL();
    query.Close();
    return id;
}

void LoadCategories(TQuery& query, TCategoryDynArray& categories)
{
    categories.clear();
    query.SetSQL("select CATEGORY_ID, CATEGORY_NAME, SUB_CATEGORY_ID, SUB_CATEGORY_NAME from CATEGORIES");
    query.Open();
    while (!query.Eof()) {
        ReadCategory(query, categories.emplace_back());
        query.Next();
    }
    query.Close();
}

void FindCategory(TQuery& query, std::int32_t subCategoryId, TCategory& category)
{
    query.SetSQL("select CATEGORY_ID, CATEGORY_NAME, SUB_CATEGORY_ID, SUB_CATEGORY_NAME from CATEGORIES "
                 "where SUB_CATEGORY_ID=:SUB_CATEGORY_ID");
    query.BindInt("SUB_CATEGORY_ID", subCategoryId);
    query.Open();
    if (!query.Eof())
        ReadCategory(query, category);
    query.Close();
}

void FindCategoryNames(TQuery& query, std::int32_t subCategoryId, std::string& categoryName,
                       std::string& subCategoryName)
{
    query.SetSQL("select CATEGORY_NAME, SUB_CATEGORY_NAME from CATEGORIES where SUB_CATEGORY_ID=:SUB_CATEGORY_ID");
    query.BindInt("SUB_CATEGORY_ID", subCategoryId);
    query.Open();
    // No row reads as empty names, as a closed data set's fields would.
    categoryName.clear();
    subCategoryName.clear();
    if (!query.Eof()) {
        subCategoryName = query.FieldText("SUB_CATEGORY_NAME");
        categoryName = query.FieldText("CATEGORY_NAME");
    }
    query.Close();
}

} // namespace kestrel

/*
 * Serves the CATEGORIES rows through statements taken from m_statements. Load and Of share one
 * select text and one row reader, and Find is Of with the result moved into the caller's record
 * when there is one.
 */
#include "store/CategoryTable.h"

#include <cstdint>

namespace kestrel {
namespace {

// readCategory takes these columns by position, 0 to 3, so a change of their order must be made in
// both places.
const char* const CategoryColumns =
    "select CATEGORY_ID, CATEGORY_NAME, SUB_CATEGORY_ID, SUB_CATEGORY_NAME from CATEGORIES";

Category readCategory(const sqlite::Statement& row)
{
    return Category::Create(row.ColumnInt(0), row.ColumnText(1), row.ColumnInt(2), row.ColumnText(3));
}

} // namespace

// Uses the same hash and range as AddStoreListCategory, so a file name gets one id from either;
// changing one alone would make them differ.
std::int32_t CategoryTable::AddStoreList(const std::string& fileName)
{
    // FNV-1a: stable across runs and builds, unlike std::hash.
    std::uint32_t hash = 2166136261u;
    for (const char c : fileName)
        hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
    const std::int32_t id = -1 - static_cast<std::int32_t>(hash % 0x40000000u);
    const auto insert = m_statements.Use(
        "insert or replace into CATEGORIES(CATEGORY_ID, CATEGORY_NAME, SUB_CATEGORY_ID, "
        "SUB_CATEGORY_NAME) values(:CATEGORY_ID, :CATEGORY_NAME, :SUB_CATEGORY_ID, :SUB_CATEGORY_NAME)");
    insert->BindInt("CATEGORY_ID", id);
    insert->BindText("CATEGORY_NAME", fileName);
    insert->BindInt("SUB_CATEGORY_ID", id);
    insert->BindText("SUB_CATEGORY_NAME", fileName);
    insert->Step();
    return id;
}

void CategoryTable::Load(std::vector<Category>& categories)
{
    categories.clear();
    const auto select = m_statements.Use(CategoryColumns);
    while (select->Step())
        categories.push_back(readCategory(*select));
}

void CategoryTable::Find(std::int32_t subCategoryId, Category& category)
{
    if (std::optional<Category> found = Of(subCategoryId))
        category = std::move(*found);
}

std::optional<Category> CategoryTable::Of(std::int32_t subCategoryId)
{
    const auto select = m_statements.Use(std::string(CategoryColumns) + " where SUB_CATEGORY_ID=:SUB_CATEGORY_ID");
    select->BindInt("SUB_CATEGORY_ID", subCategoryId);
    if (!select->Step())
        return std::nullopt;
    // Read while the statement still stands on its row.
    return readCategory(*select);
}

} // namespace kestrel

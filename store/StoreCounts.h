#pragma once
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

namespace kestrel {

// How many stores one sub-category holds, with its catalogue names.
struct SubCategoryCount {
    std::int32_t SubCategoryId = 0;
    std::string CategoryName;
    std::string SubCategoryName;
    std::int64_t StoreCount = 0;
};

// The counts, one row per sub-category: SUB_CATEGORY_ID, CATEGORY_NAME,
// SUB_CATEGORY_NAME, STORE_COUNT.
const char* SubCategoryCountStatement();

// What a leftover database holds, for the user to decide on it.
struct LeftoverContents {
    std::time_t LastWritten = 0;
    std::vector<SubCategoryCount> SubCategories;
};

// Reads the file through a read-only connection; nothing beside it is made or changed.
// Throws with the engine's message when it cannot be read.
LeftoverContents ReadLeftoverContents(const std::filesystem::path& file);

} // namespace kestrel

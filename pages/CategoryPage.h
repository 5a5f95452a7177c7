#pragma once
#include "pages/Category.h"

#include <string>
#include <string_view>

namespace kestrel {

class CompiledRules;

// What one listing page yields.
struct CategoryPage {
    std::vector<std::string> StoreUrls;
    std::string NextPageUrl;
    std::vector<std::string> SubCategoryUrls;
    std::vector<std::string> CategoryNames;

    // Fills all four fields from the raw bytes of a listing page (UTF-8).
    // Throws Error (Decoding) when the page cannot be decoded; then nothing changes.
    // The built-in rules, or the rules given.
    void ReadPage(std::string_view bytes);
    void ReadPage(std::string_view bytes, const CompiledRules& rules);

    static std::vector<std::string> ParseSubCategoryUrls(std::string_view html);
    static std::vector<std::string> ParseSubCategoryUrls(std::string_view html, const CompiledRules& rules);
    static std::vector<std::string> ParseCategoryName(std::string_view html);
    static std::vector<std::string> ParseCategoryName(std::string_view html, const CompiledRules& rules);

    std::string GetCategoryName(std::string_view sep) const;
};

// No store link, no next page and no narrower listing: a listing page that
// yielded nothing the run can follow.
bool YieldedNothing(const CategoryPage& page);

// The part of a listing page that is read: everything before the end marker,
// unless the marker is missing or opens the page.
std::string_view ListingReadPart(std::string_view text, std::string_view endMarker);

// The text between the first start marker and the first end marker after it; "" when either is missing.
std::string ExtractSection(std::string_view text, std::string_view startMarker, std::string_view endMarker);

} // namespace kestrel

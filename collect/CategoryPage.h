#pragma once
#include "collect/Category.h"

#include <string>
#include <string_view>

namespace kestrel {

// What one listing page yields.
struct TCategoryPage {
    TStringDynArray StoreUrls;
    std::string NextPageUrl;
    TStringDynArray SubCategoryUrls;
    TStringDynArray CategoryNames;

    // Fills all four fields from the raw bytes of a listing page (UTF-8).
    // Throws EConvertError when the page cannot be decoded; then nothing changes.
    void ParsePage(std::string_view ms);

    static TStringDynArray ParseSubCategoryUrls(std::string_view html);
    static TStringDynArray ParseCategoryName(std::string_view html);

    std::string GetCategoryName(std::string_view sep) const;
};

// The text between the first start marker and the first end marker after it; "" when either is missing.
std::string ExtractSection(std::string_view text, std::string_view startMarker, std::string_view endMarker);

} // namespace kestrel

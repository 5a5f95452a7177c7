#pragma once
#include "pages/Category.h"

#include <string>
#include <string_view>

namespace kestrel {

class TCompiledRules;

// What one listing page yields.
struct TCategoryPage {
    TStringDynArray StoreUrls;
    std::string NextPageUrl;
    TStringDynArray SubCategoryUrls;
    TStringDynArray CategoryNames;

    // Fills all four fields from the raw bytes of a listing page (UTF-8).
    // Throws TError (Decoding) when the page cannot be decoded; then nothing changes.
    // The built-in rules, or the rules given.
    void ParsePage(std::string_view ms);
    void ParsePage(std::string_view ms, const TCompiledRules& rules);

    static TStringDynArray ParseSubCategoryUrls(std::string_view html);
    static TStringDynArray ParseSubCategoryUrls(std::string_view html, const TCompiledRules& rules);
    static TStringDynArray ParseCategoryName(std::string_view html);
    static TStringDynArray ParseCategoryName(std::string_view html, const TCompiledRules& rules);

    std::string GetCategoryName(std::string_view sep) const;
};

// No store link, no next page and no narrower listing: a listing page that
// yielded nothing the run can follow.
bool YieldedNothing(const TCategoryPage& page);

// The part of a listing page that is read: everything before the end marker,
// unless the marker is missing or opens the page.
std::string_view ListingReadPart(std::string_view text, std::string_view endMarker);

// The text between the first start marker and the first end marker after it; "" when either is missing.
std::string ExtractSection(std::string_view text, std::string_view startMarker, std::string_view endMarker);

} // namespace kestrel

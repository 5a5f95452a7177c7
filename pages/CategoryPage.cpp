/*
 * Turns the bytes of a listing page into links and names. ReadPage decodes the bytes, cuts the
 * text at the end marker and runs four patterns from the rules over it: store links and the next
 * page are sought in all that remains, narrower listings and category names only inside their
 * marked sections. The overloads without rules pass on the default ones.
 */
#include "pages/CategoryPage.h"

#include "pages/CompiledRules.h"
#include "text/Decode.h"

#include <utility>

namespace kestrel {

void CategoryPage::ReadPage(std::string_view bytes)
{
    ReadPage(bytes, DefaultRules());
}

void CategoryPage::ReadPage(std::string_view bytes, const CompiledRules& rules)
{
    const std::string decoded = DecodeHtml(bytes, rules.Rules().Listing.CodePage);
    // This is a view into decoded, which must outlive the parsing below.
    const std::string_view text = ListingReadPart(decoded, rules.Rules().Listing.ReadEndMarker);

    // Everything is gathered in locals and moved at the end, so an exception while parsing leaves
    // the old fields whole.
    std::vector<std::string> subCategoryUrls = ParseSubCategoryUrls(text, rules);
    std::vector<std::string> categoryNames = ParseCategoryName(text, rules);
    std::string nextPageUrl = rules.NextPagePattern().FirstGroup(text);
    std::vector<std::string> storeUrls = rules.StoreLinkPattern().AllGroups(text);

    SubCategoryUrls = std::move(subCategoryUrls);
    CategoryNames = std::move(categoryNames);
    NextPageUrl = std::move(nextPageUrl);
    StoreUrls = std::move(storeUrls);
}

std::vector<std::string> CategoryPage::ParseSubCategoryUrls(std::string_view html)
{
    return ParseSubCategoryUrls(html, DefaultRules());
}

std::vector<std::string> CategoryPage::ParseSubCategoryUrls(std::string_view html, const CompiledRules& rules)
{
    const ListingRules& listing = rules.Rules().Listing;
    // A missing marker gives an empty section, so links elsewhere on the page are not taken
    // instead.
    return rules.SubCategoryLinkPattern().AllGroups(
        ExtractSection(html, listing.NarrowingSectionMarker, listing.SectionEndMarker));
}

std::vector<std::string> CategoryPage::ParseCategoryName(std::string_view html)
{
    return ParseCategoryName(html, DefaultRules());
}

std::vector<std::string> CategoryPage::ParseCategoryName(std::string_view html, const CompiledRules& rules)
{
    const ListingRules& listing = rules.Rules().Listing;
    return rules.CategoryNamePattern().AllGroups(
        ExtractSection(html, listing.CategorySectionMarker, listing.SectionEndMarker));
}

bool YieldedNothing(const CategoryPage& page)
{
    // CategoryNames is left out, as a name alone gives no address to go to.
    return page.StoreUrls.empty() && page.NextPageUrl.empty() && page.SubCategoryUrls.empty();
}

std::string_view ListingReadPart(std::string_view text, std::string_view endMarker)
{
    const std::size_t marker = text.find(endMarker);
    // At position 0 the cut would leave nothing to read, so the whole text is kept.
    if (marker != std::string_view::npos && marker > 0)
        return text.substr(0, marker);
    return text;
}

std::string CategoryPage::GetCategoryName(std::string_view sep) const
{
    std::string joined;
    for (const std::string& name : CategoryNames) {
        // Tests the joined text, not the position, so empty names at the front add no separator.
        // "A" and "B" with "/" give "A/B".
        if (!joined.empty())
            joined += sep;
        joined += name;
    }
    return joined;
}

std::string ExtractSection(std::string_view text, std::string_view startMarker, std::string_view endMarker)
{
    const std::size_t start = text.find(startMarker);
    if (start == std::string_view::npos)
        return {};
    // The end is sought only behind the start marker: with "<" and ">", the text "x>y<z>w" gives
    // "z".
    const std::string_view rest = text.substr(start + startMarker.size());
    const std::size_t end = rest.find(endMarker);
    if (end == std::string_view::npos)
        return {};
    return std::string(rest.substr(0, end));
}

} // namespace kestrel

/*
 * Takes store links, the next-page link, sub-category links and category names out of a listing
 * page's HTML by fixed markers and patterns. ParsePage decodes the bytes, cuts the text at the end
 * marker and runs the readers on the rest. Sub-category links and names are sought inside their
 * own sections, cut out by ExtractSection; the other links are sought in the whole part read.
 */
#include "collect/CategoryPage.h"

#include "collect/Decode.h"
#include "collect/Hosts.h"
#include "collect/Pattern.h"

#include <utility>

namespace kestrel {
namespace {

constexpr std::string_view ReadEndMarker = "<!-- /gd2ColumnB2 -->";
constexpr std::string_view NarrowingSectionMarker = "<dt><span>カテゴリで絞る</span></dt>";
constexpr std::string_view CategorySectionMarker = "<dt>カテゴリ</dt>";
constexpr std::string_view SectionEndMarker = "</ul>";

const TPattern& nextPagePattern()
{
    // Built on the first call and then reused, as in the three functions below.
    static const TPattern pattern(
        R"re(<li class="elNext"><a href="([^"]+)" rel="next"><span>次へ</span></a></li>)re");
    return pattern;
}

const TPattern& storeLinkPattern()
{
    // The quote right after the second slash keeps deeper links out: HOST/abc/ matches,
    // HOST/abc/info.html does not. The captured URL ends in a slash, and CollectStores relies on
    // that when it appends a file name.
    static const TPattern pattern(R"re(<a href="(http://)re" + TPattern::Escape(StoreHost()) + R"re(/[^/]+/)")re");
    return pattern;
}

const TPattern& subCategoryLinkPattern()
{
    // No closing quote is asked for, so whatever follows stores/ in the link is left out of the
    // captured URL.
    static const TPattern pattern(R"re(<a href="(http://)re" + TPattern::Escape(MallHost()) +
                                  R"re(/category/\d+/\d+/\d+/stores/))re");
    return pattern;
}

const TPattern& categoryNamePattern()
{
    static const TPattern pattern("<li>([^<]+)</li>");
    return pattern;
}

// The part of a listing page that is read: everything before the end marker,
// unless the marker is missing or opens the page.
std::string_view readPart(std::string_view text)
{
    const std::size_t marker = text.find(ReadEndMarker);
    if (marker != std::string_view::npos && marker > 0)
        return text.substr(0, marker);
    return text;
}

} // namespace

void TCategoryPage::ParsePage(std::string_view ms)
{
    // Must outlive text, which is a view into it.
    const std::string decoded = DecodeHtml(ms, CodePageUtf8);
    const std::string_view text = readPart(decoded);

    TStringDynArray subCategoryUrls = ParseSubCategoryUrls(text);
    TStringDynArray categoryNames = ParseCategoryName(text);
    std::string nextPageUrl = nextPagePattern().FirstGroup(text);
    TStringDynArray storeUrls = storeLinkPattern().AllGroups(text);

    // Assigned after all the parsing, so an exception above leaves the old fields as they were.
    SubCategoryUrls = std::move(subCategoryUrls);
    CategoryNames = std::move(categoryNames);
    NextPageUrl = std::move(nextPageUrl);
    StoreUrls = std::move(storeUrls);
}

TStringDynArray TCategoryPage::ParseSubCategoryUrls(std::string_view html)
{
    return subCategoryLinkPattern().AllGroups(ExtractSection(html, NarrowingSectionMarker, SectionEndMarker));
}

TStringDynArray TCategoryPage::ParseCategoryName(std::string_view html)
{
    return categoryNamePattern().AllGroups(ExtractSection(html, CategorySectionMarker, SectionEndMarker));
}

std::string TCategoryPage::GetCategoryName(std::string_view sep) const
{
    std::string joined;
    for (const std::string& name : CategoryNames) {
        // The separator goes before each name but the first: A and B with " > " give "A > B".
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
    // The search for the end starts behind the start marker, so an earlier end marker does not
    // count: in "</ul>S12</ul>" with start "S" the result is "12".
    const std::string_view rest = text.substr(start + startMarker.size());
    const std::size_t end = rest.find(endMarker);
    if (end == std::string_view::npos)
        return {};
    return std::string(rest.substr(0, end));
}

} // namespace kestrel

#pragma once
#include "text/Error.h"
#include <array>
#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kestrel {

// How one store field is read: group 1 of the Match-th match of Pattern, or
// the scalar at Pointer (RFC 6901) in the JSON document held by the
// <script id="ScriptId"> element; or from Parts: the texts they give joined
// with Separator (empty ones left out), or the first text one of them gives.
struct FieldRule {
    enum class Kind { Pattern, JsonPointer, Join, First };
    Kind Source = Kind::Pattern;
    std::string Pattern;
    int Match = 1;
    std::string ScriptId;
    std::string Pointer;
    std::vector<FieldRule> Parts{};
    std::string Separator{};

    bool operator==(const FieldRule&) const = default;
};

// A profile page of a store that is no longer in the mall: the rule gives Value
// (when HasPageRule), or the page answers Status.
struct GoneRule {
    FieldRule Rule;
    std::string Value;
    bool HasPageRule = true;
    std::optional<int> Status;

    bool operator==(const GoneRule&) const = default;
};

// Store lists from the mall's item search service instead of listing pages.
// In Url "{scheme}", "{search_host}", "{app_id}", "{sub_category_id}",
// "{start}", "{results}", "{price_from}" and "{price_to}" are filled in.
struct ItemSearchRules {
    std::string Host;
    std::string Url;
    std::optional<double> Delay; // the service's own pace unless --search-delay gives one

    bool operator==(const ItemSearchRules&) const = default;
};

struct ListingRules {
    // "{scheme}", "{mall_host}", "{category_id}" and "{sub_category_id}" are filled in.
    std::string Url;
    int CodePage = 0;
    std::string ReadEndMarker;
    std::string NarrowingSectionMarker;
    std::string CategorySectionMarker;
    std::string SectionEndMarker;
    std::string NextPagePattern;
    std::string StoreLinkPattern;
    std::string SubCategoryLinkPattern;
    std::string CategoryNamePattern;

    bool operator==(const ListingRules&) const = default;
};

// The sixteen texts a profile page gives, CompanyName..BusinessDay.
inline constexpr std::size_t StorePageFieldCount = 16;

// Read by the charset of the answer's Content-Type, then of the page's
// <meta>, else as UTF-8.
inline constexpr int CodePageAuto = -1;

// A store's profile page is its URL with this appended, unless a rules file says otherwise.
inline constexpr const char* DefaultProfilePage = "info.html";

struct StoreRules {
    int CodePage = 0;
    std::string IdPattern;
    // What follows a store's URL ("SCHEME://HOST/ID/") in the URL of its profile page.
    std::string ProfilePage = DefaultProfilePage;
    // In record order: StorePageFields[i].
    std::array<FieldRule, StorePageFieldCount> Fields;
    std::optional<GoneRule> Gone;

    bool operator==(const StoreRules&) const = default;
};

// Everything the readers take from the mall's markup, as a rules file holds
// it. In patterns "{mall_host}" and "{store_host}" stand for the hosts,
// matched literally.
struct ReadingRules {
    std::vector<std::string> Description; // lines for the reader of the file; never read by Kestrel
    std::string Scheme;
    std::string MallHost;
    std::string StoreHost;
    bool FollowRedirects = false;
    ListingRules Listing;
    StoreRules Store;
    std::optional<double> Delay;     // the run's pace in seconds unless --delay gives one
    std::optional<int> Retries;      // unless --retries gives them
    std::optional<double> RetryWait; // unless --retry-wait gives it
    std::optional<ItemSearchRules> ItemSearch;

    bool operator==(const ReadingRules&) const = default;
};

inline constexpr std::size_t MaxRulesFileSize = 1024 * 1024;

// The rules the program is built with, hosts as the build sets them.
ReadingRules BuiltInReadingRules();

// Reads and checks a rules document: UTF-8 JSON of at most 1 MiB, every key
// known and present, every pattern compiling with a group 1, every pointer
// and code page valid. Throws Error (Rules) naming the key.
ReadingRules ReadRulesJson(std::string_view bytes);
ReadingRules LoadRulesFile(const std::string& path);

// The rules as a JSON document (two-space indent, trailing newline) that
// ReadRulesJson reads back to the same rules.
std::string WriteRulesJson(const ReadingRules& rules);

// The pattern with "{mall_host}" and "{store_host}" replaced by the hosts,
// escaped so that each matches only itself.
std::string ExpandHostPlaceholders(std::string_view pattern, const std::string& mallHost, const std::string& storeHost);

// "UTF-8" / "EUC-JP" for the two code pages the decoder knows, "auto" for CodePageAuto.
std::string CodePageName(int codePage);

} // namespace kestrel

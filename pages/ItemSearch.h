#pragma once
#include "text/Error.h"
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kestrel {

// The service shows hits 1 to 999 of a query, at most 100 at a time: it refuses
// a request whose start + results passes 1000 (public crawlers of the mall meet
// that 400 at start=901&results=100).
inline constexpr long SearchPageSize = 100;
inline constexpr long MaxSearchHits = 999;
// The price range a sub-category is searched over, in yen.
inline constexpr long MaxSearchPrice = 100000000;

// One hit as the walk needs it: the item, its price and its seller.
struct SearchHit {
    std::string Code;          // the item's code; "" when the answer gave none
    std::optional<long> Price; // none when the answer gave no whole number of yen
    std::string SellerUrl;     // "" when missing or not a text
    std::string SellerId;
};

// One page of hits: the totals it reports and its hits in order.
struct SearchPage {
    long Available = 0; // totalResultsAvailable
    long Returned = 0;  // totalResultsReturned
    long First = 0;     // firstResultsPosition
    std::vector<SearchHit> Hits;
};

// Reads an answer asked with "start" = start, without building the whole
// document: only the totals and each hit's code, price and seller are kept.
// Throws Error (SearchAnswer) when it is not JSON, lacks hits, or its totals
// contradict its hits.
SearchPage ReadSearchPage(std::string_view body, long start);

// The URL with the value of every "appid" parameter written "***": what logs,
// the journal and messages show of a request to the service.
std::string MaskAppId(std::string_view url);

} // namespace kestrel

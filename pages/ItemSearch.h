#pragma once
#include "text/Error.h"
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kestrel {

// The service shows the first 1,000 hits of a query, 100 at a time.
inline constexpr long SearchPageSize = 100;
inline constexpr long MaxSearchHits = 1000;
// The price range a sub-category is searched over at first, in yen.
inline constexpr long MaxSearchPrice = 100000000;

// One page of hits: the totals it reports and each hit's seller.
struct TSearchPage {
    long Available = 0; // totalResultsAvailable
    long Returned = 0;  // totalResultsReturned
    long First = 0;     // firstResultsPosition
    std::vector<std::string> SellerUrls;
    std::vector<std::string> SellerIds;
};

// Reads an answer asked with "start" = start. Throws TError (SearchAnswer) when it
// is not JSON, lacks hits, or its totals contradict its hits.
TSearchPage ReadSearchPage(std::string_view body, long start);

// The URL with the value of every "appid" parameter written "***": what logs,
// the journal and messages show of a request to the service.
std::string MaskAppId(std::string_view url);

} // namespace kestrel

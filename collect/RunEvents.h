#pragma once
#include <cstdint>
#include <string>
#include <variant>

namespace kestrel {

// What a collection run reports, in the order it happens, on the worker's
// thread. They say what happened; the window and the command line each decide
// how to show it.

struct TRunStarted {
    int SubCategoryCount = 0;
};

// The sub-category's old stores are gone and its walk begins.
struct TSubCategoryStarted {
    int Position = 0; // 1-based, of Count
    int Count = 0;
    std::int32_t SubCategoryId = 0;
    std::string CategoryName;
    std::string SubCategoryName;
};

// One of the sub-category's listings (its own, then each narrower one) begins.
struct TListingStarted {
    int Listing = 0; // 1-based, of Listings
    int Listings = 0;
};

// A listing page was downloaded and read.
struct TListingPageRead {
    std::string Url;
    std::string CategoryPath; // the page's category names joined with " > "
    int PageInListing = 0;    // 1 for a listing's first page
};

struct TStoreStored {
    std::string StoreUrl;
};

// Already stored under the sub-category: nothing was downloaded.
struct TStoreSkipped {
    std::string StoreUrl;
};

// Where a failure happened decides what its log line names.
enum class TFailureLevel { Store, ListingPage, SubCategory };

struct TRunFailure {
    TFailureLevel Level = TFailureLevel::Store;
    std::string Message;
    std::string Url; // the store's listing URL or the listing page's URL; empty for a sub-category
};

struct TRunFinished {
    bool Stopped = false;
};

using TRunEvent = std::variant<TRunStarted, TSubCategoryStarted, TListingStarted, TListingPageRead,
                               TStoreStored, TStoreSkipped, TRunFailure, TRunFinished>;

class IRunEvents {
public:
    virtual ~IRunEvents() = default;
    virtual void RunEvent(const TRunEvent& event) = 0;
};

// "[Error]" + message: the line the log shows.
std::string ErrorLogLine(const std::string& message);
// A failure's log line: its message, and "(" + URL + ")" for a store or a listing page.
std::string ErrorLogLine(const TRunFailure& failure);

} // namespace kestrel

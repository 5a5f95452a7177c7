#pragma once
#include "pages/Category.h"
#include "run/RunEvents.h"

#include <string>

namespace kestrel {

// What a store source hands its stores to while it walks a sub-category: the
// run's one loop of taking a store, deciding whether to fetch it, fetching,
// reading and storing it.
class IStoreTaker {
public:
    virtual ~IStoreTaker() = default;
    // The run is stopping: a source returns at its next stop point.
    virtual bool Stopped() const = 0;
    // One store of the page under way.
    virtual void Take(const std::string& storeUrl) = 0;
    // The stores taken so far are kept for good: a source calls it where its pages end.
    virtual void EndPage() = 0;
    virtual void Tell(const RunEvent& event) = 0;
    // Journalled and told.
    virtual void Fail(const RunFailure& failure) = 0;
    // Some of the sub-category's stores were never seen: it is not finished.
    virtual void MarkIncomplete() = 0;
    // The request a source makes through the run's fetcher, for the retries it tells of.
    virtual void Requesting(const std::string& url) = 0;
};

// Where a sub-category's store URLs come from: listing pages, the item search
// service, a store list, the stores that failed last time. A source yields its
// stores page by page to the taker, which commits them at the page's end.
class IStoreSource {
public:
    virtual ~IStoreSource() = default;
    // The sub-category's row (its ids at least); a failure that is the store's
    // (Error of kind StoreKeeping) or one that ends the run is not caught.
    virtual void Walk(const Category& subCategory, IStoreTaker& taker) = 0;
};

// A listing or a profile page that yields nothing the rules look for.
inline constexpr const char* PagesChangedWarning = "ページの構成が変わった可能性があります。";

// A list's stores are committed so many at a time, as a listing page's are.
inline constexpr int StoresPerChunk = 100;

} // namespace kestrel

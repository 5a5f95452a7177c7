#pragma once
#include "collect/CategoryPage.h"
#include "collect/Category.h"
#include "collect/RunEvents.h"
#include "collect/StorePage.h"

#include <atomic>
#include <cstdint>
#include <string>

namespace kestrel {

class IRunStore;
class THttpClient;

// The walk of listings and stores for the ticked sub-categories. The stop flag
// is read only at the stop points; the store is asked one statement at a time.
class TCollectionRun {
public:
    TCollectionRun(IRunStore& store, THttpClient& http, IRunEvents& events, const std::atomic_bool& stop);

    // The worker's body. A failure in the status lookup, DeleteStores or
    // FindCategory is not caught: it ends the run and reaches the caller.
    void Execute(const TIntegerDynArray& subCategoryIds);

private:
    void CollectSubCategory(std::int32_t subCategoryId);
    void CollectCategory(const TCategory& category);
    bool FetchCategoryPage(const std::string& url, TCategoryPage& page, int pageInListing);
    void CollectListingPages(TCategoryPage page);
    void CollectSubCategoryListing(const std::string& url);
    void CollectStores(std::int32_t subCategoryId, const TStringDynArray& storeUrls);

    bool stopped() const { return m_stop.load(std::memory_order_relaxed); }
    void fail(TFailureLevel level, const std::exception& e, const std::string& url);

    IRunStore& m_store;
    THttpClient& m_http;
    IRunEvents& m_events;
    const std::atomic_bool& m_stop;
    TCategory m_category;   // the sub-category being collected
    TStorePage m_storePage; // reused from store to store
    int m_position = 0;
    int m_count = 0;
};

} // namespace kestrel

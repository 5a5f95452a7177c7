#pragma once
#include "collect/CategoryPage.h"
#include "collect/StorePage.h"
#include "store/Category.h"

#include <atomic>
#include <cstdint>
#include <string>

namespace kestrel {

class TDM;
class THttpClient;

// What a collection run shows, reported on the worker's thread in the order it
// happens. The window turns each call into a queued update of its widgets.
class IRunObserver {
public:
    virtual ~IRunObserver() = default;
    // ProgressBarCategory: position and maximum.
    virtual void CategoryProgress(int position, int maximum) = 0;
    // ProgressBarStore: position 0..StoreProgressMaximum.
    virtual void StoreProgress(int position) = 0;
    // Status panel 0..3 (the window's panels 1..4).
    virtual void StatusText(int panel, const std::string& text) = 0;
    // One log line; the text comes without the "[Error]" prefix (see ErrorLogLine).
    virtual void AddErrorLog(const std::string& message) = 0;
};

inline constexpr int StoreProgressMaximum = 1000;

// "[Error]" + message: the line the log shows.
std::string ErrorLogLine(const std::string& message);

// The walk of listings and stores for the ticked sub-categories. The stop flag
// is read only at the stop points; every database statement runs under the
// session's lock, one at a time.
class TCollectionRun {
public:
    TCollectionRun(TDM& dm, THttpClient& http, IRunObserver& observer, const std::atomic_bool& stop);

    // The worker's body. A failure in the status lookup, DeleteStores or
    // FindCategory is not caught: it ends the run and reaches the caller.
    void Execute(const TIntegerDynArray& subCategoryIds);

private:
    void CollectSubCategory(std::int32_t subCategoryId);
    void ShowCategoryStatus(std::int32_t subCategoryId);
    void CollectCategory(const TCategory& category);
    bool FetchCategoryPage(const std::string& url, TCategoryPage& page);
    void CollectListingPages(TCategoryPage page);
    void CollectSubCategoryListing(const std::string& url);
    void ShowCategoryPath(const TCategoryPage& page);
    void ShowListingCounter(int current, int count);
    void CollectStores(std::int32_t subCategoryId, const TStringDynArray& storeUrls);

    bool stopped() const { return m_stop.load(std::memory_order_relaxed); }
    void stepStoreProgress();

    TDM& m_dm;
    THttpClient& m_http;
    IRunObserver& m_observer;
    const std::atomic_bool& m_stop;
    TCategory m_category;       // the sub-category being collected
    TStorePage m_storePage;     // reused from store to store
    int m_categoryPosition = 0;
    int m_categoryMaximum = 0;
    int m_storePosition = 0;
};

} // namespace kestrel

#pragma once
#include "pages/Category.h"
#include "pages/CategoryPage.h"
#include "pages/StoreIdList.h"
#include "pages/StorePage.h"
#include "run/Fetcher.h"
#include "run/RunEvents.h"
#include "run/RunSettings.h"
#include "run/SearchPages.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace kestrel {

using SearchPagesSetup = SearchPages::Setup;
class IStoreSink;
class SearchBudget;
class CompiledRules;
class HttpClient;

// The walk of listings and stores for the ticked sub-categories. The stop flag
// is read at the stop points, and a stop also ends the request under way.
class CollectionRun {
public:
    CollectionRun(IStoreSink& store, IFetcher& fetcher, IRunEvents& events, const std::atomic_bool& stop,
                  RunSettings settings = {});
    // The item search service through a fetcher of its own: with a pace set, it is
    // asked side by side with the store pages.
    CollectionRun(IStoreSink& store, IFetcher& pages, IFetcher& search, IRunEvents& events,
                  const std::atomic_bool& stop, RunSettings settings = {});
    // Fetches through the client as it is set up; the item search service, when
    // the rules take store lists from it, through a client of its own with the
    // same settings and its own pace.
    CollectionRun(IStoreSink& store, HttpClient& http, IRunEvents& events, const std::atomic_bool& stop,
                  RunSettings settings = {});
    ~CollectionRun();
    CollectionRun(const CollectionRun&) = delete;
    CollectionRun& operator=(const CollectionRun&) = delete;

    // The worker's body. A failure in the catalogue lookup, RestartSubCategory,
    // or any failure of the store, is not caught: it ends the run and reaches
    // the caller.
    void Execute(const std::vector<std::int32_t>& subCategoryIds);

    // Store pages in a row without any field before the run warns.
    static constexpr int EmptyStorePagesBeforeWarning = 5;
    static const char* const PagesChangedWarning;
    static const char* const StoreGoneWarning;

private:
    CollectionRun(IStoreSink& store, std::unique_ptr<IFetcher> ownFetcher, IRunEvents& events,
                  const std::atomic_bool& stop, RunSettings settings);

    void CollectSubCategory(std::int32_t subCategoryId);
    void RetryFailedStores(std::int32_t subCategoryId);
    void CollectCategory(const Category& category);
    bool FetchCategoryPage(const std::string& url, CategoryPage& page, int pageInListing);
    void CollectListingPages(CategoryPage page);
    void CollectSubCategoryListing(const std::string& url);
    void CollectStores(std::int32_t subCategoryId, const std::vector<std::string>& storeUrls);
    void CollectStoreList(std::int32_t subCategoryId);
    void CollectFromItemSearch(std::int32_t subCategoryId);
    // The walk on a thread of its own, its items taken here as they come.
    void CollectFromSearchBeside(std::int32_t subCategoryId, SearchPagesSetup setup, SearchCursor from);
    void TakeSearchItem(std::int32_t subCategoryId, SearchItem& item);
    void CollectSellers(std::int32_t subCategoryId, const std::vector<SearchHit>& hits);
    // Every store source's one step per store: whether it is fetched (today's
    // rule: unless stored already; an update's: see IStoreSink::VisitStore),
    // and what the file keeps of it.
    void TakeStore(std::int32_t subCategoryId, const std::string& storeUrl);
    // Downloads, reads and stores one store; false when it failed (logged).
    bool CollectStore(std::int32_t subCategoryId, const std::string& storeUrl);

    bool stopped() const { return m_stop.load(std::memory_order_relaxed); }
    void setUpSearch();
    void reportSearchRequests();
    void fail(FailureLevel level, const std::exception& e, const std::string& url);
    void noteStorePage(const std::string& pageUrl);
    void warn(const std::string& url);

    IStoreSink& m_store;
    std::unique_ptr<IFetcher> m_ownFetcher; // the adapter of a client given
    IFetcher& m_fetcher;
    IRunEvents& m_events;
    const std::atomic_bool& m_stop;
    std::shared_ptr<const CompiledRules> m_rulesHeld;
    const CompiledRules& m_rules;
    RunMode m_mode;
    std::optional<StoreIdList> m_storeIds;
    std::string m_appId;
    bool m_update = false;
    int m_refreshAfterDays = 30;
    std::set<std::string> m_sellers; // per sub-category: each seller once
    std::string m_requestUrl;        // the request under way, for the retries it makes
    Category m_category;             // the sub-category being collected
    StoreRecord m_storePage;         // reused from store to store
    int m_position = 0;
    int m_count = 0;

    // Per sub-category: the listing pages fetched (a page never comes twice), and
    // what the warning about changed pages counts.
    std::set<std::string> m_fetchedListings;
    bool m_walkIncomplete = false; // a listing page failed: some stores were never seen
    int m_emptyStorePagesInRow = 0;
    int m_storePagesRead = 0;
    bool m_storeWarningGiven = false;
    std::string m_lastEmptyStorePage;

    // The item search service's: the pages' fetcher unless it has one of its own.
    std::unique_ptr<HttpClient> m_searchClient;
    std::unique_ptr<IFetcher> m_ownSearchFetcher;
    IFetcher* m_searchFetcher;
    bool m_searchBeside = false;          // asked on a thread of its own, beside the store pages
    std::atomic_bool m_searchStop{false}; // ends the search thread's request under way
    std::atomic_bool m_searchAccepted{false};
    std::unique_ptr<SearchBudget> m_budget;
    bool m_budgetPerRequest = false; // counted by the walk, the fetcher cannot
    long m_searchBudgetLimit;
    std::filesystem::path m_searchLedger;
};

} // namespace kestrel

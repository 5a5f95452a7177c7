#pragma once
#include "pages/Category.h"
#include "run/Fetcher.h"
#include "run/RunEvents.h"
#include "run/RunSettings.h"
#include "run/StoreCollector.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace kestrel {

class IStoreSink;
class IStoreSource;
class SearchService;
class CompiledRules;
class HttpClient;

// The walk of the ticked sub-categories: each one's stores from the source the
// settings choose (listings, the item search service, a store list, or the
// stores that failed last time), each store through the one step of
// StoreCollector. The stop flag is read at the stop points, and a stop also
// ends the request under way.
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

private:
    CollectionRun(IStoreSink& store, std::unique_ptr<IFetcher> ownFetcher, IRunEvents& events,
                  const std::atomic_bool& stop, RunSettings settings);

    void CollectSubCategory(std::int32_t subCategoryId);
    bool stopped() const { return m_stop.load(std::memory_order_relaxed); }
    void endRun();

    IStoreSink& m_store;
    std::unique_ptr<IFetcher> m_ownFetcher; // the adapter of a client given
    IFetcher& m_fetcher;
    IRunEvents& m_events;
    const std::atomic_bool& m_stop;
    std::shared_ptr<const CompiledRules> m_rules;
    RunMode m_mode;
    bool m_update = false;
    std::unique_ptr<SearchService> m_search; // with rules that take store lists from it
    std::unique_ptr<IStoreSource> m_source;
    StoreCollector m_collector;
    Category m_category; // the sub-category being collected
    int m_position = 0;
    int m_count = 0;
};

} // namespace kestrel

#include "run/CollectionRun.h"

#include "http/HttpClient.h"
#include "pages/CompiledRules.h"
#include "run/FailedStoresSource.h"
#include "run/HttpFetcher.h"
#include "run/ItemSearchSource.h"
#include "run/ListingSource.h"
#include "run/SearchService.h"
#include "run/StoreListSource.h"
#include "run/StoreSink.h"

#include <optional>
#include <utility>

namespace kestrel {

CollectionRun::CollectionRun(IStoreSink& store, IFetcher& fetcher, IRunEvents& events, const std::atomic_bool& stop,
                             RunSettings settings)
    : m_store(store), m_fetcher(fetcher), m_events(events), m_stop(stop), m_rules(RulesOrBuiltIn(settings.Rules)),
      m_mode(settings.Mode), m_update(settings.Update),
      m_collector({store, fetcher, events, stop, *m_rules, settings.Mode == RunMode::RetryFailed, settings.Update,
                   settings.RefreshAfterDays})
{
    const bool itemSearch = m_rules->Rules().ItemSearch && !settings.StoreIds;
    if (itemSearch)
        m_search = std::make_unique<SearchService>(fetcher, std::move(settings.AppId), settings.SearchRequestsPerDay,
                                                   std::move(settings.SearchLedger));
    if (m_mode == RunMode::RetryFailed)
        m_source = std::make_unique<FailedStoresSource>(store);
    else if (settings.StoreIds)
        m_source = std::make_unique<StoreListSource>(std::move(*settings.StoreIds), *m_rules);
    else if (itemSearch)
        m_source = std::make_unique<ItemSearchSource>(*m_search, store, *m_rules, m_mode == RunMode::Resume);
    else
        m_source = std::make_unique<ListingSource>(fetcher, *m_rules);
}

CollectionRun::CollectionRun(IStoreSink& store, IFetcher& pages, IFetcher& search, IRunEvents& events,
                             const std::atomic_bool& stop, RunSettings settings)
    : CollectionRun(store, pages, events, stop, settings)
{
    if (m_search)
        m_search->UseFetcher(search, settings.Http.DelaySeconds > 0 || settings.SearchDelaySeconds.value_or(0) > 0);
}

CollectionRun::CollectionRun(IStoreSink& store, HttpClient& http, IRunEvents& events, const std::atomic_bool& stop,
                             RunSettings settings)
    : CollectionRun(store, std::make_unique<HttpFetcher>(http), events, stop, settings)
{
    if (!m_search)
        return;
    // The service is another host with limits of its own: a client, a pace and a connection of its own.
    HttpSettings search = http.Settings();
    search.DelaySeconds = settings.SearchDelaySeconds.value_or(search.DelaySeconds);
    m_search->UseClient(search, http.Settings().DelaySeconds > 0 || search.DelaySeconds > 0, stop);
}

CollectionRun::CollectionRun(IStoreSink& store, std::unique_ptr<IFetcher> ownFetcher, IRunEvents& events,
                             const std::atomic_bool& stop, RunSettings settings)
    : CollectionRun(store, *ownFetcher, events, stop, std::move(settings))
{
    m_ownFetcher = std::move(ownFetcher);
}

CollectionRun::~CollectionRun() = default;

void CollectionRun::Execute(const std::vector<std::int32_t>& subCategoryIds)
{
    m_position = 0;
    m_count = static_cast<int>(subCategoryIds.size());
    m_events.OnEvent(RunStarted{m_count});
    // Each retry is told to the events with the URL it was for.
    m_fetcher.SetRetryListener([this](const Error& failure, int attempt, double waitSeconds) {
        m_events.OnEvent(RetryScheduled{m_collector.RequestUrl(), failure.what(), attempt, waitSeconds,
                                        failure.Data().RetryAfterSeconds.has_value()});
    });
    m_fetcher.SetPaceListener([this](const Error& failure, double paceSeconds) {
        m_events.OnEvent(PaceWarning(failure.Data().Status, paceSeconds, m_collector.RequestUrl()));
    });
    if (m_search)
        m_search->Begin();
    try {
        // A resume or a retry goes on with the run it continues.
        if (!stopped())
            m_store.StartRun(m_mode != RunMode::Collect);
        // A later resume must not take an older run's stores for this run's.
        if (m_mode == RunMode::Collect && !stopped())
            m_store.ReopenSubCategories(subCategoryIds);
        for (const std::int32_t id : subCategoryIds)
            CollectSubCategory(id);
        m_store.CommitGroup();
    } catch (...) {
        endRun();
        // What was stored before the failure stays stored.
        try {
            m_store.CommitGroup();
        } catch (...) {
            // The first failure is the one to report.
        }
        throw;
    }
    endRun();
    m_events.OnEvent(RunFinished{stopped()});
}

void CollectionRun::endRun()
{
    m_fetcher.SetRetryListener({});
    m_fetcher.SetPaceListener({});
    if (m_search)
        m_search->End(m_events);
}

void CollectionRun::CollectSubCategory(std::int32_t subCategoryId)
{
    if (stopped())
        return;
    SubCategoryStarted started{++m_position, m_count, subCategoryId, {}, {}};
    // Without a catalogue row the names are empty, and the run keeps the last row's category.
    const std::optional<Category> category = m_store.FindCategory(subCategoryId);
    if (category) {
        started.CategoryName = category->CategoryName;
        started.SubCategoryName = category->SubCategoryName;
    }
    if (m_mode == RunMode::Resume && m_store.SubCategoryFinished(subCategoryId)) {
        m_events.OnEvent(SubCategorySkipped{subCategoryId, started.SubCategoryName});
        return;
    }
    // An update keeps the stores it compares with.
    if (m_mode == RunMode::Collect && m_update)
        m_store.BeginSubCategory(subCategoryId);
    else if (m_mode == RunMode::Collect)
        m_store.RestartSubCategory(subCategoryId);
    if (category)
        m_category = *category;
    m_category.SubCategoryId = subCategoryId; // failures are journalled under it even without a row
    m_events.OnEvent(started);
    if (stopped())
        return;

    m_collector.BeginSubCategory(subCategoryId);
    if (m_mode == RunMode::Resume)
        m_store.BeginSubCategory(subCategoryId);
    m_source->Walk(m_category, m_collector);
    m_collector.EndSubCategory();
    m_store.CommitGroup();
    if (stopped() || m_collector.Incomplete())
        return;
    if (m_update && m_mode != RunMode::RetryFailed)
        if (const long unlisted = m_store.MarkUnlisted(subCategoryId); unlisted > 0)
            m_events.OnEvent(StoreStates{StoreState::Delisted, unlisted, {}});
    if (m_mode != RunMode::RetryFailed)
        m_store.FinishSubCategory(subCategoryId);
    m_events.OnEvent(SubCategoryFinished{subCategoryId});
}

} // namespace kestrel

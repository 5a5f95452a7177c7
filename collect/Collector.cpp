/*
 * Carries one request from its checks through the run to the output files. Prepare comes first, as
 * it loads the store list and the application id that the run settings are made from. Both public
 * Collect forms wrap their way of running in a function and hand it to the private collect, which
 * tallies the events, catches failures of the run and of the export separately, and returns them
 * in the outcome.
 */
#include "collect/Collector.h"

#include "collect/AppId.h"
#include "collect/StoreListFile.h"
#include "http/HttpClient.h"
#include "pages/CompiledRules.h"
#include "run/CollectionRun.h"
#include "store/Database.h"
#include "store/RunStore.h"

namespace kestrel {

// The rules are taken from m_request, not from the moved parameter, so m_request must stay
// declared before m_rules.
Collector::Collector(CollectRequest request) : m_request(std::move(request)), m_rules(m_request.Settings.RulesInUse())
{
}

// Defined here because the header only declares HttpClient, and unique_ptr needs the full type to
// delete it.
Collector::~Collector() = default;

RequestProblem Collector::Prepare()
{
    // A store list is read whole and checked before anything is fetched.
    if (m_request.StoreListFile && !m_request.StoreIds)
        m_request.StoreIds = ReadStoreListFile(*m_request.StoreListFile, *m_rules);
    // With a store list, neither the item search rules nor an application id is asked for.
    if (m_request.StoreIds)
        return RequestProblem::None;
    const bool itemSearch = m_rules->Rules().ItemSearch.has_value();
    if (m_request.Source == StoreSource::ItemSearch && !itemSearch)
        return RequestProblem::RulesWithoutItemSearch;
    // The rules decide, not Source: rules with ItemSearch need an id even for a Listings request.
    if (itemSearch) {
        m_appId = ApplicationId(m_request.AppIdFile, m_request.AppId);
        if (m_appId.empty())
            return RequestProblem::NoAppId;
    }
    return RequestProblem::None;
}

RunSettings Collector::MakeRunSettings() const
{
    RunSettings settings = RunSettingsFrom(m_request.Settings);
    // Puts in the collector's own rules pointer, so the run and the run store go by the same
    // object.
    settings.Rules = m_rules;
    settings.Mode = m_request.Mode;
    settings.Update = m_request.Update;
    // The id goes with the requests to the service only, and a store list asks it nothing.
    if (!m_request.StoreIds && !m_appId.empty()) {
        settings.AppId = m_appId;
        settings.Http.Secret = m_appId;
    }
    settings.StoreIds = m_request.StoreIds;
    return settings;
}

RunSettings Collector::takeRunSettings()
{
    std::optional<StoreIdList> storeIds = std::move(m_request.StoreIds);
    // A moved-from optional still holds a value, so it is reset; MakeRunSettings then has no list
    // to copy, and the real one is put in afterwards.
    m_request.StoreIds.reset();
    RunSettings settings = MakeRunSettings();
    settings.StoreIds = std::move(storeIds);
    return settings;
}

CollectOutcome Collector::Collect(Database& database, IRunEvents& events, const std::atomic_bool& stop,
                                  const RunEnded& runEnded)
{
    return collect(
        database, events,
        [this, &database, &stop](RunSettings settings, IRunEvents& runEvents) {
            // Kept in a member so that Client() can give its counts after the run. It reads
            // settings.Http before the settings are moved into the run below.
            m_http = std::make_unique<HttpClient>(settings.Http, &stop);
            DatabaseRunStore store(database, m_rules.get());
            CollectionRun run(store, *m_http, runEvents, stop, std::move(settings));
            run.Execute(m_request.SubCategoryIds);
        },
        runEnded);
}

CollectOutcome Collector::Collect(Database& database, IStoreSink& store, IFetcher& fetcher, IRunEvents& events,
                                  const std::atomic_bool& stop, const RunEnded& runEnded)
{
    return collect(
        database, events,
        [this, &store, &fetcher, &stop](RunSettings settings, IRunEvents& runEvents) {
            // m_http is left alone here, so Client() tells nothing about the caller's fetcher.
            CollectionRun run(store, fetcher, runEvents, stop, std::move(settings));
            run.Execute(m_request.SubCategoryIds);
        },
        runEnded);
}

CollectOutcome Collector::collect(Database& database, IRunEvents& events, const RunBody& body, const RunEnded& runEnded)
{
    CollectOutcome outcome;
    RunTally tally;
    tally.Summary().CountsGone = m_rules->Rules().Store.Gone.has_value();
    tally.Summary().CountsStates = m_request.Update;
    // Passes each event to both the front end and the tally.
    RunEventsPair both(events, tally);
    try {
        // The settings are made inside the try, so a failure there also becomes RunFailure.
        body(takeRunSettings(), both);
    } catch (...) {
        outcome.RunFailure = std::current_exception();
    }
    // Stopped before the callback and the export, which keeps their time out of the summary.
    tally.StopClock();
    outcome.Summary = tally.Summary();
    // The callback sees Summary and RunFailure; ExportFailure and Notes are still empty.
    if (runEnded)
        runEnded(outcome);
    try {
        // Runs after a failed or stopped run too, and writes what the database holds by then.
        ExportStores(database, m_request.Outputs, m_request.SubCategoryIds, outcome.Notes);
    } catch (...) {
        outcome.ExportFailure = std::current_exception();
    }
    return outcome;
}

} // namespace kestrel

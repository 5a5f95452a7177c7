#pragma once
#include "collect/CollectRequest.h"
#include "collect/RunTally.h"
#include "collect/StoreExport.h"
#include "run/RunEvents.h"

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <vector>

namespace kestrel {

class CompiledRules;
class Database;
class HttpClient;
class IFetcher;
class IStoreSink;

// Why a request cannot run, for the front end to tell in its own words.
enum class RequestProblem {
    None,
    NoAppId,                // the rules take store lists from the item search service, and no id was given
    RulesWithoutItemSearch, // the item search service was asked, and the rules in use have none
};

// A collection's end: what the run did, what ended it early, and what the outputs met.
struct CollectOutcome {
    RunSummary Summary;
    std::exception_ptr RunFailure;    // an exception that ended the run; null when it ran to its end or a stop
    std::exception_ptr ExportFailure; // an output that could not be written; the stores stay in the database
    ExportNotes Notes;
};

// One collection as a request asks it: reads and checks what the request names,
// builds the client, the run store and the run, runs it into the database, then
// writes the outputs. Events go to the front end as they come; the tally of them
// is the outcome's summary.
class Collector {
public:
    explicit Collector(CollectRequest request);
    ~Collector();
    Collector(const Collector&) = delete;
    Collector& operator=(const Collector&) = delete;

    // The rules the run goes by: the request's, else the built-in ones.
    const CompiledRules& Rules() const { return *m_rules; }
    const CollectRequest& Request() const { return m_request; }

    // Reads the store list file and the application id that the request needs,
    // before the database or the network is touched. Throws for a store list or
    // an id file that cannot be used (Error StoreList, InputFile, Decoding, Option).
    RequestProblem Prepare();
    // The sub-categories, in the order they are collected, when only the open
    // database can tell them (a store list's pseudo one, the catalogue's order).
    void SetSubCategoryIds(std::vector<std::int32_t> ids) { m_request.SubCategoryIds = std::move(ids); }

    // Called once the run has ended and before the outputs are written.
    using RunEnded = std::function<void(const CollectOutcome&)>;
    // Collects into database through a client of the request's settings; a stop also
    // ends the request under way. Failures come back in the outcome, never thrown.
    CollectOutcome Collect(Database& database, IRunEvents& events, const std::atomic_bool& stop,
                           const RunEnded& runEnded = {});
    // The same through the caller's store and fetcher; the outputs come from database.
    CollectOutcome Collect(Database& database, IStoreSink& store, IFetcher& fetcher, IRunEvents& events,
                           const std::atomic_bool& stop, const RunEnded& runEnded = {});

    // The client of the last Collect through one, for its counts; null before.
    const HttpClient* Client() const { return m_http.get(); }
    // The run's settings as the request makes them, the application id included.
    RunSettings MakeRunSettings() const;

private:
    // The same, the store list moved out of the request rather than copied: a run is made once.
    RunSettings takeRunSettings();
    using RunBody = std::function<void(RunSettings, IRunEvents&)>;
    CollectOutcome collect(Database& database, IRunEvents& events, const RunBody& body, const RunEnded& runEnded);

    CollectRequest m_request;
    std::shared_ptr<const CompiledRules> m_rules;
    std::string m_appId;
    std::unique_ptr<HttpClient> m_http;
};

} // namespace kestrel

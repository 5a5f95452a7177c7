#pragma once
#include "http/HttpSettings.h"
#include "run/SearchBudget.h"

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>

namespace kestrel {

class HttpClient;
class IFetcher;
class IRunEvents;

// The item search service as one run asks it: the fetcher its requests go
// through (the pages' unless it has one of its own), whether it is asked on a
// thread of its own beside the store pages, and the day's budget of requests.
class SearchService {
public:
    // Through the pages' fetcher, until told otherwise.
    SearchService(IFetcher& pages, std::string appId, long requestsPerDay, std::filesystem::path ledger);
    ~SearchService();
    SearchService(const SearchService&) = delete;
    SearchService& operator=(const SearchService&) = delete;

    // Through a fetcher of the caller's; beside the store pages only when it is not the pages' own.
    void UseFetcher(IFetcher& search, bool beside);
    // Through a client of its own with these settings. Beside the store pages
    // its stop is its own, which follows the run's; else the run's.
    void UseClient(const HttpSettings& settings, bool beside, const std::atomic_bool& runStop);

    // The run begins: with an application id, the day's budget is counted.
    void Begin();
    // The run ends: the fetcher's gate is taken down and this run's requests told.
    void End(IRunEvents& events);

    IFetcher& Fetcher() const { return *m_fetcher; }
    bool OwnFetcher() const { return m_fetcher != &m_pages; }
    bool Beside() const { return m_beside; }
    const std::string& AppId() const { return m_appId; }
    // Counted by the walk before each request when the fetcher cannot count them; else null.
    SearchBudget* BudgetPerRequest() const { return m_budgetPerRequest ? m_budget.get() : nullptr; }
    // Whether the service has answered this run.
    std::atomic_bool& Accepted() { return m_accepted; }
    // Ends the request under way of a walk beside the store pages.
    std::atomic_bool& BesideStop() { return m_besideStop; }

private:
    IFetcher& m_pages;
    IFetcher* m_fetcher;
    std::unique_ptr<HttpClient> m_client;
    std::unique_ptr<IFetcher> m_ownFetcher;
    std::string m_appId;
    long m_requestsPerDay;
    std::filesystem::path m_ledger;
    bool m_beside = false;
    std::atomic_bool m_besideStop{false};
    std::atomic_bool m_accepted{false};
    std::unique_ptr<SearchBudget> m_budget;
    bool m_budgetPerRequest = false;
};

} // namespace kestrel

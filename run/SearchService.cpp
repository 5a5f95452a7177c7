#include "run/SearchService.h"

#include "http/HttpClient.h"
#include "run/HttpFetcher.h"
#include "run/RunEvents.h"

#include <utility>

namespace kestrel {

SearchService::SearchService(IFetcher& pages, std::string appId, long requestsPerDay, std::filesystem::path ledger)
    : m_pages(pages), m_fetcher(&pages), m_appId(std::move(appId)), m_requestsPerDay(requestsPerDay),
      m_ledger(std::move(ledger))
{
}

SearchService::~SearchService() = default;

void SearchService::UseFetcher(IFetcher& search, bool beside)
{
    m_fetcher = &search;
    // One fetcher asked from two threads at once would mix their requests.
    m_beside = beside && OwnFetcher();
}

void SearchService::UseClient(const HttpSettings& settings, bool beside, const std::atomic_bool& runStop)
{
    m_beside = beside;
    m_client = std::make_unique<HttpClient>(settings, beside ? &m_besideStop : &runStop);
    m_ownFetcher = std::make_unique<HttpFetcher>(*m_client);
    m_fetcher = m_ownFetcher.get();
}

void SearchService::Begin()
{
    if (m_appId.empty() || m_budget)
        return;
    m_budget = std::make_unique<SearchBudget>(m_requestsPerDay, m_appId, m_ledger);
    // A fetcher of the pages too would count theirs: the walk counts its own then.
    m_budgetPerRequest = !OwnFetcher() || !m_fetcher->SetRequestGate([this] { m_budget->Spend(); });
}

void SearchService::End(IRunEvents& events)
{
    if (!m_budget)
        return;
    m_fetcher->SetRequestGate({});
    events.OnEvent(SearchRequestsCounted{m_budget->SpentByThisRun(), m_budget->Left(), m_budget->Limit()});
}

} // namespace kestrel

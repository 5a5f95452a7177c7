/*
 * Walks a sub-category's search hits one request per Step and hands each outcome to the deliver
 * callback. The walk object picks the next request, the fetcher gets its answer, and the walk then
 * takes the page read from it and yields the new hits and cursor. A failed request or unreadable
 * answer restarts the walk if it can; otherwise an incomplete End follows. Once m_ended is set,
 * Step does nothing more and returns false.
 */
#include "run/SearchPages.h"

#include "pages/CompiledRules.h"
#include "pages/ItemSearch.h"
#include "run/SearchBudget.h"

#include <new>
#include <string_view>
#include <utility>

namespace kestrel {

bool SearchRefusedAfterAccepting(const Error& refusal)
{
    return refusal.Data().Detail == ErrorDetail::RefusedAfterAccepting;
}

SearchPages::SearchPages(Setup setup, SearchCursor from, std::function<void(SearchItem)> deliver)
    : m_setup(std::move(setup)), m_walk(std::move(from), m_setup.Rules.ItemSearchAsksResults()),
      m_deliver(std::move(deliver))
{
    if (!m_setup.OwnListeners)
        return;
    // Both listeners capture this and read m_url when called, so they name the request under way.
    // The destructor must take them down, since the fetcher is only referenced and may live on.
    m_setup.Fetcher.SetRetryListener([this](const Error& failure, int attempt, double waitSeconds) {
        SearchItem item = SearchItem::Of(SearchItem::Kind::Event);
        item.Event =
            RetryScheduled{m_url, failure.what(), attempt, waitSeconds, failure.Data().RetryAfterSeconds.has_value()};
        m_deliver(std::move(item));
    });
    m_setup.Fetcher.SetPaceListener([this](const Error& failure, double paceSeconds) {
        SearchItem item = SearchItem::Of(SearchItem::Kind::Event);
        item.Event = PaceWarning(failure.Data().Status, paceSeconds, m_url);
        m_deliver(std::move(item));
    });
}

SearchPages::~SearchPages()
{
    if (!m_setup.OwnListeners)
        return;
    m_setup.Fetcher.SetRetryListener({});
    m_setup.Fetcher.SetPaceListener({});
}

bool SearchPages::Step()
{
    if (m_ended)
        return false;
    const std::optional<SearchRequest> request = m_walk.Next();
    // A walk with nothing left to ask ends as complete without a request.
    if (!request)
        deliverEnd(true);
    else
        fetchAndRead(*request);
    return !m_ended;
}

void SearchPages::deliverEnd(bool complete)
{
    m_ended = true;
    SearchItem end = SearchItem::Of(SearchItem::Kind::End);
    end.Complete = complete;
    end.CapNotice = m_walk.PendingCapNotice();
    m_deliver(std::move(end));
}

void SearchPages::fetchAndRead(const SearchRequest& request)
{
    const std::string url = m_setup.Rules.ItemSearchUrl(m_setup.AppId, m_setup.SubCategoryId, request.Start,
                                                        request.PriceFrom, request.PriceTo, request.Results);
    // Items and OnRequest get this masked form; the URL with the real id goes only to Fetch.
    m_url = MaskAppId(url);
    if (m_setup.OnRequest)
        m_setup.OnRequest(m_url);
    // The default error is evaluated at each call, so calls without one belong inside a catch
    // block.
    const auto failed = [this](bool fetched, bool endsRun = false,
                               std::exception_ptr error = std::current_exception()) {
        SearchItem failure = SearchItem::Of(SearchItem::Kind::Failure);
        failure.Url = m_url;
        failure.Error = std::move(error);
        failure.Fetched = fetched;
        failure.EndsRun = endsRun;
        m_deliver(std::move(failure));
    };
    std::string body;
    try {
        // A spent budget throws inside this try, whether from here or from a gate within Fetch, so
        // both reach the same handler.
        if (m_setup.BudgetPerRequest)
            m_setup.BudgetPerRequest->Spend();
        body = m_setup.Fetcher.Fetch(url).Body;
    } catch (const Error& e) {
        // A stop is no failure: only an incomplete End is delivered.
        if (e.Kind() == ErrorKind::Stopped)
            return deliverEnd(false);
        if (e.Kind() == ErrorKind::SearchBudgetSpent) {
            // No End item follows here or after a refused id; EndsRun on the failure tells the
            // receiver instead.
            m_ended = true;
            return failed(false, true);
        }
        // A refused id would be refused for every further request too.
        if (e.Kind() == ErrorKind::Network && (e.Data().Status == 401 || e.Data().Status == 403)) {
            m_ended = true;
            ErrorData refusal = e.Data();
            refusal.Cause = e.what();
            if (m_setup.Accepted.load())
                refusal.Detail = ErrorDetail::RefusedAfterAccepting;
            return failed(false, true, std::make_exception_ptr(Error(ErrorKind::AppIdRefused, std::move(refusal))));
        }
        failed(false);
        // After a successful restart m_ended stays false, and the next Step asks again.
        if (!m_walk.Restart())
            deliverEnd(false);
        return;
    } catch (const std::exception&) {
        failed(false);
        if (!m_walk.Restart())
            deliverEnd(false);
        return;
    }
    // Set before the answer is read, so even an unreadable one counts as accepted. A later 401 or
    // 403 then carries RefusedAfterAccepting.
    m_setup.Accepted = true;

    SearchPage page;
    try {
        page = ReadSearchPage(body, request.Start);
        body = std::string();
    } catch (const std::exception&) {
        // An answer that cannot be read is asked again from the cursor, when the slice got anywhere.
        failed(true);
        if (!m_walk.Restart())
            deliverEnd(false);
        return;
    }
    SearchItem read = SearchItem::Of(SearchItem::Kind::Page);
    read.Url = m_url;
    try {
        // The page is delivered only after the walk took it, so its cursor already lies behind its
        // hits.
        SearchStep step = m_walk.Take(page);
        read.NewHits = std::move(step.NewHits);
        read.Cursor = std::move(step.Cursor);
        read.CapNotice = step.CapNotice;
    } catch (const std::exception&) {
        // The service does not answer what was asked: the walk cannot go on safely.
        failed(true);
        return deliverEnd(false);
    }
    m_deliver(std::move(read));
    // Asking now lets the last page and its End come in one Step. Otherwise the next Step asks
    // again, so Next must repeat its answer until a page is taken.
    if (!m_walk.Next())
        deliverEnd(true);
}

} // namespace kestrel

#pragma once
#include "run/Fetcher.h"
#include "run/RunEvents.h"
#include "run/SearchWalk.h"
#include "text/Error.h"

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kestrel {

class CompiledRules;
class SearchBudget;

// What the walk of a sub-category's search pages hands the run, in order.
struct SearchItem {
    enum class Kind {
        Page,    // an answer read: its new hits, and the cursor after it
        Failure, // a request or an answer failed (Error); the walk goes on unless an End follows
        Event,   // a retry or a slower pace of the service, as it happens
        End,     // the walk is over: Complete when it read everything
    };
    static SearchItem Of(Kind what)
    {
        SearchItem item;
        item.What = what;
        return item;
    }

    Kind What = Kind::Page;
    std::string Url; // the request, its application id masked
    std::vector<SearchHit> NewHits;
    SearchCursor Cursor;
    std::optional<SearchCapNotice> CapNotice;
    std::exception_ptr Error;
    bool Fetched = false; // a Failure of an answer that came, and counts as a page fetched
    // A failure after which no request to the service can succeed today (a
    // refused id, the day's budget spent): the run ends.
    bool EndsRun = false;
    std::optional<RunEvent> Event;
    bool Complete = false;
};

// Walks one sub-category's hits through the item search service, one request
// a step, and tells each step as items. It touches neither the store nor the
// run's events, so that it may run on a thread of its own beside the profile
// pages.
class SearchPages {
public:
    struct Setup {
        IFetcher& Fetcher;
        const CompiledRules& Rules;
        const std::string& AppId;
        std::int32_t SubCategoryId = 0;
        // Counted here before each request when the fetcher cannot count them itself; else null.
        SearchBudget* BudgetPerRequest = nullptr;
        // Whether the service has answered this run: a refusal after that is likely the day's limit.
        std::atomic_bool& Accepted;
        // The fetcher's retries and pace changes are told as items (a fetcher of its own),
        // else left to whoever listens to it; told of each request's URL either way.
        bool OwnListeners = false;
        std::function<void(const std::string& url)> OnRequest{};
    };

    SearchPages(Setup setup, SearchCursor from, std::function<void(SearchItem)> deliver);
    ~SearchPages();
    SearchPages(const SearchPages&) = delete;
    SearchPages& operator=(const SearchPages&) = delete;

    // One request and what came of it; false once the End has been delivered.
    bool Step();

private:
    void fetchAndRead(const SearchRequest& request);
    void deliverEnd(bool complete);

    Setup m_setup;
    SearchWalk m_walk;
    std::function<void(SearchItem)> m_deliver;
    std::string m_url; // the request under way, masked
    bool m_ended = false;
};

// Whether an AppIdRefused error is the refusal after the service had answered.
bool SearchRefusedAfterAccepting(const Error& refusal);

} // namespace kestrel

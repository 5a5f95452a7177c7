// What the store source tests drive a source with: a fetcher of fixed answers,
// a taker that writes down what the source yields, and a store that holds only
// what a source reads from it.
#pragma once
#include "http/Hosts.h"
#include "run/Fetcher.h"
#include "run/RunEvents.h"
#include "run/StoreSink.h"
#include "run/StoreSource.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace kestrel::test {

// A store by its id, a mall page by its path, anything else as it is.
inline std::string shortUrl(const std::string& url)
{
    const std::string store = "http://" + StoreHost() + "/";
    const std::string mall = "http://" + MallHost();
    if (url.rfind(store, 0) == 0) {
        std::string id = url.substr(store.size());
        if (!id.empty() && id.back() == '/')
            id.pop_back();
        return id;
    }
    if (url.rfind(mall, 0) == 0)
        return url.substr(mall.size());
    return url;
}

// Answers the URLs it knows, 404 for the others, and notes every request.
class PagesFetcher final : public IFetcher {
public:
    std::map<std::string, std::string> Pages;
    std::vector<std::string> Requested;

    FetchedPage Fetch(const std::string& url) override
    {
        Requested.push_back(url);
        const auto it = Pages.find(url);
        if (it == Pages.end())
            throw HttpFailure("HTTP/1.1 404 Not Found", HttpFailureKind::Status, 404);
        return {it->second, "text/html; charset=EUC-JP"};
    }
    void SetRetryListener(HttpClient::RetryListener) override {}
    void SetPaceListener(HttpClient::PaceListener) override {}
};

// The run's side of a walk, written down one line a step.
class TakerLog final : public IStoreTaker, public IRunEvents {
public:
    std::vector<std::string> Log;
    int StopAfterTakes = -1; // the run is stopped once so many stores were taken

    bool Stopped() const override { return m_taken == StopAfterTakes; }
    void Take(const std::string& storeUrl) override
    {
        Log.push_back("take " + shortUrl(storeUrl));
        ++m_taken;
    }
    void EndPage() override { Log.push_back("end page"); }
    void Tell(const RunEvent& event) override { OnEvent(event); }
    void Fail(const RunFailure& failure) override
    {
        static const char* const levels[] = {"store", "page", "sub-category"};
        std::string line = std::string("fail ") + levels[static_cast<int>(failure.Level)] + " " + shortUrl(failure.Url);
        if (failure.HttpStatus)
            line += " " + std::to_string(failure.HttpStatus);
        if (failure.Detail == FailureDetail::RepeatedListingPage)
            line += " repeated";
        if (failure.Detail == FailureDetail::AppIdRefused)
            line += " refused";
        Log.push_back(line);
    }
    void MarkIncomplete() override { Log.push_back("incomplete"); }
    void Requesting(const std::string& url) override { LastRequest = url; }

    void OnEvent(const RunEvent& event) override
    {
        std::visit(
            RunEventHandlers{
                [&](const ListingStarted& e) {
                    Log.push_back("listing " + std::to_string(e.Listing) + "/" + std::to_string(e.Listings));
                },
                [&](const ListingPageRead& e) {
                    Log.push_back("read " + shortUrl(e.Url) + " " + std::to_string(e.PageInListing));
                },
                [&](const PageFetched& e) { Log.push_back("fetched " + shortUrl(e.Url)); },
                [&](const RunWarning& e) { Log.push_back("warning " + shortUrl(e.Url)); },
                [&](const SearchRequestsCounted& e) { Log.push_back("search requests " + std::to_string(e.Requests)); },
                [&](const auto&) { Log.push_back("other event"); },
            },
            event);
    }

    std::string LastRequest;

private:
    int m_taken = 0;
};

// Holds the failed stores and the search cursor a source reads; takes nothing else.
class SourceStore : public IStoreSink {
public:
    std::map<std::int32_t, std::vector<std::string>> Failed;
    std::optional<SearchCursor> Cursor;
    std::vector<long> SavedPrices; // of each cursor saved, in order

    std::optional<Category> FindCategory(std::int32_t) override { return std::nullopt; }
    bool StoreExists(std::int32_t, const std::string&) override { return false; }
    void InsertStore(const StoreRecord&, std::int32_t) override { ADD_FAILURE() << "a source stores nothing"; }
    void InsertRetriedStore(const StoreRecord&, std::int32_t) override { ADD_FAILURE(); }
    void BeginSubCategory(std::int32_t) override { ADD_FAILURE(); }
    void RestartSubCategory(std::int32_t) override { ADD_FAILURE(); }
    void ReopenSubCategories(const std::vector<std::int32_t>&) override { ADD_FAILURE(); }
    void FinishSubCategory(std::int32_t) override { ADD_FAILURE(); }
    void RecordFailure(std::int32_t, const RunFailure&) override { ADD_FAILURE() << "failures go to the taker"; }
    void ClearFailure(std::int32_t, const std::string&) override { ADD_FAILURE(); }
    void ReplaceFailure(std::int32_t, const RunFailure&) override { ADD_FAILURE(); }
    bool SubCategoryFinished(std::int32_t) override { return false; }
    std::vector<std::string> FailedStoreUrls(std::int32_t subCategoryId) override { return Failed[subCategoryId]; }
    std::optional<SearchCursor> SavedSearchCursor(std::int32_t) override { return Cursor; }
    void SaveSearchCursor(std::int32_t, const SearchCursor& cursor) override { SavedPrices.push_back(cursor.Price); }
};

} // namespace kestrel::test

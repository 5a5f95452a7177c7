// The item search source alone over a service simulated by its fetcher: the
// sellers of the hits, each once, a page at a time with the cursor after it;
// on the run's thread or on one of its own beside the store pages, alike.
#include "run/ItemSearchSource.h"
#include "pages/CompiledRules.h"
#include "run/SearchService.h"
#include "support/ErrorKind.h"

#include "SourceFakes.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

using namespace kestrel;
using kestrel::test::SourceStore;
using kestrel::test::TakerLog;

namespace {

// The sub-category is 2494, under the parent 13457. The walks here cover this one category, so
// their logs hold a single "listing 1/1" line.
const Category Ladies = Category::Create(13457, "ファッション", 2494, "レディースファッション");

// Replaces just the item search part of the built-in rules. The template fixes the parameter names
// that SearchFetcher reads back from the URL, so the two must change together.
std::shared_ptr<const CompiledRules> searchRules()
{
    ReadingRules rules = BuiltInReadingRules();
    rules.ItemSearch = ItemSearchRules{"search.example",
                                       "http://{search_host}/s?appid={app_id}&cat={sub_category_id}"
                                       "&start={start}&results={results}&from={price_from}"
                                       "&to={price_to}",
                                       std::nullopt};
    return std::make_shared<const CompiledRules>(rules);
}

// The parameter must be present and must follow an '&', so this cannot read the first one, which
// follows the '?'. The 2 counts the '&' and the '=': in "&start=101&" the number begins 5 + 2
// characters after the match, and stol stops at the next '&'.
long parameter(const std::string& url, const std::string& name)
{
    const std::size_t at = url.find("&" + name + "=");
    return std::stol(url.substr(at + name.size() + 2));
}

// Hits priced 1, 2, ... sold by the sellers s0, s1, s2 in turn, sorted by price;
// a refused id answers 403.
class SearchFetcher final : public IFetcher {
public:
    int Hits = 150;
    bool Refuse = false;
    // Counts refused requests too, since Fetch adds to it before it throws.
    int Requests = 0;

    FetchedPage Fetch(const std::string& url) override
    {
        ++Requests;
        EXPECT_NE(url.find("appid=app-1&"), std::string::npos) << "the request carries the id";
        if (Refuse)
            throw HttpFailure("HTTP/1.1 403 Forbidden", HttpFailureKind::Status, 403);
        // start counts from 1 within the hits in the price range. With 150 of them, start=101 and
        // results=100 give the indexes 100 to 149: 50 hits, with firstResultsPosition 101.
        const long start = parameter(url, "start");
        const long results = parameter(url, "results");
        const long from = parameter(url, "from");
        const long to = parameter(url, "to");
        std::vector<int> found;
        for (int price = 1; price <= Hits; ++price)
            if (price >= from && price <= to)
                found.push_back(price);
        std::string hits;
        long returned = 0;
        for (long i = start - 1; i < static_cast<long>(found.size()) && i < start - 1 + results; ++i, ++returned) {
            const int price = found[static_cast<std::size_t>(i)];
            // The seller is the price modulo 3, so prices 1, 2 and 3 belong to s1, s2 and s0. The
            // expected takes follow that order.
            hits += std::string(hits.empty() ? "" : ",") + "{\"code\":\"c" + std::to_string(price) +
                    "\",\"price\":" + std::to_string(price) + ",\"seller\":{\"sellerId\":\"s" +
                    std::to_string(price % 3) + "\",\"url\":\"http://" + StoreHost() + "/s" +
                    std::to_string(price % 3) + "/\"}}";
        }
        return {"{\"totalResultsAvailable\":" + std::to_string(found.size()) +
                    ",\"totalResultsReturned\":" + std::to_string(returned) +
                    ",\"firstResultsPosition\":" + std::to_string(returned ? start : 0) + ",\"hits\":[" + hits + "]}",
                "application/json"};
    }
    void SetRetryListener(HttpClient::RetryListener) override {}
    void SetPaceListener(HttpClient::PaceListener) override {}
};

// The search pages as the log writes them.
std::vector<std::string> searchLog(const std::vector<std::string>& log)
{
    std::vector<std::string> lines;
    // rfind with position 0 is a prefix test. A failure line keeps its last word with the space
    // before it, which gives "fail search page refused"; other lines pass unchanged.
    for (const std::string& line : log)
        lines.push_back(line.rfind("fetched http://search.example/", 0) == 0 ? "fetched search page"
                        : line.rfind("fail page http://search.example/", 0) == 0
                            ? "fail search page" + line.substr(line.rfind(' '))
                            : line);
    return lines;
}

// A walk must log the same in each of these setups. beside without ownFetcher is not listed,
// because a service that shares the pages' fetcher is not asked beside the store pages.
struct Way {
    const char* name;
    bool ownFetcher; // else through the pages' fetcher
    bool beside;
};
const Way Ways[] = {
    {"through the pages' fetcher", false, false},
    {"through a fetcher of its own", true, false},
    {"beside the store pages", true, true},
};

// The 150 hits arrive as 100 and then 50. The three sellers all appear in the first three hits, so
// the second page yields no take, yet its "end page" line and its cursor must still come.
TEST(ItemSearchSource, YieldsEachSellerOnceAndCommitsEachPageWithItsCursor)
{
    const auto rules = searchRules();
    for (const Way& way : Ways) {
        SCOPED_TRACE(way.name);
        kestrel::test::PagesFetcher pages;
        SearchFetcher search;
        // The cast gives both branches the type IFetcher&; the two fetcher classes are unrelated,
        // so the conditional would not compile without it. With an own fetcher the service is
        // first built over pages, and a search sent there would show in pages.Requested.
        SearchService service(way.ownFetcher ? static_cast<IFetcher&>(pages) : search, "app-1", 50000, {});
        if (way.ownFetcher)
            service.UseFetcher(search, way.beside);
        service.Begin();
        SourceStore store;
        TakerLog taker;
        ItemSearchSource source(service, store, *rules, false);
        source.Walk(Ladies, taker);
        service.End(taker);
        EXPECT_EQ(searchLog(taker.Log),
                  (std::vector<std::string>{"listing 1/1", "fetched search page", "take s1", "take s2", "take s0",
                                            "end page", "fetched search page", "end page", "search requests 2"}));
        EXPECT_EQ(store.SavedPrices, (std::vector<long>{100, 150}));
        EXPECT_EQ(search.Requests, 2);
        EXPECT_TRUE(pages.Requested.empty());
        // The request under way is named for the retries of a fetcher the pages share.
        EXPECT_EQ(taker.LastRequest.empty(), way.ownFetcher) << taker.LastRequest;
        if (!way.ownFetcher) {
            EXPECT_NE(taker.LastRequest.find("appid=***&"), std::string::npos) << "never the id itself";
        }
    }
}

TEST(ItemSearchSource, AResumedWalkGoesOnFromTheKeptCursorAndAStopKeepsNoCursorOfAPageItCut)
{
    const auto rules = searchRules();
    for (const Way& way : Ways) {
        SCOPED_TRACE(way.name);
        kestrel::test::PagesFetcher pages;
        SearchFetcher search;
        SearchService service(way.ownFetcher ? static_cast<IFetcher&>(pages) : search, "app-1", 50000, {});
        if (way.ownFetcher)
            service.UseFetcher(search, way.beside);
        SourceStore store;
        // The hit c120 was already read. Its seller is s0 (120 % 3), so taking it again would put
        // s0 first; the expected log begins with s1, from price 121.
        store.Cursor = SearchCursor{120, {"c120"}};
        TakerLog resumed;
        ItemSearchSource(service, store, *rules, true).Walk(Ladies, resumed);
        // Hits 121..150 (s1, s2, s0, ...) in one page from the cursor.
        EXPECT_EQ(searchLog(resumed.Log), (std::vector<std::string>{"listing 1/1", "fetched search page", "take s1",
                                                                    "take s2", "take s0", "end page"}));
        EXPECT_EQ(store.SavedPrices, std::vector<long>{150});

        TakerLog stopped;
        stopped.StopAfterTakes = 1;
        // The store is shared with the resumed walk, whose saved 150 would make the last check
        // fail.
        store.SavedPrices.clear();
        ItemSearchSource(service, store, *rules, false).Walk(Ladies, stopped);
        // A resumed run reads the page again: the sellers after the stop were not seen.
        std::vector<std::string> taken;
        // Only takes and page ends are compared, so the check does not depend on which requests
        // were logged before the stop.
        for (const std::string& line : stopped.Log)
            if (line.rfind("take ", 0) == 0 || line == "end page")
                taken.push_back(line);
        EXPECT_EQ(taken, std::vector<std::string>{"take s1"});
        EXPECT_TRUE(store.SavedPrices.empty());
    }
}

TEST(ItemSearchSource, ARefusedIdIsJournalledAndEndsTheRun)
{
    const auto rules = searchRules();
    for (const Way& way : Ways) {
        SCOPED_TRACE(way.name);
        kestrel::test::PagesFetcher pages;
        SearchFetcher search;
        search.Refuse = true;
        SearchService service(way.ownFetcher ? static_cast<IFetcher&>(pages) : search, "app-1", 50000, {});
        if (way.ownFetcher)
            service.UseFetcher(search, way.beside);
        SourceStore store;
        TakerLog taker;
        ItemSearchSource source(service, store, *rules, false);
        EXPECT_THROW_KIND(source.Walk(Ladies, taker), ErrorKind::AppIdRefused);
        EXPECT_EQ(searchLog(taker.Log), (std::vector<std::string>{"listing 1/1", "fail search page refused"}));
        // The 403 is not asked again: the walk writes its fail line and ends.
        EXPECT_EQ(search.Requests, 1);
    }
}

} // namespace

namespace {

// A walk beside the store pages through the pages' own fetcher would ask it from two threads at once.
TEST(SearchService, IsAskedBesideTheStorePagesOnlyThroughAFetcherOfItsOwn)
{
    // Beside() needs both conditions, a separate fetcher and paced; OwnFetcher() depends on the
    // fetcher alone.
    const struct {
        bool sameFetcher;
        bool paced;
        bool beside;
    } cases[] = {{false, true, true}, {false, false, false}, {true, true, false}, {true, false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.sameFetcher ? "the pages' fetcher" : "its own") + (c.paced ? ", paced" : ""));
        kestrel::test::PagesFetcher pages;
        SearchFetcher search;
        SearchService service(pages, "app-1", 50000, {});
        service.UseFetcher(c.sameFetcher ? static_cast<IFetcher&>(pages) : search, c.paced);
        EXPECT_EQ(service.Beside(), c.beside);
        EXPECT_EQ(service.OwnFetcher(), !c.sameFetcher);
    }
}

} // namespace

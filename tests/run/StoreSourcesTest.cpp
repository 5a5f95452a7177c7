// Each store source alone, driven by a fake fetcher or store: what it yields
// to the run, page by page, and where it commits.
#include "SourceFakes.h"
#include "pages/CompiledRules.h"
#include "pages/StoreList.h"
#include "run/FailedStoresSource.h"
#include "run/ListingSource.h"
#include "run/StoreCollector.h"
#include "run/StoreListSource.h"
#include "support/EucJpBytes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace kestrel;
using kestrel::test::PagesFetcher;
using kestrel::test::SourceStore;
using kestrel::test::TakerLog;

namespace {

// The two ids are the ones in the listing paths below, so walking this category asks for exactly
// the pages the tests lay out.
const Category Ladies = Category::Create(13457, "ファッション", 2494, "レディースファッション");

std::string mallUrl(const std::string& target)
{
    return "http://" + MallHost() + target;
}
std::string storeUrl(const std::string& id)
{
    return "http://" + StoreHost() + "/" + id + "/";
}

// One page of the simulated mall. The target is the address the page is served under, and next and
// narrower hold the targets it links to, whether or not those pages exist.
struct Listing {
    std::string target;
    std::vector<std::string> stores;   // ids
    std::string next;                  // target of the next page
    std::vector<std::string> narrower; // targets
};

// Writes a page with just the parts the reading rules look at. A part with nothing in it is left
// out altogether, so an empty next gives a page with no link onward, which is how a listing ends.
std::string listingPage(const Listing& listing)
{
    std::string html = "<html><body>\n<dl><dt>カテゴリ</dt><ul><li>L</li></ul></dl>\n";
    // The box with this heading holds the narrower listings. The category box above is on each
    // page and has no links in it.
    if (!listing.narrower.empty()) {
        html += "<dl><dt><span>カテゴリで絞る</span></dt><ul>";
        for (const auto& n : listing.narrower)
            html += "<li><a href=\"" + mallUrl(n) + "\">narrower</a></li>";
        html += "</ul></dl>\n";
    }
    for (const auto& id : listing.stores)
        html += "<div><a href=\"" + storeUrl(id) + "\">" + id + "</a></div>\n";
    if (!listing.next.empty())
        html +=
            "<li class=\"elNext\"><a href=\"" + mallUrl(listing.next) + "\" rel=\"next\"><span>次へ</span></a></li>\n";
    return html + "<!-- /gd2ColumnB2 -->\n</body></html>\n";
}

const std::string First = "/category/13457/2494/stores/";
const std::string Second = "/category/13457/2494/stores/?page=2";
const std::string Narrower = "/category/13457/2494/31/stores/";

TEST(ListingSource, YieldsEachPagesStoresAndCommitsThemWhereThePageEnds)
{
    const struct {
        const char* name;
        // The fetcher answers 404 for a page that isn't in this list, so a case loses a page by
        // linking to it and leaving it out.
        std::vector<Listing> mall;
        // The whole log in order. In the first listing its number comes after the page was read,
        // because only that page tells how many narrower listings there are: one narrower listing
        // makes 1/2. Each end of page stands before the next fetch, so the stores of a page are
        // committed before a later page can fail.
        std::vector<std::string> expected;
    } cases[] = {
        {"pages, then the narrower listing's",
         {{First, {"a", "b"}, Second, {Narrower}}, {Second, {"c"}, "", {}}, {Narrower, {"d"}, "", {}}},
         {"fetched " + First, "read " + First + " 1", "listing 1/2", "take a", "take b", "end page",
          "fetched " + Second, "read " + Second + " 2", "take c", "end page", "listing 2/2", "fetched " + Narrower,
          "read " + Narrower + " 1", "take d", "end page"}},
        // A lost page leaves stores unseen; the narrower listing is still walked.
        {"a next page that fails",
         {{First, {"a"}, Second, {Narrower}}, {Narrower, {"d"}, "", {}}},
         {"fetched " + First, "read " + First + " 1", "listing 1/2", "take a", "end page", "incomplete",
          "fail page " + Second + " 404", "listing 2/2", "fetched " + Narrower, "read " + Narrower + " 1", "take d",
          "end page"}},
        // A link back would walk for ever; it is journalled, but nothing was left unseen.
        {"a next link that leads back",
         {{First, {"a"}, Second, {}}, {Second, {"b"}, First, {}}},
         {"fetched " + First, "read " + First + " 1", "listing 1/1", "take a", "end page", "fetched " + Second,
          "read " + Second + " 2", "take b", "end page", "fail page " + First + " repeated"}},
        {"a first page that fails", {}, {"incomplete", "fail page " + First + " 404"}},
        // No store and no narrower listing: the rules may no longer fit the mall's pages.
        {"a first page that yields nothing",
         {{First, {}, "", {}}},
         {"fetched " + First, "read " + First + " 1", "warning " + First, "listing 1/1", "end page"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PagesFetcher fetcher;
        // Pages are filed under their full address, since that is what the source asks for; the
        // log shortens it again.
        for (const Listing& listing : c.mall)
            fetcher.Pages[mallUrl(listing.target)] = listingPage(listing);
        TakerLog taker;
        ListingSource source(fetcher, DefaultRules());
        source.Walk(Ladies, taker);
        EXPECT_EQ(taker.Log, c.expected);
    }
}

TEST(ListingSource, EachSubCategoryWalksItsPagesAfreshAndNamesTheRequestUnderWay)
{
    PagesFetcher fetcher;
    fetcher.Pages[mallUrl(First)] = listingPage({First, {"a"}, "", {}});
    ListingSource source(fetcher, DefaultRules());
    // One source walks twice. If it still remembered the pages of the first walk, the second would
    // log the first page as repeated and take no store.
    for (int walk = 0; walk < 2; ++walk) {
        TakerLog taker;
        source.Walk(Ladies, taker);
        EXPECT_EQ(taker.Log, (std::vector<std::string>{"fetched " + First, "read " + First + " 1", "listing 1/1",
                                                       "take a", "end page"}));
        // The request under way is noted apart from the log, so it needs a check of its own.
        EXPECT_EQ(taker.LastRequest, mallUrl(First));
    }
}

// Where a taker stops or a chunk ends, by how many stores were taken: "t" a take, "|" an end of page.
std::string shape(const std::vector<std::string>& log)
{
    // Reduces the log to takes and ends of page; other lines, such as the listing's number, don't
    // count.
    std::string marks;
    for (const std::string& line : log)
        if (line.rfind("take ", 0) == 0 || line == "end page")
            marks += line == "end page" ? '|' : 't';
    std::string counted;
    int run = 0;
    // The added bar closes the last count, so takes with no end of page after them are counted
    // too. A log of 100 takes and one end of page gives 100|0|, while 3 takes alone give 3|.
    for (const char mark : marks + '|') {
        if (mark == 't') {
            ++run;
            continue;
        }
        counted += std::to_string(run) + "|";
        run = 0;
    }
    return counted;
}

TEST(StoreListSource, TakesTheListedStoresInOrderAndCommitsAChunkAtATime)
{
    // An end of page follows only a full chunk of 100; a shorter rest is left to the walk's end.
    // So 250 stores end a page twice and leave 50 over, and 3 stores end none. A limit of -1 never
    // equals the number taken, so those walks aren't stopped, while 150 stops the walk halfway
    // through the second chunk.
    const struct {
        int stores;
        int stopAfter;
        const char* shape; // stores taken between the ends of pages, the last count up to the walk's end
    } cases[] = {
        {3, -1, "3|"}, {StoresPerChunk, -1, "100|0|"}, {250, -1, "100|100|50|"}, {250, 150, "100|50|"}, {0, -1, "0|"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.stores) + " stores, stop after " + std::to_string(c.stopAfter));
        std::string text;
        for (int i = 0; i < c.stores; ++i)
            text += "s" + std::to_string(i) + "\n";
        TakerLog taker;
        taker.StopAfterTakes = c.stopAfter;
        StoreListSource source(StoreIdsOfText(text, DefaultRules()), DefaultRules());
        source.Walk(Ladies, taker);
        // Guards the call to front below, which needs at least one line.
        ASSERT_FALSE(taker.Log.empty());
        EXPECT_EQ(taker.Log.front(), "listing 1/1");
        EXPECT_EQ(shape(taker.Log), c.shape);
        // The log starts with the listing and store s0, so index 2 is the second store and exists
        // only when the list has more than one.
        if (c.stores > 1) {
            EXPECT_EQ(taker.Log[2], "take s1"); // the store's URL on the rules' store host, in the list's order
        }
    }
}

TEST(FailedStoresSource, TakesTheSubCategorysFailedStoresOnlyAndCommitsAChunkAtATime)
{
    const struct {
        int failed;
        int stopAfter;
        const char* shape;
    } cases[] = {
        {2, -1, "2|"},
        {230, -1, "100|100|30|"},
        {230, 120, "100|20|"},
        {0, -1, "0|"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.failed) + " failed, stop after " + std::to_string(c.stopAfter));
        SourceStore store;
        for (int i = 0; i < c.failed; ++i)
            store.Failed[Ladies.SubCategoryId].push_back(storeUrl("f" + std::to_string(i)));
        // A failed store of the neighbouring sub-category, which the source must leave alone; the
        // loop at the end looks for it.
        store.Failed[Ladies.SubCategoryId + 1] = {storeUrl("other")};
        TakerLog taker;
        taker.StopAfterTakes = c.stopAfter;
        FailedStoresSource source(store);
        source.Walk(Ladies, taker);
        EXPECT_EQ(shape(taker.Log), c.shape);
        // With no failed stores the log is empty and has no front to look at.
        if (c.failed > 0) {
            EXPECT_EQ(taker.Log.front(), "take f0"); // no listing: nothing but the store pages
        }
        for (const std::string& line : taker.Log)
            EXPECT_NE(line, "take other");
    }
}

// The run's step per store fetches the page the rules name after the store's URL.
TEST(StoreCollector, FetchesTheProfilePageTheRulesName)
{
    // A null pointer leaves the built-in rules as they are, but an empty string is a value of its
    // own: the page is then the store's URL itself. The names are simply added to that URL, even
    // when they hold a folder and a query.
    const struct {
        const char* profilePage; // nullptr: the built-in rules
        std::string requested;
    } cases[] = {
        {nullptr, storeUrl("a") + "info.html"},
        {"profile.html", storeUrl("a") + "profile.html"},
        {"", storeUrl("a")},
        {"about/?tab=1", storeUrl("a") + "about/?tab=1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.profilePage ? c.profilePage : "(built-in)");
        // A copy to change. The rules have to be compiled after the new name is set, since the
        // collector is given only the compiled form.
        ReadingRules readingRules = BuiltInReadingRules();
        if (c.profilePage)
            readingRules.Store.ProfilePage = c.profilePage;
        const CompiledRules rules(readingRules);
        PagesFetcher fetcher;
        // The page is served under the expected address alone, so a request for another gets a 404
        // and no store is kept. It is encoded as EUC-JP, the charset the fetcher reports.
        fetcher.Pages[c.requested] = kestrel::test::toEucJp(
            "<table><tr><th>会社名（商号）</th><td>株式会社A</td></tr><tr><th>ストア名</th><td>A</td></tr></table>");
        // The base class fails the test when a store is inserted, so that one method is replaced.
        // Its other writes still fail, which means the collector must keep this store without
        // touching the failures or the sub-category's state.
        struct Sink final : SourceStore {
            std::vector<std::string> stored;
            void InsertStore(const StoreRecord& record, std::int32_t) override { stored.push_back(record.StoreUrl); }
        } sink;
        TakerLog events;
        const std::atomic_bool stop{false};
        StoreCollector collector({sink, fetcher, events, stop, rules});
        collector.BeginSubCategory(Ladies.SubCategoryId);
        collector.Take(storeUrl("a"));
        // Comparing the whole list also shows that a store costs one request and no more.
        EXPECT_EQ(fetcher.Requested, std::vector<std::string>{c.requested});
        EXPECT_EQ(sink.stored, std::vector<std::string>{storeUrl("a")}); // kept under the store's URL
        EXPECT_EQ(collector.RequestUrl(), c.requested);
    }
}

} // namespace

// The walk of the item search service over a service simulated here: sorted
// hits, hits 1 to 999 of a query shown, and answers that contradict the request.
#include "run/SearchWalk.h"

#include "support/ErrorKind.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

using namespace kestrel;

namespace {

struct Item {
    long Price;
    std::string Code;
};

// The service over items already in its order (by price, ties as listed).
class Service {
public:
    explicit Service(std::vector<Item> items) : m_items(std::move(items))
    {
        // A stable sort keeps ties as listed, so the pages of one price neither overlap nor leave
        // gaps from one request to the next.
        std::stable_sort(m_items.begin(), m_items.end(),
                         [](const Item& a, const Item& b) { return a.Price < b.Price; });
    }

    // Start counts from 1, so Start 901 with 99 results gives the elements 900 to 998. Available
    // is the number of matches in the price range, including those past hit 999, which is how a
    // walk can learn of hits it will never be shown.
    SearchPage Answer(const SearchRequest& request)
    {
        ++Requests;
        // Start 901 may ask for 99 results, as 901 + 99 = 1000, but not for 100.
        EXPECT_LE(request.Start + request.Results, 1000) << "the service refuses this";
        std::vector<const Item*> found;
        for (const Item& item : m_items)
            if (item.Price >= request.PriceFrom && item.Price <= request.PriceTo)
                found.push_back(&item);
        SearchPage page;
        page.Available = static_cast<long>(found.size());
        for (long i = request.Start - 1; i < static_cast<long>(found.size()) && i < request.Start - 1 + request.Results;
             ++i)
            page.Hits.push_back(SearchHit{found[i]->Code, found[i]->Price, "https://s/" + found[i]->Code + "/", ""});
        page.Returned = static_cast<long>(page.Hits.size());
        // An empty page has 0 as its first position, whatever start was asked.
        page.First = page.Returned ? request.Start : 0;
        return page;
    }

    int Requests = 0;

private:
    std::vector<Item> m_items;
};

// The prefix keeps the codes of different groups apart. Two groups with the same prefix would
// share codes, and the walk would take their hits for ones it has already read.
std::vector<Item> itemsAt(long price, int count, const std::string& prefix)
{
    std::vector<Item> items;
    for (int i = 0; i < count; ++i)
        items.push_back({price, prefix + std::to_string(i)});
    return items;
}

struct WalkResult {
    std::vector<std::string> Read; // codes, in the order the walk read them
    std::vector<SearchCapNotice> Notices;
    std::vector<SearchRequest> Requests;
};

// Takes the walk by value, so a test can pass one that resumes from a cursor or move in one that
// is partly done. Each turn asks the walk for a request, has the service answer it and gives the
// answer back before asking for the next.
WalkResult walkAll(Service& service, SearchWalk walk = SearchWalk())
{
    WalkResult result;
    while (const auto request = walk.Next()) {
        result.Requests.push_back(*request);
        const SearchStep step = walk.Take(service.Answer(*request));
        for (const SearchHit& hit : step.NewHits)
            result.Read.push_back(hit.Code);
        if (step.CapNotice)
            result.Notices.push_back(*step.CapNotice);
        // Stops a walk that would go on for ever, so that the test gets to its checks.
        if (result.Requests.size() > 10000)
            break;
    }
    return result;
}

std::vector<Item> concat(std::initializer_list<std::vector<Item>> parts)
{
    std::vector<Item> all;
    for (const auto& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

} // namespace

TEST(SearchWalk, EveryShownHitIsReadOnceAndNoAnswerIsThrownAway)
{
    std::vector<Item> spread;
    // The multiplier and the modulus share no factor, so the 2,500 prices all differ. They lie
    // between 100 and 49,900 and come in no order; the service sorts them.
    for (int i = 0; i < 2500; ++i)
        spread.push_back({100 + (i * 7919) % 49801, "s" + std::to_string(i)});
    const struct {
        const char* name;
        std::vector<Item> items;
        std::size_t read;         // distinct hits the walk can reach
        // For 950 hits, nine pages of 100 reach hit 900 and a tenth from 901 asks for 99, which
        // makes 10. A price over the cap may cost one request more to look above it, but at the
        // highest price there is nothing above, so 10 is the limit there too.
        int maxRequests;          // the requests it may make
        std::vector<long> capped; // prices told as over the cap
    } cases[] = {
        {"nothing", {}, 0, 1, {}},
        {"one page", itemsAt(500, 12, "a"), 12, 1, {}},
        {"950 hits: the last page asks for 99", itemsAt(500, 950, "a"), 950, 10, {}},
        {"exactly 999", itemsAt(500, 999, "a"), 999, 10, {}},
        {"1,000 at one price: the 1,000th cannot be shown", itemsAt(500, 1000, "a"), 999, 11, {500}},
        {"a price over the cap after others",
         concat({itemsAt(100, 30, "a"), itemsAt(500, 1200, "b"), itemsAt(600, 10, "c")}),
         30 + 999 + 10,
         24,
         {500}},
        {"a price of 1,500 between others",
         concat({itemsAt(300, 400, "a"), itemsAt(1980, 1500, "b"), itemsAt(2000, 300, "c")}),
         400 + 999 + 300,
         30,
         {1980}},
        {"spread prices", spread, 2500, 28, {}},
        // The slice after a boundary in a cluster reads again what it read of the cluster (26 against 21 at best).
        {"a boundary in a cluster",
         concat({itemsAt(100, 950, "a"), itemsAt(200, 500, "b"), itemsAt(300, 600, "c")}),
         2050,
         26,
         {}},
        {"the highest price over the cap", itemsAt(MaxSearchPrice, 1200, "z"), 999, 10, {MaxSearchPrice}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Service service(c.items);
        const WalkResult result = walkAll(service);
        // The set drops repeated codes, so a difference in size means that some hit was handed out
        // as new more than once.
        const std::set<std::string> distinct(result.Read.begin(), result.Read.end());
        EXPECT_EQ(distinct.size(), result.Read.size()) << "a hit read twice";
        EXPECT_EQ(result.Read.size(), c.read);
        EXPECT_LE(service.Requests, c.maxRequests);
        std::vector<long> capped;
        for (const SearchCapNotice& notice : result.Notices)
            capped.push_back(notice.Price);
        // Compares whole lists, so a price told twice, told in the wrong order or told without
        // need fails as well.
        EXPECT_EQ(capped, c.capped);
        for (const SearchRequest& request : result.Requests)
            EXPECT_LE(request.Start + request.Results, 1000);
    }
}

TEST(SearchWalk, APriceOverTheCapIsToldWithItsHitsAndThoseUnread)
{
    // The crowded price starts at hit 401 in one list and at hit 41 in the other, so the first
    // slice shows 599 of its hits or 959. The notice must be the same in both, however much was
    // read before the price got a slice of its own.
    for (const auto& items : {concat({itemsAt(300, 400, "a"), itemsAt(1980, 1500, "b"), itemsAt(2000, 300, "c")}),
                              concat({itemsAt(300, 40, "a"), itemsAt(1980, 1500, "b"), itemsAt(2000, 300, "c")})}) {
        Service service(items);
        const WalkResult result = walkAll(service);
        // Ends the test when the count is wrong, since the lines below index the first notice.
        ASSERT_EQ(result.Notices.size(), 1u);
        EXPECT_EQ(result.Notices[0].Price, 1980);
        EXPECT_EQ(result.Notices[0].Hits, 1500);
        // Of the 1,500 hits, 999 can be shown, which leaves 501.
        EXPECT_EQ(result.Notices[0].Unread, 501);
    }
}

TEST(SearchWalk, WithoutAResultsPlaceholderASliceEndsAtThe900thHit)
{
    Service service(concat({itemsAt(100, 950, "a"), itemsAt(200, 100, "b")}));
    // With false as its second argument the walk can't shorten its last page, so each request is
    // for 100. A start of 901 would then reach 1001, which makes 801 the last start allowed and
    // 900 the last hit. Of the 950 hits at price 100, 50 stay unread.
    const WalkResult result = walkAll(service, SearchWalk({}, false));
    EXPECT_EQ(result.Read.size(), 1000u) << "900 of the price that holds 950, and the 100 above";
    ASSERT_EQ(result.Notices.size(), 1u);
    EXPECT_EQ(result.Notices[0].Hits, 950);
    EXPECT_EQ(result.Notices[0].Unread, 50);
    for (const SearchRequest& request : result.Requests) {
        EXPECT_EQ(request.Results, 100);
        EXPECT_LE(request.Start, 801);
    }
}

TEST(SearchWalk, AResumedWalkGoesOnFromItsCursorWithoutRereadingWhatItKept)
{
    Service service(concat({itemsAt(100, 600, "a"), itemsAt(200, 700, "b"), itemsAt(300, 50, "c")}));
    SearchWalk first;
    std::vector<std::string> read;
    SearchCursor kept;
    // With pages of 100, eight answers read the 600 hits at price 100 and 200 of the 700 at price
    // 200. The walk thus breaks off inside a price, where going on by price alone would either
    // repeat hits or lose some.
    for (int i = 0; i < 8; ++i) {
        const SearchStep step = first.Take(service.Answer(*first.Next()));
        for (const SearchHit& hit : step.NewHits)
            read.push_back(hit.Code);
        // Only the latest cursor is kept; it is all that the second walk gets from the first.
        kept = step.Cursor;
    }
    const WalkResult rest = walkAll(service, SearchWalk(kept));
    read.insert(read.end(), rest.Read.begin(), rest.Read.end());
    // The lists hold 600 + 700 + 50 = 1,350 hits. The set's size shows that none was lost, and the
    // vector's size on the next line that none was read twice.
    EXPECT_EQ(std::set<std::string>(read.begin(), read.end()).size(), 1350u);
    EXPECT_EQ(read.size(), 1350u);
}

TEST(SearchWalk, AFailedPageIsAskedAgainFromTheCursorOnlyWhenTheSliceGotAnywhere)
{
    Service service(itemsAt(100, 300, "a"));
    SearchWalk walk;
    EXPECT_FALSE(walk.Restart()) << "nothing read yet: no new slice would get further";
    walk.Take(service.Answer(*walk.Next()));
    // After one page there is something to go on from, so a new slice is granted. It starts at the
    // price last reached and at hit 1, and not at the page that failed.
    ASSERT_TRUE(walk.Restart());
    const SearchRequest again = *walk.Next();
    EXPECT_EQ(again.Start, 1);
    EXPECT_EQ(again.PriceFrom, 100);
    // Moving the walk takes its memory of the codes already read along; a fresh walk would read
    // all 300 again.
    const WalkResult rest = walkAll(service, std::move(walk));
    EXPECT_EQ(rest.Read.size(), 200u) << "the 100 read before are known by their codes";
}

TEST(SearchWalk, AnswersThatContradictTheRequestEndTheWalk)
{
    // Builds an answer whose counts agree with its hits, so that a case contradicts the request
    // only in what it sets on purpose. The position of the first hit is 1 unless given, and 0 for
    // an empty page.
    const auto page = [](long available, std::vector<std::pair<long, std::string>> hits, long first = 1) {
        SearchPage p;
        p.Available = available;
        for (auto& [price, code] : hits)
            p.Hits.push_back(SearchHit{code, price, "https://s/x/", ""});
        p.Returned = static_cast<long>(p.Hits.size());
        p.First = p.Returned ? first : 0;
        return p;
    };
    // Each case is one walk and the answers fed to it in turn. In the two-page case both pages are
    // sorted in themselves, and the break shows only when price 40 at hit 101 follows price 50 at
    // hit 100.
    const struct {
        const char* name;
        std::vector<SearchPage> answers;
        const char* message;
        long from = 0; // where the walk stands
    } cases[] = {
        {"not sorted", {page(3, {{300, "a"}, {200, "b"}, {400, "c"}})}, "not sorted by price"},
        {"below the price asked", {page(3, {{50, "a"}})}, "outside the prices asked", 100},
        {"sorted on one page, not across two",
         {page(1500, std::vector<std::pair<long, std::string>>(100, {50, "a"})), page(1500, {{40, "z"}}, 101)},
         "not sorted"},
        {"an empty page while its total promises more", {page(500, {})}, "no hits although its total promises 500"},
        {"a hit without a price",
         {[] {
             SearchPage p;
             // The counts fit the single hit, so the missing price is the only thing wrong with
             // this page.
             p.Available = p.Returned = p.First = 1;
             p.Hits.push_back(SearchHit{"a", std::nullopt, "u", ""});
             return p;
         }()},
         "without a price"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The cursor sets the price the walk starts from. For the case with 100, a hit at 50 lies
        // below what was asked.
        SearchWalk walk(SearchCursor{c.from, {}});
        try {
            for (const SearchPage& answer : c.answers)
                walk.Take(answer);
            ADD_FAILURE() << "taken";
        } catch (const Error& e) {
            EXPECT_EQ(e.Kind(), ErrorKind::SearchAnswer);
            // Looks for a part of the message only, as all cases share one error kind and the text
            // tells which check spoke.
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
}

TEST(SearchWalk, AServiceThatIgnoresThePriceFilterCannotMakeTheWalkLoop)
{
    // Every answer is the same 1,500 hits at one price whatever was asked.
    Service liar(itemsAt(700, 1500, "x"));
    SearchWalk walk;
    int requests = 0;
    try {
        while (const auto request = walk.Next()) {
            SearchRequest any = *request;
            // The start and the number of results stay as asked, so the pages themselves look
            // sound. The lie shows once the walk asks for prices above 700 and still gets hits at
            // 700.
            any.PriceFrom = 0; // the filter ignored
            walk.Take(liar.Answer(any));
            // Bounds the loop, so a walk that keeps asking fails the test and doesn't hang it.
            ASSERT_LT(++requests, 100);
        }
        // Ending without an error would be wrong too: the caller would take the result for the
        // whole list.
        ADD_FAILURE() << "the walk ended as if complete";
    } catch (const Error& e) {
        EXPECT_EQ(e.Kind(), ErrorKind::SearchAnswer);
    }
}

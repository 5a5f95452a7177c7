// The run's modes against a fake mall and a fake store sink, in-process: what
// each case serves, what the sink holds before, and what it holds after,
// with the run's events and the sink's commits in one log.
#include "http/Hosts.h"
#include "run/CollectionRun.h"
#include "run/Fetcher.h"
#include "run/StoreSink.h"
#include "run/StoreSource.h"
#include "support/EucJpBytes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

using namespace kestrel;
using kestrel::test::toEucJp;

namespace {

// Both sub-categories belong to the parent Fashion, whose id comes first in the listing paths. The
// expected logs write them as 2494 and 2495.
constexpr std::int32_t Ladies = 2494;
constexpr std::int32_t Mens = 2495;
constexpr std::int32_t Fashion = 13457;

// The target begins with its own slash. The host comes from MallHost(), so the keys of the fake
// mall match the URLs the run asks for.
std::string mallUrl(const std::string& target)
{
    return "http://" + MallHost() + target;
}
std::string storeUrl(const std::string& id)
{
    return "http://" + StoreHost() + "/" + id + "/";
}
// The first page has no query, the later ones do: page 2 of Ladies is
// "/category/13457/2494/stores/?page=2". The mall is looked up by exact URL, so this spelling must
// match what the run requests.
std::string listingTarget(std::int32_t subCategoryId, int page = 1)
{
    const std::string first = "/category/" + std::to_string(Fashion) + "/" + std::to_string(subCategoryId) + "/stores/";
    return page == 1 ? first : first + "?page=" + std::to_string(page);
}

// A URL as the log writes it: a store by its id, a mall page by its path.
std::string shortUrl(const std::string& url)
{
    const std::string store = "http://" + StoreHost() + "/";
    const std::string mall = "http://" + MallHost();
    if (url.rfind(store, 0) == 0) {
        std::string id = url.substr(store.size());
        // The order of the tails matters. "a/info.html" loses "info.html" and becomes "a/", then
        // loses the slash and becomes "a"; the other way round the slash would stay. A store's
        // page and its address thus get the same short form, which the sink relies on to compare
        // them.
        for (const std::string tail : {"info.html", "/"})
            if (id.size() >= tail.size() && id.compare(id.size() - tail.size(), tail.size(), tail) == 0)
                id.erase(id.size() - tail.size());
        return id;
    }
    if (url.rfind(mall, 0) == 0)
        return url.substr(mall.size());
    return url;
}

struct Listing {
    std::vector<std::string> stores;   // ids, in page order
    std::string next;                  // target of the next page
    std::vector<std::string> narrower; // targets of narrower listings
};

// Builds a listing with the parts that the run is expected to follow. Stores keep the order given,
// which is the order the expected logs show them in.
std::string listingPage(const Listing& listing)
{
    std::string html = "<!DOCTYPE html><html><head><meta charset=\"EUC-JP\"><title>list</title></head><body>\n"
                       "<dl><dt>カテゴリ</dt><ul><li>L</li></ul></dl>\n";
    // Without narrower listings the whole block is left out, not written empty, and the same goes
    // for the next link below. A plain listing is therefore the end of its walk.
    if (!listing.narrower.empty()) {
        html += "<dl><dt><span>カテゴリで絞る</span></dt><ul>";
        for (const auto& n : listing.narrower)
            html += "<li><a href=\"" + mallUrl(n) + "\">narrower</a></li>";
        html += "</ul></dl>\n";
    }
    for (const auto& id : listing.stores)
        html += "<div class=\"store\"><a href=\"" + storeUrl(id) + "\">" + id + "</a></div>\n";
    if (!listing.next.empty())
        html +=
            "<li class=\"elNext\"><a href=\"" + mallUrl(listing.next) + "\" rel=\"next\"><span>次へ</span></a></li>\n";
    html += "<!-- /gd2ColumnB2 -->\n</body></html>\n";
    return html;
}

// The company name is made from the id, so FakeSink::InsertStore can tell that a record was read
// from the right page and that its Japanese text was decoded correctly from the EUC-JP bytes.
std::string storePage(const std::string& id)
{
    return toEucJp("<html><head><meta charset=\"EUC-JP\"></head><body><table>"
                   "<tr><th>会社名（商号）</th><td>株式会社" +
                   id + "</td></tr><tr><th>ストア名</th><td>" + id + "ストア</td></tr></table></body></html>");
}

// One URL the fake mall knows: a body, or a failing status.
struct Answer {
    std::string body;
    // The default lets a page be given as its body alone; failing() sets another status with an
    // empty body.
    int status = 200;
};

// Maps full URLs to answers. The builder methods return the same object so that a case can chain
// them, and the result is copied out of the temporary before it goes away. A URL that no method
// added is answered with 404 by FakeFetcher.
struct Mall {
    std::map<std::string, Answer> pages;

    Mall& listing(const std::string& target, std::vector<std::string> stores, std::string next = "",
                  std::vector<std::string> narrower = {})
    {
        pages[mallUrl(target)] = {listingPage({std::move(stores), std::move(next), std::move(narrower)})};
        return *this;
    }
    // The page is served under info.html, while listings link to the store's address without it.
    // The run has to get from one to the other itself.
    Mall& stores(const std::vector<std::string>& ids)
    {
        for (const auto& id : ids)
            pages[storeUrl(id) + "info.html"] = {storePage(id)};
        return *this;
    }
    // Takes a full URL, unlike listing(), which takes a target. An answer already stored for that
    // URL is replaced.
    Mall& failing(const std::string& url, int status)
    {
        pages[url] = {"", status};
        return *this;
    }
};

// What the run left in a store sink: only what was committed counts.
struct SinkState {
    std::map<std::int32_t, std::vector<std::string>> stores; // ids, in the order stored
    std::set<std::int32_t> started;                          // by a run that did not finish them
    std::set<std::int32_t> finished;
    std::map<std::int32_t, std::vector<std::string>> failures; // store ids, or listing targets, in order

    // Compares the maps entry by entry, so an id with an empty list differs from an id that is
    // absent. The order within each list of stores or failures counts too.
    bool operator==(const SinkState&) const = default;
};

// GoogleTest calls this by its name when a comparison fails, and prints the two states as lines
// instead of raw bytes.
void PrintTo(const SinkState& state, std::ostream* os)
{
    for (const auto& [id, stores] : state.stores) {
        *os << "\n  stores " << id << ":";
        for (const auto& s : stores)
            *os << " " << s;
    }
    for (const auto id : state.started)
        *os << "\n  started " << id;
    for (const auto id : state.finished)
        *os << "\n  finished " << id;
    for (const auto& [id, urls] : state.failures) {
        *os << "\n  failures " << id << ":";
        for (const auto& u : urls)
            *os << " " << u;
    }
}

// Raised by the fake mall where a case kills the process: no code of the run
// may act on it, so it is no std::exception and the sink stops taking commits.
struct Killed {};

// Keeps two layers: m_state is what would survive a kill, m_pending and m_pendingClears are the
// group not yet committed. Only stores and the clearing of their failures wait for CommitGroup;
// started, finished and failure marks go straight into m_state. The log is held by reference and
// shared with EventLog, so commits appear between the events in their true order.
class FakeSink final : public IStoreSink {
public:
    FakeSink(SinkState state, std::vector<std::string>& log) : m_state(std::move(state)), m_log(log) {}

    const SinkState& State() const { return m_state; }
    bool GroupOpen() const { return !m_pending.empty() || !m_pendingClears.empty(); }
    // From here on CommitGroup does nothing and an insert fails the test, so code that runs while
    // the exception passes through the run cannot save the open group.
    void Kill() { m_killed = true; }

    // Finds a category for any id, so no case here covers an unknown one. Ids other than Ladies
    // get the name used for Mens.
    std::optional<Category> FindCategory(std::int32_t subCategoryId) override
    {
        return Category::Create(Fashion, "ファッション", subCategoryId,
                                subCategoryId == Ladies ? "レディースファッション" : "メンズファッション");
    }
    bool StoreExists(std::int32_t subCategoryId, const std::string& storeUrl) override
    {
        const auto has = [&](const std::vector<std::string>& ids) {
            return std::find(ids.begin(), ids.end(), shortUrl(storeUrl)) != ids.end();
        };
        // Stores waiting in the open group count as present, so a repeat is found before the
        // commit as well. The search is per sub-category: the first case stores "a" under both
        // Ladies and Mens.
        return has(m_state.stores[subCategoryId]) || has(m_pending[subCategoryId]);
    }
    void InsertStore(const StoreRecord& storePage, std::int32_t subCategoryId) override
    {
        // A failed ASSERT returns from this method, so a record that arrives after a kill or with
        // the wrong company name is not added.
        ASSERT_FALSE(m_killed);
        ASSERT_EQ(storePage.CompanyName, "株式会社" + shortUrl(storePage.StoreUrl));
        m_pending[subCategoryId].push_back(shortUrl(storePage.StoreUrl));
    }
    void InsertRetriedStore(const StoreRecord& storePage, std::int32_t subCategoryId) override
    {
        InsertStore(storePage, subCategoryId);
        // The clearing joins the same group as the store. If the failure were cleared at once, a
        // kill before the commit would lose the store and also the note that it must be fetched
        // again.
        m_pendingClears.emplace_back(subCategoryId, shortUrl(storePage.StoreUrl));
    }
    // Commits what is still open from earlier work first, then marks the sub-category started and
    // forgets its old failures. Its stores stay, which is what lets a resumed run skip them.
    void BeginSubCategory(std::int32_t subCategoryId) override
    {
        CommitGroup();
        m_state.started.insert(subCategoryId);
        m_state.finished.erase(subCategoryId);
        m_state.failures.erase(subCategoryId);
    }
    // Differs from BeginSubCategory in that the stores are deleted as well. Only committed stores
    // are left to delete, since the call before has closed the group.
    void RestartSubCategory(std::int32_t subCategoryId) override
    {
        BeginSubCategory(subCategoryId);
        m_state.stores.erase(subCategoryId);
    }
    void ReopenSubCategories(const std::vector<std::int32_t>& subCategoryIds) override
    {
        CommitGroup();
        for (const auto id : subCategoryIds)
            if (m_state.finished.erase(id))
                m_state.started.insert(id);
    }
    void FinishSubCategory(std::int32_t subCategoryId) override
    {
        // Marked finished while some of its stores could still be lost to a kill.
        EXPECT_FALSE(GroupOpen()) << "finished " << subCategoryId << " before its stores were committed";
        m_state.started.erase(subCategoryId);
        m_state.finished.insert(subCategoryId);
    }
    // Written at once and outside the group, so a failure outlives a kill that loses the stores
    // around it. A URL recorded twice is listed twice, unlike in ReplaceFailure.
    void RecordFailure(std::int32_t subCategoryId, const RunFailure& failure) override
    {
        m_state.failures[subCategoryId].push_back(shortUrl(failure.Url));
    }
    void ClearFailure(std::int32_t subCategoryId, const std::string& url) override
    {
        auto& urls = m_state.failures[subCategoryId];
        urls.erase(std::remove(urls.begin(), urls.end(), shortUrl(url)), urls.end());
        // The entry goes with its last URL, because an empty list would make the state differ from
        // an expected one without failures.
        if (urls.empty())
            m_state.failures.erase(subCategoryId);
    }
    // A URL already listed keeps its place and is not added again. The message is not kept, so
    // there is nothing else to update.
    void ReplaceFailure(std::int32_t subCategoryId, const RunFailure& failure) override
    {
        auto& urls = m_state.failures[subCategoryId];
        if (std::find(urls.begin(), urls.end(), shortUrl(failure.Url)) == urls.end())
            urls.push_back(shortUrl(failure.Url));
    }
    bool SubCategoryFinished(std::int32_t subCategoryId) override { return m_state.finished.count(subCategoryId) > 0; }
    std::vector<std::string> FailedStoreUrls(std::int32_t subCategoryId) override
    {
        std::vector<std::string> urls;
        // The failures hold store ids and listing targets side by side. Targets such as
        // "/category/13457/2494/stores/?page=2" contain a slash and ids do not, which is how the
        // stores are picked out.
        for (const auto& id : m_state.failures[subCategoryId])
            if (id.find('/') == std::string::npos)
                urls.push_back(storeUrl(id));
        return urls;
    }
    // Moves the pending stores into the state in the order they came and then clears their
    // failures. One log line names the whole group, for example "commit a b", so a case can check
    // where the group ended. Without an open group no line is written.
    void CommitGroup() override
    {
        if (m_killed || !GroupOpen())
            return;
        std::string line = "commit";
        for (auto& [id, ids] : m_pending) {
            for (const auto& s : ids) {
                m_state.stores[id].push_back(s);
                line += " " + s;
            }
        }
        // The queue holds short ids, while ClearFailure expects a URL and shortens it again, so
        // the URL is rebuilt here.
        for (const auto& [id, url] : m_pendingClears)
            ClearFailure(id, storeUrl(url));
        m_pending.clear();
        m_pendingClears.clear();
        m_log.push_back(line);
    }

private:
    SinkState m_state;
    std::vector<std::string>& m_log;
    std::map<std::int32_t, std::vector<std::string>> m_pending;
    std::vector<std::pair<std::int32_t, std::string>> m_pendingClears;
    bool m_killed = false;
};

// Answers from the mall, and can end the run at one chosen request, either by a stop or by a kill.
// It refers to the mall and to the stop flag without copying them, so both must outlive it.
class FakeFetcher final : public IFetcher {
public:
    FakeFetcher(const Mall& mall, std::atomic_bool& stop) : m_mall(mall), m_stop(stop) {}

    std::string stopAt; // the request under way when the stop comes
    std::string killAt; // the request under way when the process dies
    // Must be set whenever killAt is, because the kill is passed on through it.
    FakeSink* sink = nullptr;
    std::vector<std::string> requested;

    FetchedPage Fetch(const std::string& url) override
    {
        // Noted before the outcome is known, so requests that fail, stop or kill are in the list
        // too.
        requested.push_back(shortUrl(url));
        if (shortUrl(url) == killAt) {
            // The sink is closed before the throw; in the other order nothing would ever close it,
            // and a commit during unwinding would count.
            sink->Kill();
            throw Killed{};
        }
        if (shortUrl(url) == stopAt) {
            // The flag is the one the run watches, and it is set before the request breaks off. In
            // the stop case the run then commits "a" and ends with "end (stopped)", without
            // recording "b" as a failure.
            m_stop = true;
            throw HttpStopped();
        }
        // Looked up by the full URL, so any difference in spelling ends in the 404 below.
        const auto it = m_mall.pages.find(url);
        if (it == m_mall.pages.end())
            throw HttpFailure("HTTP/1.1 404 Not Found", HttpFailureKind::Status, 404);
        if (it->second.status != 200)
            throw HttpFailure("HTTP/1.1 " + std::to_string(it->second.status) + " Failed", HttpFailureKind::Status,
                              it->second.status);
        return {it->second.body, "text/html"};
    }
    void SetRetryListener(HttpClient::RetryListener) override {}
    void SetPaceListener(HttpClient::PaceListener) override {}

private:
    const Mall& m_mall;
    std::atomic_bool& m_stop;
};

// The events in the order they come, short enough for a table.
class EventLog final : public IRunEvents {
public:
    explicit EventLog(std::vector<std::string>& log) : m_log(log) {}

    // Turns each event into one line by testing its type in turn. An event of a type not named
    // here leaves no line, so the expected logs say nothing about it.
    void OnEvent(const RunEvent& event) override
    {
        if (const auto* e = std::get_if<SubCategoryStarted>(&event))
            m_log.push_back("start " + std::to_string(e->SubCategoryId));
        else if (const auto* e = std::get_if<SubCategorySkipped>(&event))
            m_log.push_back("already finished " + std::to_string(e->SubCategoryId));
        else if (const auto* e = std::get_if<StoreStored>(&event))
            m_log.push_back("stored " + shortUrl(e->StoreUrl));
        else if (const auto* e = std::get_if<StoreSkipped>(&event))
            m_log.push_back("skipped " + shortUrl(e->StoreUrl));
        else if (const auto* e = std::get_if<RunFailure>(&event))
            m_log.push_back("failed " + shortUrl(e->Url) + ": " + e->Message);
        else if (const auto* e = std::get_if<RunWarning>(&event))
            m_log.push_back("warning " + shortUrl(e->Url) + ": " + e->Message);
        else if (const auto* e = std::get_if<SubCategoryFinished>(&event))
            m_log.push_back("finished " + std::to_string(e->SubCategoryId));
        else if (const auto* e = std::get_if<RunFinished>(&event))
            m_log.push_back(e->Stopped ? "end (stopped)" : "end");
    }

private:
    std::vector<std::string>& m_log;
};

// The rows in cases() fill these fields by position, so a new field or another order here changes
// the meaning of every row.
struct RunCase {
    const char* name;
    Mall mall;
    SinkState before;
    RunMode mode;
    std::vector<std::int32_t> ids;
    std::string stopAt;
    SinkState after;
    std::vector<std::string> log;
};

// These are targets without a host, the form shortUrl gives to mall pages, so they serve in the
// mall, in the expected failures and in the log. Narrow is spelled out because its path has one
// level more than listingTarget can build.
const std::string L1 = listingTarget(Ladies);
const std::string L2 = listingTarget(Ladies, 2);
const std::string M1 = listingTarget(Mens);
const std::string Narrow = "/category/13457/2494/31/stores/";

// In each row the sink states read as stores, started, finished, failures. A sub-category that was
// begun must end up in started or in finished: a failing store page still lets it finish, while a
// failing listing page or a stop leaves it started for a later run.
std::vector<RunCase> cases()
{
    // In the first row L1 gives a and b, its next page L2 gives c and skips a, and only then comes
    // Narrow, with d new and b skipped. Each page ends in its own commit, and "finished 2494"
    // follows the last of them. Mens stores "a" anew.
    return {
        {"CollectWalksNextPagesAndNarrowerListingsAndCommitsPerPage",
         Mall()
             .listing(L1, {"a", "b"}, L2, {Narrow})
             .listing(L2, {"c", "a"})
             .listing(Narrow, {"d", "b"})
             .listing(M1, {"a"})
             .stores({"a", "b", "c", "d"}),
         {},
         RunMode::Collect,
         {Ladies, Mens},
         "",
         {{{Ladies, {"a", "b", "c", "d"}}, {Mens, {"a"}}}, {}, {Ladies, Mens}, {}},
         {"start 2494", "stored a", "stored b", "commit a b", "stored c", "skipped a", "commit c", "stored d",
          "skipped b", "commit d", "finished 2494", "start 2495", "stored a", "commit a", "finished 2495", "end"}},

        {"CollectDeletesTheOldStoresAndReopensWhatAnEarlierRunFinished",
         Mall().listing(L1, {"a"}).stores({"a"}),
         {{{Ladies, {"old"}}, {Mens, {"m"}}}, {}, {Ladies, Mens}, {{Ladies, {"gone"}}}},
         RunMode::Collect,
         {Ladies},
         "",
         {{{Ladies, {"a"}}, {Mens, {"m"}}}, {}, {Ladies, Mens}, {}},
         {"start 2494", "stored a", "commit a", "finished 2494", "end"}},

        {"ResumeLeavesFinishedSubCategoriesAndFetchesOnlyTheMissingStores",
         Mall().listing(L1, {"l"}).listing(M1, {"m1", "m2", "m3"}).stores({"l", "m1", "m2", "m3"}),
         {{{Ladies, {"l"}}, {Mens, {"m1"}}}, {Mens}, {Ladies}, {}},
         RunMode::Resume,
         {Ladies, Mens},
         "",
         {{{Ladies, {"l"}}, {Mens, {"m1", "m2", "m3"}}}, {}, {Ladies, Mens}, {}},
         {"already finished 2494", "start 2495", "skipped m1", "stored m2", "stored m3", "commit m2 m3",
          "finished 2495", "end"}},

        {"RetryFailedFetchesOnlyTheFailedStoresAndKeepsWhatFailsAgain",
         Mall().stores({"flaky"}).failing(storeUrl("broken") + "info.html", 500),
         {{{Ladies, {"ok", "there"}}}, {}, {Ladies}, {{Ladies, {"flaky", "there", "broken"}}}},
         RunMode::RetryFailed,
         {Ladies},
         "",
         {{{Ladies, {"ok", "there", "flaky"}}}, {}, {Ladies}, {{Ladies, {"broken"}}}},
         {"start 2494", "stored flaky", "skipped there", "failed broken: HTTP/1.1 500 Failed", "commit flaky",
          "finished 2494", "end"}},

        {"AStopKeepsWhatWasStoredAndLeavesTheSubCategoryUnfinished",
         Mall().listing(L1, {"a", "b", "c"}).listing(M1, {"m"}).stores({"a", "b", "c", "m"}),
         {},
         RunMode::Collect,
         {Ladies, Mens},
         "b",
         {{{Ladies, {"a"}}}, {Ladies}, {}, {}},
         {"start 2494", "stored a", "commit a", "end (stopped)"}},

        {"AFailingListingPageKeepsItsSubCategoryUnfinishedAndTheRunGoesOn",
         Mall().listing(L1, {"a"}, L2).failing(mallUrl(L2), 503).listing(M1, {"m"}).stores({"a", "m"}),
         {},
         RunMode::Collect,
         {Ladies, Mens},
         "",
         {{{Ladies, {"a"}}, {Mens, {"m"}}}, {Ladies}, {Mens}, {{Ladies, {L2}}}},
         {"start 2494", "stored a", "commit a", "failed " + L2 + ": HTTP/1.1 503 Failed", "start 2495", "stored m",
          "commit m", "finished 2495", "end"}},

        {"AFailingStorePageIsRecordedAndItsSubCategoryStillFinishes",
         Mall().listing(L1, {"a", "bad", "c"}).stores({"a", "c"}).failing(storeUrl("bad") + "info.html", 500),
         {},
         RunMode::Collect,
         {Ladies},
         "",
         {{{Ladies, {"a", "c"}}}, {}, {Ladies}, {{Ladies, {"bad"}}}},
         {"start 2494", "stored a", "failed bad: HTTP/1.1 500 Failed", "stored c", "commit a c", "finished 2494",
          "end"}},
    };
}

TEST(RunCasesTest, EachModeLeavesTheSinkAsExpected)
{
    // Each case gets its own log, stop flag, sink and fetcher, so a stop in one case cannot reach
    // the next. The sink and the events write to the same log, and comparing it checks the order
    // of commits against events as well as their content.
    for (const RunCase& c : cases()) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> log;
        std::atomic_bool stop{false};
        FakeSink sink(c.before, log);
        FakeFetcher fetcher(c.mall, stop);
        fetcher.stopAt = c.stopAt;
        EventLog events(log);
        CollectionRun(sink, fetcher, events, stop, {nullptr, c.mode}).Execute(c.ids);
        EXPECT_EQ(sink.State(), c.after);
        EXPECT_EQ(log, c.log);
        // Holds after a stop too: the run must not return with stores still waiting.
        EXPECT_FALSE(sink.GroupOpen());
    }
}

// A kill loses at most the group under way; a resumed run fetches it again and
// ends where a run without the kill would have.
TEST(RunCasesTest, AKillLosesAtMostTheOpenGroupAndResumeFetchesItAgain)
{
    // The first page can commit before the kill, while the second is cut at its last store, with c
    // and d already inserted but not committed.
    const Mall mall = Mall()
                          .listing(L1, {"a", "b"}, L2)
                          .listing(L2, {"c", "d", "e"})
                          .listing(M1, {"m"})
                          .stores({"a", "b", "c", "d", "e", "m"});
    std::vector<std::string> log;
    std::atomic_bool stop{false};
    SinkState afterKill;
    {
        FakeSink sink({}, log);
        FakeFetcher fetcher(mall, stop);
        fetcher.killAt = "e";
        fetcher.sink = &sink;
        EventLog events(log);
        // Killed must come out of Execute unchanged; a run that caught it and went on would fail
        // here.
        EXPECT_THROW(CollectionRun(sink, fetcher, events, stop, {nullptr, RunMode::Collect}).Execute({Ladies, Mens}),
                     Killed);
        afterKill = sink.State();
    }
    // c and d were reported stored, but their page's group never committed.
    EXPECT_EQ(afterKill, (SinkState{{{Ladies, {"a", "b"}}}, {Ladies}, {}, {}}));

    // The second run starts from a new sink that knows only the committed state, as a new process
    // would.
    log.clear();
    FakeSink sink(afterKill, log);
    FakeFetcher fetcher(mall, stop);
    EventLog events(log);
    CollectionRun(sink, fetcher, events, stop, {nullptr, RunMode::Resume}).Execute({Ladies, Mens});
    // The listings are read again from the start, but a and b are not fetched because the sink has
    // them. Then come c and d, lost with their group, e, and Mens, which the first run never
    // reached.
    EXPECT_EQ(fetcher.requested, (std::vector<std::string>{L1, L2, "c", "d", "e", M1, "m"}));
    EXPECT_EQ(sink.State(), (SinkState{{{Ladies, {"a", "b", "c", "d", "e"}}, {Mens, {"m"}}}, {}, {Ladies, Mens}, {}}));
}

// A list has no pages: its stores are committed a chunk at a time, so a kill
// loses at most the chunk under way and the next run fetches only the rest.
TEST(RunCasesTest, AKillDuringAListOfStoresLosesAtMostTheChunkUnderWay)
{
    std::vector<std::string> ids;
    for (int i = 0; i < 150; ++i)
        ids.push_back("s" + std::to_string(i));
    // The kill at s120 has to fall after the first chunk's commit and before the second's, so
    // StoresPerChunk must suit that: at 60, two chunks would already be committed by then.
    const std::vector<std::string> firstChunk(ids.begin(), ids.begin() + StoresPerChunk);
    const std::vector<std::string> rest(ids.begin() + StoresPerChunk, ids.end());
    // Both ways of working through a plain list are run twice, first up to the kill and then to
    // the end. The retry uses the same mode again, since the failures still recorded are its list.
    const struct {
        const char* name;
        RunMode first;
        RunMode again;
        bool storeList; // else the failed stores of the last run
    } cases[] = {
        {"a store list, resumed", RunMode::Collect, RunMode::Resume, true},
        {"the failed stores, retried again", RunMode::RetryFailed, RunMode::RetryFailed, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Mall mall = Mall().stores(ids);
        // StoreIds is set only for the store list; in the other case the run has to take its
        // stores from the failures in the sink.
        const auto settings = [&](RunMode mode) {
            RunSettings run;
            run.Mode = mode;
            if (c.storeList)
                run.StoreIds = StoreIdList(ids);
            return run;
        };
        SinkState before;
        if (!c.storeList)
            before.failures[Ladies] = ids;
        std::vector<std::string> log;
        std::atomic_bool stop{false};
        SinkState afterKill;
        {
            FakeSink sink(before, log);
            FakeFetcher fetcher(mall, stop);
            fetcher.killAt = "s120";
            fetcher.sink = &sink;
            EventLog events(log);
            EXPECT_THROW(CollectionRun(sink, fetcher, events, stop, settings(c.first)).Execute({Ladies}), Killed);
            afterKill = sink.State();
        }
        // Exactly one chunk is kept: s120 is the 121st request, and the stores inserted since the
        // first commit are gone.
        EXPECT_EQ(afterKill.stores[Ladies], firstChunk);
        if (!c.storeList) {
            EXPECT_EQ(afterKill.failures[Ladies], rest); // cleared with their stores, not before
        }

        FakeSink sink(afterKill, log);
        FakeFetcher fetcher(mall, stop);
        EventLog events(log);
        CollectionRun(sink, fetcher, events, stop, settings(c.again)).Execute({Ladies});
        // The second run adds the rest behind the first chunk, so the full list comes out in its
        // original order with nothing stored twice.
        EXPECT_EQ(sink.State().stores.at(Ladies), ids);
        EXPECT_EQ(sink.State().failures.count(Ladies), 0u);
        // The list is walked again; only the stores the kill lost are fetched.
        EXPECT_EQ(fetcher.requested, rest);
    }
}

} // namespace

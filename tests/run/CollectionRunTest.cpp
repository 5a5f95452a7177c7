/*
 * Runs CollectionRun from end to end against a local web server and a database, then checks what
 * the run left behind: the requests the server saw, the rows in the table and the events sent to
 * the observer. Pages are files under the server's folder, while setRoute gives a target an answer
 * of its own, such as status 503. The server serves the whole process; database, observer, clients
 * and stop flag are new for each test. A test prepares pages and routes, calls run, and may steer
 * it from hooks that fire inside events or from a second thread that sets the flag.
 */
#include "run/CollectionRun.h"
#include "http/Hosts.h"
#include "http/HttpClient.h"
#include "pages/CompiledRules.h"
#include "store/Database.h"
#include "store/RunJournal.h"
#include "store/RunStore.h"
#include "support/EucJpBytes.h"
#include "support/SessionAccess.h"
#include "support/TempDir.h"
#include "support/TestHttpServer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <memory>
#include <thread>

using namespace kestrel;
using kestrel::test::TempDir;
using kestrel::test::TestHttpServer;
using kestrel::test::toEucJp;

namespace {

// One server per test process, serving a folder the tests write pages into.
class MallEnvironment : public ::testing::Environment {
public:
    // Called once, before the first test. The server starts on a folder that is still empty, so
    // pages written by the tests have to be picked up while it runs.
    void SetUp() override
    {
        server = std::make_unique<TestHttpServer>(root.path());
        // mallUrl and storeUrl ask for the host names at each call, after this point. A constant
        // URL at namespace scope would be built before it.
        server->exportHosts();
    }
    // Stops the server while root still exists; root goes when the environment itself is
    // destroyed.
    void TearDown() override { server.reset(); }

    TempDir root;
    std::unique_ptr<TestHttpServer> server;
};

// GoogleTest owns the environment and deletes it, so this pointer must not be deleted. The cast
// restores the type, because AddGlobalTestEnvironment returns its base class.
MallEnvironment* const mall = static_cast<MallEnvironment*>(::testing::AddGlobalTestEnvironment(new MallEnvironment));

// Catalogue rows that the shipped scripts hold.
constexpr std::int32_t Ladies = 2494; // ファッション > レディースファッション
constexpr std::int32_t Mens = 2495;   // ファッション > メンズファッション
constexpr std::int32_t Fashion = 13457;

// Puts bytes where the server finds the target. The leading slash is cut off, since a path joined
// with it would be absolute and replace the root folder. A target that ends in a slash becomes
// index.html, so /category/13457/2494/stores/ is written to category/13457/2494/stores/index.html.
void writeFile(const std::string& target, const std::string& bytes)
{
    auto path = mall->root.path() / target.substr(1);
    if (target.back() == '/')
        path /= "index.html";
    std::filesystem::create_directories(path.parent_path());
    // Binary mode keeps line ends and EUC-JP bytes as given. The stream is a temporary, so the
    // file is closed and complete by the end of the statement, before a run asks for it.
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string mallUrl(const std::string& target)
{
    return "http://" + MallHost() + target;
}
std::string storeUrl(const std::string& id)
{
    return "http://" + StoreHost() + "/" + id + "/";
}

// An empty narrower or next leaves that part of the page out, and a listing without next is the
// last page of its chain.
struct Listing {
    std::vector<std::string> names;    // category path
    std::vector<std::string> stores;   // store ids, in page order
    std::vector<std::string> narrower; // targets of narrower listings
    std::string next;                  // target of the next page
};

// A listing page shaped like the mall's, with links that must not be taken.
void writeListing(const std::string& target, const Listing& listing)
{
    // Two links that the walk must pass over stand at the top: an https one and one to a page
    // inside a store. If either were taken, requested() would show an extra target.
    std::string html = "<!DOCTYPE html><html><head><meta charset=\"EUC-JP\"><title>list</title></head><body>\n"
                       "<div id=\"nav\"><a href=\"https://" +
                       StoreHost() +
                       "/https-store/\">x</a>"
                       "<a href=\"http://" +
                       StoreHost() + "/deep/page.html\">x</a></div>\n<dl><dt>カテゴリ</dt><ul>";
    for (const auto& name : listing.names)
        html += "<li>" + name + "</li>";
    html += "</ul></dl>\n";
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
    // The footer link has the same shape as a real store link. What keeps it out is its place
    // after the gd2ColumnB2 mark, so the mark has to stay ahead of it.
    html += "<!-- /gd2ColumnB2 -->\n<div id=\"footer\"><a href=\"" + storeUrl("footer-store") +
            "\">f</a></div></body></html>\n";
    // The bytes go out without toEucJp, unlike those of the store pages; the category names
    // expected in panel 3 are read from them.
    writeFile(target, html);
}

void writeStore(const std::string& id)
{
    // The company row comes first because the store name is read only when a closing row tag
    // stands directly before its row. The line break in the last cell is there to be found again
    // in the table.
    const std::string html = "<html><head><meta charset=\"EUC-JP\"></head><body><table>"
                             "<tr><th>会社名（商号）</th><td>株式会社" +
                             id +
                             "</td></tr>"
                             "<tr><th>ストア名</th><td>" +
                             id +
                             "ストア</td></tr>"
                             "<tr><th>住所</th><td>東京都千代田区</td></tr>"
                             "<tr><th>ストア営業日/時間</th><td>平日 9:00-18:00\n土日 休み</td></tr>"
                             "</table></body></html>";
    writeFile("/" + id + "/info.html", toEucJp(html));
}

// The listing a sub-category's walk starts from. Ladies gives /category/13457/2494/stores/; the
// category is fixed, so ids from outside Fashion do not work here.
std::string firstPage(std::int32_t subCategoryId)
{
    return "/category/" + std::to_string(Fashion) + "/" + std::to_string(subCategoryId) + "/stores/";
}

// The run's events, written down as the window would show them, in order.
class RecordingEvents : public IRunEvents {
public:
    // Each event holds one alternative of a variant, and the chain acts on the one it finds.
    // Stored and skipped stores go to lists of their own and not into events, so the order of
    // panels and log lines can be compared without them.
    void OnEvent(const RunEvent& event) override
    {
        if (const auto* e = std::get_if<RunStarted>(&event)) {
            count = e->SubCategoryCount;
            events.push_back("category 0/" + std::to_string(count));
        } else if (const auto* e = std::get_if<SubCategoryStarted>(&event)) {
            panel(1, e->SubCategoryName);
            panel(2, e->CategoryName);
            // Reset before the hook below runs, so the positions given to onStore start at 1 again
            // in each sub-category.
            storedInSubCategory = 0;
            events.push_back("category " + std::to_string(e->Position) + "/" + std::to_string(e->Count));
            if (onSubCategory)
                onSubCategory(e->SubCategoryId);
        } else if (const auto* e = std::get_if<ListingStarted>(&event)) {
            panel(4, std::to_string(e->Listing) + " / " + std::to_string(e->Listings));
        } else if (const auto* e = std::get_if<ListingPageRead>(&event)) {
            // Panel 3 changes only with the first page of a listing; other names on a later page
            // leave it as it was.
            if (e->PageInListing == 1)
                panel(3, e->CategoryPath);
        } else if (const auto* e = std::get_if<StoreStored>(&event)) {
            storedUrls.push_back(e->StoreUrl);
            ++storedInSubCategory;
            // The hook runs before OnEvent returns, so a stop set in it is in place before the run
            // moves on from this store.
            if (onStore)
                onStore(storedInSubCategory);
        } else if (const auto* e = std::get_if<StoreSkipped>(&event)) {
            skippedUrls.push_back(e->StoreUrl);
        } else if (const auto* e = std::get_if<RunFailure>(&event)) {
            // A failure goes to three lists: log has its text, details its reason at the same
            // index, and events its place among the panels. A warning goes to events alone, so an
            // empty log means no failure but does not rule out warnings.
            log.push_back(ErrorLogLine(*e));
            details.push_back(e->Detail);
            events.push_back(log.back());
        } else if (const auto* e = std::get_if<RunWarning>(&event)) {
            events.push_back(WarningLogLine(*e));
        } else if (const auto* e = std::get_if<RunFinished>(&event)) {
            finished = true;
            stopped = e->Stopped;
        }
    }

    // panels keeps the latest text for each number, events the whole history.
    void panel(int number, const std::string& text)
    {
        panels[number] = text;
        events.push_back("panel" + std::to_string(number) + " " + text);
    }

    int count = 0;
    std::vector<std::string> events;
    std::vector<std::string> log;
    std::vector<FailureDetail> details; // of each failure, as log
    std::vector<std::string> storedUrls;
    std::vector<std::string> skippedUrls;
    std::map<int, std::string> panels;
    int storedInSubCategory = 0;
    std::function<void(int)> onStore; // with the number stored so far in the sub-category
    std::function<void(std::int32_t)> onSubCategory;
    bool finished = false;
    bool stopped = false;
};

class CollectionRunTest : public ::testing::Test {
protected:
    // Routes and the request list belong to the shared server and would leak into the next test.
    // Page files are not removed: what an earlier test wrote stays in the folder, so a test writes
    // each page it needs and sets a route for each one that has to fail.
    void SetUp() override
    {
        database.Connect();
        mall->server->clearRoutes();
        mall->server->clearRequests();
    }

    void run(const std::vector<std::int32_t>& ids)
    {
        DatabaseRunStore store(database);
        // Points at a local, so it may be used only while Execute runs, that is, from a hook.
        runStore = &store;
        CollectionRun collection(store, http, observer, stop);
        collection.Execute(ids);
    }

    // Gives the targets in the order the server received them since the last clearRequests,
    // listings and store pages mixed.
    std::vector<std::string> requested() const
    {
        std::vector<std::string> targets;
        for (const auto& r : mall->server->requests())
            targets.push_back(r.target());
        return targets;
    }

    // Column 0 holds the store URL. The rows stay in the member gridRows while their cells are
    // copied out, and each call replaces what an earlier one left there.
    std::vector<std::string> stored(std::int32_t subCategoryId)
    {
        gridRows = test::GridRows(database, subCategoryId);
        std::vector<std::string> urls;
        for (std::size_t row = 0; row < gridRows.RowCount(); ++row)
            urls.emplace_back(gridRows.Cell(row, 0));
        return urls;
    }

    void run(const std::vector<std::int32_t>& ids, RunMode mode) { run(ids, mode, http); }

    // The null takes the place where other tests hand in compiled rules. This overload does not
    // set runStore, so a hook that needs the run's connection has to go with the first one.
    void run(const std::vector<std::int32_t>& ids, RunMode mode, HttpClient& client)
    {
        DatabaseRunStore store(database);
        CollectionRun collection(store, client, observer, stop, {nullptr, mode});
        collection.Execute(ids);
    }

    // Reads the journal through the test's own database object, so it shows what a finished run
    // has left for the next.
    std::vector<JournalFailure> failures(std::int32_t subCategoryId)
    {
        return RunJournal(database.Connection()).Failures(subCategoryId);
    }

    Database database{KESTREL_SCRIPT_DIR};
    StoreGridRows gridRows;                     // the grid's rows last read
    const DatabaseRunStore* runStore = nullptr; // of the run going on
    // This client knows nothing of the stop flag: a stop set during a request is noticed by the
    // run afterwards and does not cut the request short.
    HttpClient http{{.ReadTimeoutMs = 3000}};
    RecordingEvents observer;
    // Declared ahead of stoppable, which takes its address. CollectionRun gets the same flag, and
    // a test that runs again after a stop has to clear it first.
    std::atomic_bool stop{false};
    // A client that the stop flag also stops in the middle of a request.
    HttpClient stoppable{{.ReadTimeoutMs = 3000}, &stop};
};

} // namespace

TEST_F(CollectionRunTest, WalksListingsInOrderAndFetchesEachStoreOnce)
{
    // P1 (two pages) names S1 (one page) and S2 (two pages); "a" is on P1 twice and again on S2b.
    const std::string p1 = firstPage(Ladies);
    // The stores of a page are fetched before its next page is asked for, and the narrower
    // listings wait until the last page of this one is done.
    writeListing(p1, {{"ファッション", "レディース"},
                      {"a", "b", "a"},
                      {"/category/1/2/31/stores/", "/category/1/2/32/stores/"},
                      p1 + "2.html"});
    // The narrower listing named on this second page is not walked: no request for it is expected,
    // and the number of listings in panel 4 stays at 3.
    writeListing(p1 + "2.html", {{"ファッション", "レディース"}, {"c"}, {"/category/1/2/99/stores/"}, ""});
    writeListing("/category/1/2/31/stores/", {{"ファッション", "レディース", "S1"}, {"d"}, {}, ""});
    writeListing("/category/1/2/32/stores/", {{"ファッション", "", "S2"}, {"e"}, {}, "/category/1/2/32/stores/2.html"});
    writeListing("/category/1/2/32/stores/2.html", {{"x"}, {"a", "f"}, {}, ""});
    for (const char* id : {"a", "b", "c", "d", "e", "f"})
        writeStore(id);

    run({Ladies});

    EXPECT_EQ(requested(),
              (std::vector<std::string>{p1, "/a/info.html", "/b/info.html", p1 + "2.html", "/c/info.html",
                                        "/category/1/2/31/stores/", "/d/info.html", "/category/1/2/32/stores/",
                                        "/e/info.html", "/category/1/2/32/stores/2.html", "/f/info.html"}));
    EXPECT_EQ(stored(Ladies), (std::vector<std::string>{storeUrl("a"), storeUrl("b"), storeUrl("c"), storeUrl("d"),
                                                        storeUrl("e"), storeUrl("f")}));
    EXPECT_TRUE(observer.log.empty());
    EXPECT_EQ(observer.events,
              (std::vector<std::string>{"category 0/1", "panel1 レディースファッション", "panel2 ファッション",
                                        "category 1/1", "panel3 ファッション > レディース", "panel4 1 / 3",
                                        "panel4 2 / 3", "panel3 ファッション > レディース > S1", "panel4 3 / 3",
                                        "panel3 ファッション > S2"})); // an empty <li> is no name
    EXPECT_EQ(observer.storedUrls, (std::vector<std::string>{storeUrl("a"), storeUrl("b"), storeUrl("c"), storeUrl("d"),
                                                             storeUrl("e"), storeUrl("f")}));
    // "a" again on page 1 and on S2b: skipped as already stored, not downloaded.
    EXPECT_EQ(observer.skippedUrls, (std::vector<std::string>{storeUrl("a"), storeUrl("a")}));
    EXPECT_TRUE(observer.finished);
    EXPECT_FALSE(observer.stopped);

    // The reader's fields and the run's StoreUrl reach the table.
    gridRows = test::GridRows(database, Ladies);
    const auto& grid = gridRows;
    // The store URL is column 0 and the page's fields follow in order, so CompanyName is 1,
    // StoreName 2 and BusinessDay, the sixteenth, 16.
    EXPECT_EQ(grid.Cell(0, 1), "株式会社a");
    EXPECT_EQ(grid.Cell(0, 2), "aストア");
    EXPECT_EQ(grid.Cell(0, 16), "平日 9:00-18:00\n土日 休み");
}

TEST_F(CollectionRunTest, SameStoreUnderTwoSubCategoriesIsStoredUnderEachAndReRunsDoNotDouble)
{
    writeListing(firstPage(Ladies), {{"L"}, {"shared", "l1"}, {}, ""});
    writeListing(firstPage(Mens), {{"M"}, {"shared"}, {}, ""});
    for (const char* id : {"shared", "l1"})
        writeStore(id);

    run({Ladies, Mens});
    // Replaces the rows of Ladies and leaves those of Mens alone. Having downloaded a store for
    // one sub-category does not spare the other its own download: shared is fetched twice in the
    // first run and once in this one.
    run({Ladies});

    EXPECT_EQ(stored(Ladies), (std::vector<std::string>{storeUrl("shared"), storeUrl("l1")}));
    EXPECT_EQ(stored(Mens), (std::vector<std::string>{storeUrl("shared")}));
    const auto targets = requested();
    EXPECT_EQ(std::count(targets.begin(), targets.end(), "/shared/info.html"), 3); // once per sub-category and run
}

TEST_F(CollectionRunTest, FailuresAreLoggedWithTheirUrlAndTheRunGoesOn)
{
    // Ladies: a store that fails, then a further page that fails, then a narrower listing that works.
    const std::string p1 = firstPage(Ladies);
    // When the second page fails, the walk goes on with the narrower listing it learned of from
    // this first page, so n1 is still stored.
    writeListing(p1, {{"L"}, {"bad", "good"}, {"/category/1/2/3/stores/"}, p1 + "2.html"});
    // The reason is given here; the other two routes leave it out, and the expected log lines
    // still carry the standard phrase for their status.
    mall->server->setRoute(p1 + "2.html", {{"status", 503}, {"reason", "Service Unavailable"}});
    mall->server->setRoute("/bad/info.html", {{"status", 500}});
    writeListing("/category/1/2/3/stores/", {{"L", "N"}, {"n1"}, {}, ""});
    // Mens: its first page fails.
    mall->server->setRoute(firstPage(Mens), {{"status", 404}});
    for (const char* id : {"good", "n1"})
        writeStore(id);

    run({Ladies, Mens});

    // A failed store is logged with its store URL and not with the info.html address that was
    // requested.
    EXPECT_EQ(observer.log,
              (std::vector<std::string>{"[Error]HTTP/1.1 500 Internal Server Error(" + storeUrl("bad") + ")",
                                        "[Error]HTTP/1.1 503 Service Unavailable(" + mallUrl(p1 + "2.html") + ")",
                                        "[Error]HTTP/1.1 404 Not Found(" + mallUrl(firstPage(Mens)) + ")"}));
    EXPECT_EQ(stored(Ladies), (std::vector<std::string>{storeUrl("good"), storeUrl("n1")}));
    EXPECT_TRUE(stored(Mens).empty());
}

TEST_F(CollectionRunTest, AStoreThatFailedIsTriedAgainWhenItAppearsAgain)
{
    writeListing(firstPage(Ladies), {{"L"}, {"flaky", "other", "flaky"}, {}, ""});
    writeStore("other");
    mall->server->setRoute("/flaky/info.html", {{"status", 500}});
    run({Ladies});
    const auto targets = requested();
    // A store counts as done only once it is stored. The first failure does not mark flaky, so its
    // second link brings a second request and a second log line.
    EXPECT_EQ(std::count(targets.begin(), targets.end(), "/flaky/info.html"), 2);
    EXPECT_EQ(observer.log.size(), 2u);
}

TEST_F(CollectionRunTest, StopLeavesLaterSubCategoriesAsTheyWere)
{
    writeListing(firstPage(Ladies), {{"L"}, {"l1", "l2", "l3"}, {}, ""});
    writeListing(firstPage(Mens), {{"M"}, {"m1", "m2"}, {}, ""});
    for (const char* id : {"l1", "l2", "l3", "m1", "m2"})
        writeStore(id);
    // Fills both sub-categories, so that the next run has rows to delete in one and rows to spare
    // in the other.
    run({Ladies, Mens});

    // Second run in the same session: stop while the first store of Ladies is stored.
    mall->server->clearRequests();
    observer.onStore = [this](int position) {
        if (position == 1)
            stop = true;
    };
    run({Ladies, Mens});

    EXPECT_EQ(stored(Ladies), (std::vector<std::string>{storeUrl("l1")})); // deleted at its start, one stored
    EXPECT_EQ(stored(Mens), (std::vector<std::string>{storeUrl("m1"), storeUrl("m2")})); // untouched
    // l1 is still stored although the stop is set in its own event; l2 and l3 are not asked for.
    EXPECT_EQ(requested(), (std::vector<std::string>{firstPage(Ladies), "/l1/info.html"}));
}

TEST_F(CollectionRunTest, StopBeforeTheRunDoesNothing)
{
    stop = true;
    run({Ladies});
    EXPECT_TRUE(requested().empty());
    // The start of the run is still announced, but neither the start of a sub-category nor a
    // request follows it.
    EXPECT_EQ(observer.events, (std::vector<std::string>{"category 0/1"}));
}

TEST_F(CollectionRunTest, ADatabaseFailureOutsideTheWalkEndsTheRun)
{
    writeListing(firstPage(Ladies), {{"L"}, {}, {}, ""});
    // The table goes before the run begins, so the failure comes ahead of the walk and not even
    // the first listing is requested.
    test::ExecuteSql(database, "drop table STORES");
    try {
        run({Ladies, Mens});
        // FAIL leaves the test at once, so the check of the requests below is reached only after
        // the expected exception.
        FAIL() << "the run should have ended with the failure";
    } catch (const std::exception& e) {
        EXPECT_EQ(std::string(e.what()), "no such table: STORES");
    }
    EXPECT_TRUE(requested().empty());
}

TEST_F(CollectionRunTest, ASubCategoryOfMoreThanAThousandStoresIsCollectedWhole)
{
    // 51 pages of 20 stores: 1020 stores in one sub-category.
    const std::string p1 = firstPage(Ladies);
    std::vector<std::string> pages{p1};
    for (int page = 2; page <= 51; ++page)
        pages.push_back(p1 + std::to_string(page) + ".html");
    int id = 0;
    for (std::size_t page = 0; page < pages.size(); ++page) {
        // Each page links to the one after it, and the last gets an empty next, which ends the
        // walk.
        Listing listing{{"L"}, {}, {}, page + 1 < pages.size() ? pages[page + 1] : ""};
        for (int i = 0; i < 20; ++i) {
            listing.stores.push_back("s" + std::to_string(id));
            // id is raised in its second use, so the link in the listing and the store page share
            // one id, from s0 to s1019.
            writeStore("s" + std::to_string(id++));
        }
        writeListing(pages[page], listing);
    }
    run({Ladies});
    EXPECT_EQ(observer.storedUrls.size(), 1020u);
    EXPECT_EQ(stored(Ladies).size(), 1020u);
}

TEST_F(CollectionRunTest, AListingPageIsFetchedOncePerSubCategoryEvenWhenLinksLeadBack)
{
    // Ladies: page 2 leads back to page 1. Mens: a page that is its own next page,
    // and a narrower listing whose next page is itself.
    const std::string p1 = firstPage(Ladies);
    writeListing(p1, {{"L"}, {"l1"}, {}, p1 + "2.html"});
    writeListing(p1 + "2.html", {{"L"}, {"l2"}, {}, p1});
    const std::string m1 = firstPage(Mens);
    const std::string narrower = "/category/1/2/33/stores/";
    // The link back to m1 ends this chain of pages only; the narrower listing named on the same
    // page is walked afterwards.
    writeListing(m1, {{"M"}, {"m1"}, {narrower}, m1});
    writeListing(narrower, {{"M", "N"}, {"n1"}, {}, narrower});
    for (const char* id : {"l1", "l2", "m1", "n1"})
        writeStore(id);

    run({Ladies, Mens});

    EXPECT_EQ(requested(), (std::vector<std::string>{p1, "/l1/info.html", p1 + "2.html", "/l2/info.html", m1,
                                                     "/m1/info.html", narrower, "/n1/info.html"}));
    const std::string repeated = "[Error]The listing page was read before in this sub-category: its walk ends here.";
    // A repeat is reported as a failure against the page it leads to, but it costs no request, and
    // each chain reports it once.
    EXPECT_EQ(observer.log,
              (std::vector<std::string>{repeated + "(" + mallUrl(p1) + ")", repeated + "(" + mallUrl(m1) + ")",
                                        repeated + "(" + mallUrl(narrower) + ")"}));
    // The detail tells this failure from others without comparing the text of the message.
    EXPECT_EQ(observer.details, std::vector<FailureDetail>(3, FailureDetail::RepeatedListingPage));
    EXPECT_EQ(stored(Ladies), (std::vector<std::string>{storeUrl("l1"), storeUrl("l2")}));
    EXPECT_EQ(stored(Mens), (std::vector<std::string>{storeUrl("m1"), storeUrl("n1")}));
}

TEST_F(CollectionRunTest, TextFromAPageNeverStartsALogLineOfItsOwn)
{
    // Control characters are written as percent escapes: the line feed becomes %0A, the carriage
    // return %0D and 0x7F %7F. The forged [Error] therefore stays in the middle of one line.
    const RunFailure forged{FailureLevel::ListingPage, "Invalid URL",
                            "http://m/\n[Error]HTTP/1.1 500 Internal Server Error(http://s/forged/)\r\x7F"};
    EXPECT_EQ(ErrorLogLine(forged),
              "[Error]Invalid URL(http://m/%0A[Error]HTTP/1.1 500 Internal Server Error(http://s/forged/)%0D%7F)");
    // With an empty URL the parentheses are left out as well.
    EXPECT_EQ(ErrorLogLine(RunFailure{FailureLevel::SubCategory, "a\tb", ""}), "[Error]a%09b");
    EXPECT_EQ(WarningLogLine(RunWarning{"w", "http://s/a/\ninfo.html"}), "[Warning]w(http://s/a/%0Ainfo.html)");
    // Japanese text is not touched.
    EXPECT_EQ(OneLine("ストア名"), "ストア名");
}

TEST_F(CollectionRunTest, ADatabaseThatFailsDuringTheWalkEndsTheRunOnce)
{
    writeListing(firstPage(Ladies), {{"L"}, {"a", "b", "c"}, {}, ""});
    writeListing(firstPage(Mens), {{"M"}, {"m"}, {}, ""});
    for (const char* id : {"a", "b", "c", "m"})
        writeStore(id);
    // On the run's own connection, inside its open group.
    observer.onStore = [this](int) {
        // runStore is valid here because run is still on the stack. The table disappears after a
        // is stored, so the next use of it fails, and b is not downloaded any more.
        sqlite::Statement(DatabaseTestAccess::Connection(*runStore), "drop table STORES").Step();
    };
    try {
        run({Ladies, Mens});
        FAIL() << "the run should have ended with the failure";
    } catch (const Error& e) {
        // The kind matters: a StoreKeeping error ends the whole run, while a page that cannot be
        // fetched is logged and passed over.
        EXPECT_EQ(e.Kind(), ErrorKind::StoreKeeping);
        EXPECT_EQ(std::string(e.what()), "no such table: STORES");
    }
    // Nothing downloaded for nothing, nothing logged store by store.
    EXPECT_EQ(requested(), (std::vector<std::string>{firstPage(Ladies), "/a/info.html"}));
    EXPECT_TRUE(observer.log.empty());
}

TEST_F(CollectionRunTest, PagesThatStopMatchingAreWarnedOfOncePerSubCategoryAndKind)
{
    // Ladies: seven store pages of a new shape (nothing the rules read), then a good one.
    const std::string empty = "<html><body><div class=\"row\"><span>会社名</span><span>X</span></div></body></html>";
    std::vector<std::string> ids;
    // These pages are served without an error but hold none of the rows the built-in rules look
    // for, so each field comes out empty.
    for (int i = 0; i < 7; ++i) {
        ids.push_back("new" + std::to_string(i));
        writeFile("/" + ids.back() + "/info.html", toEucJp(empty));
    }
    ids.push_back("good");
    writeStore("good");
    writeListing(firstPage(Ladies), {{"L"}, ids, {}, ""});
    // Mens: two store pages, both empty. A third sub-category's first listing yields nothing.
    writeListing(firstPage(Mens), {{"M"}, {"new0", "new1"}, {}, ""});
    constexpr std::int32_t Kids = 2496;
    // The same target as firstPage(Kids). The page is served without an error but names no store
    // and no further listing.
    writeFile("/category/" + std::to_string(Fashion) + "/" + std::to_string(Kids) + "/stores/",
              "<html><body>nothing here</body></html>");

    run({Ladies, Mens, Kids});

    std::vector<std::string> warnings;
    // rfind with position 0 can match only at the start, so this asks whether the line begins with
    // [Warning].
    for (const std::string& line : observer.events)
        if (line.rfind("[Warning]", 0) == 0)
            warnings.push_back(line);
    const std::string changed = "[Warning]ページの構成が変わった可能性があります。";
    // Ladies is warned of at new4, its fifth empty page, and new5 and new6 add nothing. Mens has
    // only two pages, both empty, so its warning names the last one, new1. Unlike an error, a
    // store warning names the address that was read, with info.html.
    EXPECT_EQ(warnings, (std::vector<std::string>{changed + "(" + storeUrl("new4") + "info.html)",
                                                  changed + "(" + storeUrl("new1") + "info.html)",
                                                  changed + "(" + mallUrl(firstPage(Kids)) + ")"}));
    EXPECT_EQ(stored(Ladies).size(), 8u); // stored anyway, as before
}

TEST_F(CollectionRunTest, RetryFailedFetchesOnlyTheStoresThatFailedLastTime)
{
    writeListing(firstPage(Ladies), {{"L"}, {"ok", "flaky", "broken"}, {}, ""});
    writeStore("ok");
    mall->server->setRoute("/flaky/info.html", {{"status", 503}});
    mall->server->setRoute("/broken/info.html", {{"status", 404}});
    run({Ladies});
    EXPECT_EQ(observer.log.size(), 2u);

    // A route goes before a file of the same target, so the routes have to go for flaky to be
    // served from its file; broken gets its route back.
    mall->server->clearRoutes();
    mall->server->setRoute("/broken/info.html", {{"status", 404}});
    writeStore("flaky");
    mall->server->clearRequests();
    observer.log.clear();
    {
        // The block ends this store before the next run opens another one on the same database.
        DatabaseRunStore store(database);
        CollectionRun collection(store, http, observer, stop, {nullptr, RunMode::RetryFailed});
        collection.Execute({Ladies});
    }
    // No listing is requested, since the URLs come from the failures that the first run recorded.
    // The row of ok stays, so a retry does not clear the sub-category first.
    EXPECT_EQ(requested(), (std::vector<std::string>{"/flaky/info.html", "/broken/info.html"}));
    EXPECT_EQ(stored(Ladies), (std::vector<std::string>{storeUrl("ok"), storeUrl("flaky")}));
    EXPECT_EQ(observer.log, (std::vector<std::string>{"[Error]HTTP/1.1 404 Not Found(" + storeUrl("broken") + ")"}));

    // Only the one that still fails is left for the next retry.
    mall->server->clearRequests();
    {
        DatabaseRunStore store(database);
        CollectionRun collection(store, http, observer, stop, {nullptr, RunMode::RetryFailed});
        collection.Execute({Ladies});
    }
    EXPECT_EQ(requested(), (std::vector<std::string>{"/broken/info.html"}));
}

TEST_F(CollectionRunTest, ResumeLeavesFinishedSubCategoriesAndContinuesTheInterruptedOne)
{
    writeListing(firstPage(Ladies), {{"L"}, {"l1", "l2"}, {}, ""});
    writeListing(firstPage(Mens), {{"M"}, {"m1", "m2", "m3"}, {}, ""});
    for (const char* id : {"l1", "l2", "m1", "m2", "m3"})
        writeStore(id);
    // Stopped after the first store of Mens.
    observer.onStore = [this](int position) {
        // Both conditions are needed. Positions start at 1 again in each sub-category, so without
        // the check of panel 1 the run would stop at the first store of Ladies.
        if (observer.panels[1] == "メンズファッション" && position == 1)
            stop = true;
    };
    run({Ladies, Mens});
    EXPECT_EQ(stored(Mens), (std::vector<std::string>{storeUrl("m1")}));

    // The flag has to be cleared or the resumed run would end at once. The hook has to go too: m2
    // would be the first store of that run, at position 1, and would set the stop again.
    stop = false;
    observer.onStore = nullptr;
    mall->server->clearRequests();
    {
        DatabaseRunStore store(database);
        CollectionRun collection(store, http, observer, stop, {nullptr, RunMode::Resume});
        collection.Execute({Ladies, Mens});
    }
    // Ladies was finished and is not visited. Mens is walked from its first page again, but m1 is
    // passed over because its row is still there.
    EXPECT_EQ(requested(), (std::vector<std::string>{firstPage(Mens), "/m2/info.html", "/m3/info.html"}));
    EXPECT_EQ(stored(Ladies), (std::vector<std::string>{storeUrl("l1"), storeUrl("l2")}));
    EXPECT_EQ(stored(Mens), (std::vector<std::string>{storeUrl("m1"), storeUrl("m2"), storeUrl("m3")}));
}

TEST_F(CollectionRunTest, AStopEndsTheRequestUnderWayWithoutAFailure)
{
    writeListing(firstPage(Ladies), {{"L"}, {"slow", "after"}, {}, ""});
    writeStore("after");
    // One byte every two seconds, for far longer than the test waits.
    mall->server->setRoute("/slow/info.html",
                           {{"status", 200}, {"body", std::string(500, 'x')}, {"body_drip_seconds", 2}});
    // Runs beside the collection. The second request is the slow store page, and the further 300
    // ms let its answer begin, so the stop meets a request under way and not one about to start.
    std::thread stopper([this] {
        while (requested().size() < 2)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        stop = true;
    });
    // This test needs the client that knows the flag. The 500 bytes would take about 1000 seconds,
    // and the two seconds between them are less than the read timeout of 3000 ms.
    run({Ladies}, RunMode::Collect, stoppable);
    stopper.join();
    EXPECT_TRUE(observer.log.empty());
    // A page cut off by the stop is not stored, just as it is not logged as failed.
    EXPECT_TRUE(stored(Ladies).empty());
    EXPECT_EQ(requested(), (std::vector<std::string>{firstPage(Ladies), "/slow/info.html"}));
    EXPECT_TRUE(observer.stopped);
}

TEST_F(CollectionRunTest, ARulesFileReadsStorePagesOfANewShape)
{
    std::ifstream in(std::string(KESTREL_TEST_DATA_DIR) + "/store_profile_divs.html", std::ios::binary);
    // Read and written as raw bytes, so the page reaches the run in the encoding of the fixture.
    const std::string page((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    writeFile("/divs/info.html", page);
    writeListing(firstPage(Ladies), {{"L"}, {"divs"}, {}, ""});
    // The example as shipped, on the test mall's plain http.
    std::ifstream example(std::string(KESTREL_SOURCE_DIR) + "/tools/rules/div-rows.json");
    std::string json((std::istreambuf_iterator<char>(example)), std::istreambuf_iterator<char>());
    // 7 is the length of "https" with its two quotes. If the shipped file did not hold that text,
    // find would return npos and replace would throw std::out_of_range.
    json.replace(json.find("\"https\""), 7, "\"http\"");
    const auto rules = std::make_shared<const CompiledRules>(ReadRulesJson(json));

    // The built-in rules find nothing there and say so; the file's rules read it.
    run({Ladies});
    gridRows = test::GridRows(database, Ladies);
    // ASSERT, because the cells of row 0 are read next and need the row to exist.
    ASSERT_EQ(gridRows.RowCount(), 1u);
    EXPECT_EQ(gridRows.Cell(0, 1), "");
    // The page is stored although no field was read, and the warning is the last line recorded for
    // the run.
    ASSERT_EQ(observer.events.back().rfind("[Warning]", 0), 0u);

    // Cleared so that the loop below looks at the lines of the second run alone.
    observer.events.clear();
    {
        DatabaseRunStore store(database);
        CollectionRun collection(store, http, observer, stop, {rules, RunMode::Collect});
        collection.Execute({Ladies});
    }
    gridRows = test::GridRows(database, Ladies);
    ASSERT_EQ(gridRows.RowCount(), 1u);
    EXPECT_NE(gridRows.Cell(0, 1), "");
    for (const std::string& line : observer.events)
        EXPECT_NE(line.rfind("[Warning]", 0), 0u) << line;
}

TEST_F(CollectionRunTest, ASubCategoryWhoseListingFailedIsWalkedAgainOnResume)
{
    writeListing(firstPage(Ladies), {{"L"}, {"l1"}, {}, ""});
    writeListing(firstPage(Mens), {{"M"}, {"m1"}, {}, ""});
    for (const char* id : {"l1", "m1"})
        writeStore(id);
    mall->server->setRoute(firstPage(Mens), {{"status", 503}});
    // The run reaches its end, but the failed first page keeps Mens from counting as finished.
    run({Ladies, Mens});
    EXPECT_TRUE(stored(Mens).empty());

    mall->server->clearRoutes();
    mall->server->clearRequests();
    {
        DatabaseRunStore store(database);
        CollectionRun collection(store, http, observer, stop, {nullptr, RunMode::Resume});
        collection.Execute({Ladies, Mens});
    }
    // Ladies is left out as finished, and Mens starts from its first page.
    EXPECT_EQ(requested(), (std::vector<std::string>{firstPage(Mens), "/m1/info.html"}));
    EXPECT_EQ(stored(Mens), (std::vector<std::string>{storeUrl("m1")}));
}

TEST_F(CollectionRunTest, ARetryStoppedDuringItsRequestKeepsTheFailureForTheNextRetry)
{
    writeListing(firstPage(Ladies), {{"L"}, {"ok", "flaky", "broken"}, {}, ""});
    writeStore("ok");
    mall->server->setRoute("/flaky/info.html", {{"status", 503}});
    mall->server->setRoute("/broken/info.html", {{"status", 503}});
    run({Ladies});
    // Checked before the thread below starts, since that thread waits for a request and a retry
    // without recorded failures would have none to make.
    ASSERT_EQ(failures(Ladies).size(), 2u);

    // The first retried page hangs; the stop comes while it is under way.
    mall->server->setRoute("/flaky/info.html",
                           {{"status", 200}, {"body", std::string(500, 'x')}, {"body_drip_seconds", 2}});
    mall->server->clearRequests();
    // One request is enough to wait for: a retry reads no listing, so the first one is the slow
    // store page itself.
    std::thread stopper([this] {
        while (requested().empty())
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        stop = true;
    });
    run({Ladies}, RunMode::RetryFailed, stoppable);
    stopper.join();
    EXPECT_EQ(requested(), (std::vector<std::string>{"/flaky/info.html"}));
    // The interrupted store keeps its record, and broken, which was not reached, keeps its own, in
    // the order in which they failed.
    const auto kept = failures(Ladies);
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept[0].Url, storeUrl("flaky"));
    EXPECT_EQ(kept[1].Url, storeUrl("broken"));

    // The next retry: one store is stored (its failure gone with it), the other fails
    // again and keeps one record, in its place, with the new message.
    stop = false;
    mall->server->clearRoutes();
    writeStore("flaky");
    mall->server->setRoute("/broken/info.html", {{"status", 404}});
    mall->server->clearRequests();
    run({Ladies}, RunMode::RetryFailed);
    EXPECT_EQ(requested(), (std::vector<std::string>{"/flaky/info.html", "/broken/info.html"}));
    EXPECT_EQ(stored(Ladies), (std::vector<std::string>{storeUrl("ok"), storeUrl("flaky")}));
    const auto left = failures(Ladies);
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].Url, storeUrl("broken"));
    // The message of the earlier 503 is replaced, not kept beside the new one.
    EXPECT_EQ(left[0].Message, "HTTP/1.1 404 Not Found");
}

TEST_F(CollectionRunTest, ACollectionStoppedAsASubCategoryStartsLeavesNothingMarkedFinished)
{
    writeListing(firstPage(Ladies), {{"L"}, {"l1"}, {}, ""});
    writeListing(firstPage(Mens), {{"M"}, {"m1"}, {}, ""});
    for (const char* id : {"l1", "m1"})
        writeStore(id);
    // Finishes both sub-categories, which gives the next run finished marks to take back.
    run({Ladies, Mens});
    ASSERT_EQ(stored(Ladies).size(), 1u);

    // Collected again, stopped as the first sub-category starts: its stores are gone
    // and neither it nor the one after counts as finished by the earlier run.
    observer.onSubCategory = [this](std::int32_t id) {
        if (id == Ladies)
            stop = true;
    };
    run({Ladies, Mens});
    observer.onSubCategory = nullptr;
    stop = false;
    EXPECT_TRUE(stored(Ladies).empty());
    // Mens keeps its row because the stop came before its turn, yet it has lost its finished mark,
    // as the resume below shows.
    EXPECT_EQ(stored(Mens).size(), 1u);

    mall->server->clearRequests();
    run({Ladies, Mens}, RunMode::Resume);
    // Both first pages are requested. The store of Ladies is gone and is fetched again, while m1
    // still has its row, so only the listing of Mens is read.
    EXPECT_EQ(requested(), (std::vector<std::string>{firstPage(Ladies), "/l1/info.html", firstPage(Mens)}));
    EXPECT_EQ(stored(Ladies), (std::vector<std::string>{storeUrl("l1")}));
    EXPECT_EQ(stored(Mens), (std::vector<std::string>{storeUrl("m1")}));
}

TEST_F(CollectionRunTest, APatternThatHitsItsBoundIsWarnedOfAndAStopEndsItBetweenMatches)
{
    ReadingRules rules = BuiltInReadingRules();
    // The test mall is served over plain http, so the rules' scheme has to follow it for the store
    // links to be taken.
    rules.Scheme = "http";
    // a and aa can divide the same letters in many ways: aaaa has 5, and each further letter gives
    // the sum of the two counts before it. No c follows on these lines, so the splits are tried in
    // vain until the bound is reached.
    rules.Store.Fields[0].Pattern = "((a|aa)+)c"; // CompanyName: backtracks without end on these lines
    const auto compiled = std::make_shared<const CompiledRules>(rules);
    std::string lines;
    // Each line gives the pattern another long attempt, so that the stop in the second run falls
    // among them.
    for (int i = 0; i < 16000; ++i)
        lines += "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaa!\n";
    // The row for x is there to put a closing row tag directly before the store name's row, as the
    // store name's pattern requires.
    writeFile(
        "/slow/info.html",
        toEucJp("<table><tr><th>x</th><td>y</td></tr><tr><th>ストア名</th><td>遅いストア</td></tr></table>\n" + lines));
    writeListing(firstPage(Ladies), {{"L"}, {"slow"}, {}, ""});
    {
        DatabaseRunStore store(database);
        CollectionRun collection(store, http, observer, stop, {compiled, RunMode::Collect});
        collection.Execute({Ladies});
    }
    gridRows = test::GridRows(database, Ladies);
    ASSERT_EQ(gridRows.RowCount(), 1u);
    // The field whose pattern hit its bound stays empty, and the field after it is still read from
    // the same page.
    EXPECT_EQ(gridRows.Cell(0, 1), "");           // CompanyName
    EXPECT_EQ(gridRows.Cell(0, 2), "遅いストア"); // StoreName
    const std::string warning =
        WarningLogLine({BoundedPatternWarning("CompanyName"), "http://" + StoreHost() + "/slow/info.html"});
    // One warning for the field on this page, although thousands of lines can each hit the bound.
    EXPECT_EQ(std::count(observer.events.begin(), observer.events.end(), warning), 1) << warning;

    // A stop while the pattern works ends the reading: the page read in part is not stored.
    observer.events.clear();
    std::thread stopper([this] {
        // The first run made two requests and the list was not cleared, so the fourth is the store
        // page of the second run. The 150 ms that follow give the reading time to begin.
        while (requested().size() < 4)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        stop = true;
    });
    {
        DatabaseRunStore store(database);
        // http is not tied to the flag, so it is the reading of the page, and not the download,
        // that has to notice the stop.
        CollectionRun collection(store, http, observer, stop, {compiled, RunMode::Collect});
        collection.Execute({Ladies});
    }
    stopper.join();
    EXPECT_TRUE(observer.stopped);
    // The row of the first run is gone too, because a collection clears its sub-category when it
    // starts.
    EXPECT_TRUE(stored(Ladies).empty());
    for (const std::string& line : observer.events)
        EXPECT_NE(line.rfind("[Warning]", 0), 0u) << line;
}

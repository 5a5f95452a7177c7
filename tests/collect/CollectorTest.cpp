// The collection service against a fake mall: a request goes through to the
// run's events, the summary and the export, and what it lacks is told before
// anything is fetched.
#include "collect/Collector.h"
#include "TestPaths.h"
#include "collect/AppId.h"
#include "http/Hosts.h"
#include "pages/CompiledRules.h"
#include "run/Fetcher.h"
#include "run/StoreSink.h"
#include "store/Database.h"
#include "store/RunStore.h"
#include "support/EucJpBytes.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

using namespace kestrel;
using kestrel::test::TempDir;
using kestrel::test::toEucJp;

namespace {

// Fashion is the parent of Ladies both in listingUrl and in the answer of FakeSink::FindCategory.
// The two must agree, or the run would ask for an address that FakeMall does not serve.
constexpr std::int32_t Fashion = 13457;
constexpr std::int32_t Ladies = 2494;

// Ends in a slash, because FakeMall appends "info.html" to get the address of the store's page.
std::string storeUrl(const std::string& id)
{
    return "http://" + StoreHost() + "/" + id + "/";
}

// FakeMall looks pages up by their exact address, so this has to equal the one the run builds,
// character for character.
std::string listingUrl()
{
    return "http://" + MallHost() + "/category/" + std::to_string(Fashion) + "/" + std::to_string(Ladies) + "/stores/";
}

// Left in UTF-8 although it declares EUC-JP, unlike storePage, which is converted. It has no link
// to a next page, so one listing page is all that a run fetches.
std::string listingPage(const std::vector<std::string>& ids)
{
    std::string html = "<!DOCTYPE html><html><head><meta charset=\"EUC-JP\"><title>list</title></head><body>\n"
                       "<dl><dt>カテゴリ</dt><ul><li>L</li></ul></dl>\n";
    for (const auto& id : ids)
        html += "<div class=\"store\"><a href=\"" + storeUrl(id) + "\">" + id + "</a></div>\n";
    return html + "<!-- /gd2ColumnB2 -->\n</body></html>\n";
}

// Converted to real EUC-JP bytes to agree with its charset declaration. It has rows for the
// company and store names only.
std::string storePage(const std::string& id)
{
    return toEucJp("<html><head><meta charset=\"EUC-JP\"></head><body><table>"
                   "<tr><th>会社名（商号）</th><td>株式会社" +
                   id + "</td></tr><tr><th>ストア名</th><td>" + id + "ストア</td></tr></table></body></html>");
}

// Two stores in the listing, and a third whose page fails with 500.
class FakeMall final : public IFetcher {
public:
    FakeMall()
    {
        // "broken" is listed but gets no page of its own below, which is what makes its fetch
        // fail.
        m_pages[listingUrl()] = listingPage({"shopa", "shopb", "broken"});
        for (const char* id : {"shopa", "shopb"})
            m_pages[storeUrl(id) + "info.html"] = storePage(id);
    }
    // Any address not in the map fails with status 500, so a wrongly built one shows up as a
    // failure in the summary and not as an empty page.
    FetchedPage Fetch(const std::string& url) override
    {
        const auto it = m_pages.find(url);
        if (it == m_pages.end())
            throw HttpFailure("HTTP/1.1 500 Internal Server Error", HttpFailureKind::Status, 500);
        return {it->second, "text/html"};
    }
    // The listeners are dropped, since this fetcher neither retries nor waits.
    void SetRetryListener(HttpClient::RetryListener) override {}
    void SetPaceListener(HttpClient::PaceListener) override {}

private:
    std::map<std::string, std::string> m_pages;
};

// Keeps the ids of the stores it is given, and nothing else.
class FakeSink final : public IStoreSink {
public:
    std::vector<std::string> stored;
    bool breaks = false; // the place that keeps stores fails at the first question

    // Accepts any sub-category id and puts it under Fashion. With breaks set it throws, which
    // stands for a store that fails before anything has been stored.
    std::optional<Category> FindCategory(std::int32_t subCategoryId) override
    {
        if (breaks)
            throw Error(ErrorKind::StoreKeeping, "the disk is full");
        return Category::Create(Fashion, "ファッション", subCategoryId, "レディースファッション");
    }
    // No store is known beforehand, so each listed one is new to the run.
    bool StoreExists(std::int32_t, const std::string&) override { return false; }
    void InsertStore(const StoreRecord& store, std::int32_t) override { stored.push_back(store.StoreUrl); }
    // Goes through InsertStore, so a retried store would appear in stored as well.
    void InsertRetriedStore(const StoreRecord& store, std::int32_t id) override { InsertStore(store, id); }
    void BeginSubCategory(std::int32_t) override {}
    void RestartSubCategory(std::int32_t) override {}
    void ReopenSubCategories(const std::vector<std::int32_t>&) override {}
    void FinishSubCategory(std::int32_t) override {}
    void RecordFailure(std::int32_t, const RunFailure&) override {}
    void ClearFailure(std::int32_t, const std::string&) override {}
    void ReplaceFailure(std::int32_t, const RunFailure&) override {}
    bool SubCategoryFinished(std::int32_t) override { return false; }
    std::vector<std::string> FailedStoreUrls(std::int32_t) override { return {}; }
};

// Writes down three kinds of event in the order they arrive and ignores the others, so tests can
// compare the sequence without listing each progress event.
class EventNames final : public IRunEvents {
public:
    std::vector<std::string> names;
    void OnEvent(const RunEvent& event) override
    {
        if (std::holds_alternative<StoreStored>(event))
            names.push_back("stored");
        else if (std::holds_alternative<RunFailure>(event))
            names.push_back("failed");
        else if (std::holds_alternative<RunFinished>(event))
            names.push_back("end");
    }
};

// Reads in binary so that the bytes stay as written. A file that cannot be opened gives an empty
// string, not an error.
std::string fileText(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// KESTREL_APP_ID as a test sets it, and as it was afterwards.
class AppIdVariable {
public:
    // A null value removes the variable for the lifetime of the object.
    explicit AppIdVariable(const char* value)
    {
        // The old value is copied before the variable changes, since the pointer from getenv may
        // no longer be valid after setenv or unsetenv.
        if (const char* was = std::getenv("KESTREL_APP_ID"))
            m_was = was;
        value ? ::setenv("KESTREL_APP_ID", value, 1) : ::unsetenv("KESTREL_APP_ID");
    }
    ~AppIdVariable() { m_was ? ::setenv("KESTREL_APP_ID", m_was->c_str(), 1) : ::unsetenv("KESTREL_APP_ID"); }
    // A copy would put the old value back a second time, perhaps while another object still relies
    // on its own.
    AppIdVariable(const AppIdVariable&) = delete;
    AppIdVariable& operator=(const AppIdVariable&) = delete;

private:
    // Empty when the variable was not set at all, which differs from being set to an empty string.
    std::optional<std::string> m_was;
};

// The path is joined from adjacent literals by the compiler, so KESTREL_SOURCE_DIR has to be a
// string literal.
std::shared_ptr<const CompiledRules> searchRules()
{
    return LoadCompiledRules(KESTREL_SOURCE_DIR "/tools/rules/todays-mall-search.json");
}

// GoogleTest builds a new fixture for each test, so folder, database and events start afresh.
// Within one test they are shared: two collectors run in a row write to the same ones.
class CollectorTest : public ::testing::Test {
protected:
    void SetUp() override { database.Connect(); }
    void TearDown() override { database.Close(); }

    CollectRequest listingRequest() const
    {
        CollectRequest request;
        request.SubCategoryIds = {Ladies};
        request.Outputs.Csv = (folder.path() / "out.csv").string();
        return request;
    }

    // Declared before database, so it is destroyed after it.
    TempDir folder;
    Database database{KESTREL_SCRIPT_DIR};
    FakeMall mall;
    EventNames events;
    std::atomic_bool stop{false};
};

} // namespace

TEST_F(CollectorTest, ARequestGoesThroughToEventsSummaryAndTheExportAfterTheRun)
{
    FakeSink sink;
    Collector collector(listingRequest());
    ASSERT_EQ(collector.Prepare(), RequestProblem::None);
    // Starts as true so that the check below also fails if the callback is never called.
    bool csvBeforeRunEnded = true;
    // The callback runs between the run and the export: the summary is already filled in, but no
    // output file exists yet.
    const CollectOutcome outcome =
        collector.Collect(database, sink, mall, events, stop, [&](const CollectOutcome& ran) {
            csvBeforeRunEnded = std::filesystem::exists(folder.path() / "out.csv");
            EXPECT_EQ(ran.Summary.Stored, 2);
        });

    // "broken" comes last in the listing, so its failure follows both stored shops. The run still
    // ends in the normal way.
    EXPECT_EQ(events.names, (std::vector<std::string>{"stored", "stored", "failed", "end"}));
    EXPECT_EQ(sink.stored, (std::vector<std::string>{storeUrl("shopa"), storeUrl("shopb")}));
    const RunSummary& summary = outcome.Summary;
    EXPECT_EQ(summary.Stored, 2);
    EXPECT_EQ(summary.ListingPages, 1);
    // Counts the pages that were read; the one that failed is only in Failures.
    EXPECT_EQ(summary.StorePages, 2);
    EXPECT_EQ(summary.Failures, 1);
    EXPECT_EQ(summary.FailuresByStatus.at(500), 1);
    EXPECT_NE(summary.FirstFailure.find("500"), std::string::npos) << summary.FirstFailure;
    EXPECT_EQ(summary.SubCategoriesFinished, 1);
    EXPECT_FALSE(summary.Stopped);
    // One store that fails does not make the whole run a failure.
    EXPECT_FALSE(summary.FailedAsAWhole());
    EXPECT_FALSE(outcome.RunFailure);
    EXPECT_FALSE(outcome.ExportFailure);
    // The outputs are written after the front end has heard the run end.
    EXPECT_FALSE(csvBeforeRunEnded);
    EXPECT_TRUE(std::filesystem::exists(folder.path() / "out.csv"));
}

TEST_F(CollectorTest, TheExportHoldsWhatTheRunStoredInTheDatabase)
{
    CollectRequest request = listingRequest();
    request.Outputs.Xlsx = (folder.path() / "out.xlsx").string();
    Collector collector(std::move(request));
    ASSERT_EQ(collector.Prepare(), RequestProblem::None);
    // FakeSink keeps its stores in memory only, so a real run store is needed for rows to reach
    // the export. It is given a pointer to the collector's rules and is therefore declared after
    // the collector, which outlives it.
    DatabaseRunStore store(database, &collector.Rules());
    const CollectOutcome outcome = collector.Collect(database, store, mall, events, stop);
    ASSERT_FALSE(outcome.ExportFailure);
    const std::string csv = fileText(folder.path() / "out.csv");
    EXPECT_NE(csv.find(storeUrl("shopa")), std::string::npos);
    EXPECT_NE(csv.find(storeUrl("shopb")), std::string::npos);
    EXPECT_EQ(csv.find(storeUrl("broken")), std::string::npos);
    EXPECT_GT(std::filesystem::file_size(folder.path() / "out.xlsx"), 0u);
}

TEST_F(CollectorTest, FailuresComeBackInTheOutcomeAndTheExportStillRuns)
{
    // A store that cannot keep stores ends the run; its outputs are still written.
    FakeSink broken;
    broken.breaks = true;
    Collector failing(listingRequest());
    // Prepare is not called in this test: Collect is used without it, and the failures are read
    // from the outcome.
    const CollectOutcome ended = failing.Collect(database, broken, mall, events, stop);
    ASSERT_TRUE(ended.RunFailure);
    // The outcome holds an exception_ptr; rethrowing it is the way to see its type.
    EXPECT_THROW(std::rethrow_exception(ended.RunFailure), Error);
    EXPECT_FALSE(ended.ExportFailure);
    EXPECT_TRUE(std::filesystem::exists(folder.path() / "out.csv"));

    // An output that cannot be written is the export's failure, not the run's.
    CollectRequest request = listingRequest();
    // The parent folder does not exist, so the file cannot be opened for writing.
    request.Outputs.Csv = (folder.path() / "no-such-folder" / "out.csv").string();
    FakeSink sink;
    Collector unwritable(std::move(request));
    const CollectOutcome outcome = unwritable.Collect(database, sink, mall, events, stop);
    EXPECT_FALSE(outcome.RunFailure);
    EXPECT_TRUE(outcome.ExportFailure);
    // The failed export takes nothing away from what the run counted.
    EXPECT_EQ(outcome.Summary.Stored, 2);
}

TEST_F(CollectorTest, PrepareTellsWhatTheRequestLacksAndWhereTheIdComesFrom)
{
    const auto search = searchRules();
    // The cases below depend on these rules having an item search; without it they would test
    // something else.
    ASSERT_TRUE(search->Rules().ItemSearch);
    // The third case needs an id although its source is Listings, because the rules bring an item
    // search. In the fifth, " \tenv-id \r\nmore" is cut to its first line and trimmed to "env-id",
    // which wins over "set-id".
    const struct {
        const char* name;
        bool searchRules;
        StoreSource source;
        const char* environment;
        std::string setting;
        bool storeList;
        RequestProblem problem;
        std::string appId; // the run's, and the secret its client masks
    } cases[] = {
        {"listings by the built-in rules", false, StoreSource::Listings, "env-id", "", false, RequestProblem::None, ""},
        {"the service asked, the rules have none", false, StoreSource::ItemSearch, nullptr, "x", false,
         RequestProblem::RulesWithoutItemSearch, ""},
        {"the service's rules, no id", true, StoreSource::Listings, nullptr, "", false, RequestProblem::NoAppId, ""},
        {"the setting's id", true, StoreSource::ItemSearch, nullptr, "set-id", false, RequestProblem::None, "set-id"},
        {"the environment before the setting, trimmed", true, StoreSource::ItemSearch, " \tenv-id \r\nmore", "set-id",
         false, RequestProblem::None, "env-id"},
        {"a store list asks the service nothing", true, StoreSource::StoreListFile, "env-id", "", true,
         RequestProblem::None, ""},
    };
    for (const auto& c : cases) {
        // Lives for one pass of the loop, so each case starts from the surrounding environment,
        // and a null value hides an id set outside the tests.
        const AppIdVariable variable(c.environment);
        CollectRequest request;
        request.Settings.Rules = c.searchRules ? search : nullptr;
        request.Source = c.source;
        request.AppId = c.setting;
        if (c.storeList)
            request.StoreIds = StoreIdList{"shopa"};
        Collector collector(std::move(request));
        EXPECT_EQ(collector.Prepare(), c.problem) << c.name;
        // Also asked for when Prepare reported a problem; the id is then empty.
        const RunSettings settings = collector.MakeRunSettings();
        EXPECT_EQ(settings.AppId, c.appId) << c.name;
        EXPECT_EQ(settings.Http.Secret, c.appId) << c.name;
        EXPECT_EQ(&collector.Rules(), c.searchRules ? search.get() : &DefaultRules()) << c.name;
    }
}

TEST(AppIdFile, TheFirstLineTrimmedOrAnErrorNamingTheFile)
{
    // Removes an id set outside the tests, so that only the file and the setting are in play.
    const AppIdVariable variable(nullptr);
    TempDir folder;
    // Only the first line counts: "  file-id\t\r\nsecond\n" gives "file-id", while "\nfile-id\n"
    // is an error even though an id follows on the second line.
    const struct {
        const char* name;
        std::string content; // none written when empty and missing
        bool missing;
        std::string id; // "" when it throws
        ErrorDetail detail = ErrorDetail::None;
    } cases[] = {
        {"the first line, trimmed", "  file-id\t\r\nsecond\n", false, "file-id"},
        {"an empty first line", "\nfile-id\n", false, "", ErrorDetail::AppIdFileEmpty},
        {"no file", "", true, "", ErrorDetail::AppIdFileUnreadable},
        {"a first line too long to be an id", std::string(5000, 'x'), false, "", ErrorDetail::AppIdLineTooLong},
    };
    for (const auto& c : cases) {
        // The case's name doubles as the file name, so the names must differ and hold no slash.
        const std::string file = (folder.path() / c.name).string();
        if (!c.missing)
            std::ofstream(file, std::ios::binary) << c.content;
        if (c.id.empty()) {
            try {
                // A usable setting is passed too, so this also shows that a bad file is an error
                // and does not fall back to the setting.
                ApplicationId(file, "set-id");
                ADD_FAILURE() << c.name << ": no error";
            } catch (const Error& e) {
                EXPECT_EQ(e.Kind(), ErrorKind::Option) << c.name;
                EXPECT_EQ(e.Data().Path, file) << c.name << ": " << e.what();
                EXPECT_EQ(e.Data().Detail, c.detail) << c.name << ": " << e.what();
            }
        } else {
            EXPECT_EQ(ApplicationId(file, "set-id"), c.id) << c.name;
        }
    }
}

TEST(StoreListRequest, TheFileIsReadAndCheckedBeforeTheRun)
{
    TempDir folder;
    const std::string good = (folder.path() / "good.txt").string();
    // Four lines give two ids: the blank one is skipped, the full address is accepted as shopb,
    // and the second shopa is a duplicate. Both kinds of line ending occur.
    std::ofstream(good, std::ios::binary) << "shopa\r\n\r\n" << storeUrl("shopb") << "\nshopa\n";
    CollectRequest request;
    request.Source = StoreSource::StoreListFile;
    request.StoreListFile = good;
    Collector collector(std::move(request));
    ASSERT_EQ(collector.Prepare(), RequestProblem::None);
    const RunSettings settings = collector.MakeRunSettings();
    ASSERT_TRUE(settings.StoreIds);
    EXPECT_EQ(settings.StoreIds->size(), 2u);

    const std::string bad = (folder.path() / "bad.txt").string();
    std::ofstream(bad, std::ios::binary) << "shopa\nnot a store\n";
    // Source keeps its default here; naming a list file is enough for Prepare to read it.
    CollectRequest badRequest;
    badRequest.StoreListFile = bad;
    Collector refusing(std::move(badRequest));
    try {
        refusing.Prepare();
        ADD_FAILURE() << "no error";
    } catch (const Error& e) {
        EXPECT_EQ(e.Kind(), ErrorKind::StoreList);
        EXPECT_EQ(e.Data().Line, 2) << e.what();
        EXPECT_EQ(e.Data().LineText, "not a store");
    }
}

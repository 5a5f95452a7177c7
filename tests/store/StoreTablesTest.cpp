/*
 * Checks how stores and the check list are written and read back, mainly the text rule: trailing
 * blanks are dropped, leading ones stay and empty text isn't turned into NULL. Stores go in
 * through the insert helper and come back through the export reader, which also marks those whose
 * id is on the check list. The last test needs no database and covers how that id is cut from a
 * URL.
 */
#include "http/Hosts.h"
#include "pages/StorePage.h"
#include "store/CheckListTable.h"
#include "store/Database.h"
#include "store/StoreTable.h"
#include "support/ErrorKind.h"
#include "support/SessionAccess.h"

#include "TestPaths.h"

#include <gtest/gtest.h>

using namespace kestrel;

namespace {

class StoreTables : public ::testing::Test {
protected:
    void SetUp() override { database.Connect(); }

    static StoreRecord page(const std::string& id)
    {
        StoreRecord p;
        p.StoreUrl = "http://" + StoreHost() + "/" + id + "/";
        p.CompanyName = "株式会社" + id;
        return p;
    }

    std::vector<std::string> checkList()
    {
        // Starts with a leftover entry, so an empty result proves that Urls clears the vector
        // instead of appending to it.
        std::vector<std::string> urls{"stale"};
        CheckListTable(database.Connection()).Urls(urls);
        return urls;
    }

    // The stores of one sub-category as the export reads them.
    std::vector<StoreRecord> storesOf(int subCategoryId)
    {
        // The pages are copied out of the callback, so they outlive the export's pass and can be
        // indexed by the tests.
        std::vector<StoreRecord> pages;
        StoreTable(database.Connection()).ForEachExportRow({subCategoryId}, false, [&](const ExportRow& row) {
            pages.push_back(row.Page);
        });
        return pages;
    }

    Database database{KESTREL_SCRIPT_DIR};
};

} // namespace

TEST_F(StoreTables, ExistsIsPerSubCategoryAndDeleteEmptiesOnlyItsOwn)
{
    const auto a = page("a");
    // Deleting from an empty table must pass quietly.
    StoreTable(database.Connection()).Delete(1); // nothing there: no error
    test::InsertStore(database, a, 1);
    // The same URL may be stored once under each sub-category; the delete below must take only the
    // first copy.
    test::InsertStore(database, a, 2);
    EXPECT_TRUE(StoreTable(database.Connection()).Exists(1, a.StoreUrl));
    EXPECT_TRUE(StoreTable(database.Connection()).Exists(1, a.StoreUrl + "  ")); // bound under the text rule
    EXPECT_FALSE(StoreTable(database.Connection()).Exists(3, a.StoreUrl));
    EXPECT_FALSE(StoreTable(database.Connection()).Exists(1, "HTTP://" + StoreHost() + "/a/")); // no case folding
    StoreTable(database.Connection()).Delete(1);
    EXPECT_FALSE(StoreTable(database.Connection()).Exists(1, a.StoreUrl));
    EXPECT_TRUE(StoreTable(database.Connection()).Exists(2, a.StoreUrl));
}

TEST_F(StoreTables, InsertAndReadBackKeepTheFieldsUnderTheTextRule)
{
    StoreRecord p = page("shop");
    p.StoreIntroduction = "  leading stays, trailing goes \r\n\t";
    // Only the final line feed goes; the one between the two lines is content and has to survive.
    p.BusinessDay = "平日 9:00-18:00\n土日祝 休み\n";
    p.FaxNumber = ""; // empty stays empty, never NULL
    test::InsertStore(database, p, 5);
    StoreRecord empty;
    empty.StoreUrl = "http://elsewhere.example/x/"; // not a store URL: empty id
    test::InsertStore(database, empty, 5);

    const auto rows = storesOf(5);
    // The checks below index both rows, so a wrong count has to stop the test.
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].StoreUrl, p.StoreUrl);
    EXPECT_EQ(rows[0].CompanyName, "株式会社shop");
    EXPECT_EQ(rows[0].StoreIntroduction, "  leading stays, trailing goes");
    EXPECT_EQ(rows[0].BusinessDay, "平日 9:00-18:00\n土日祝 休み");
    EXPECT_EQ(rows[1].CompanyName, "");

    {
        // Looks at the table directly, since a NULL could read back as empty text through the
        // export. The inner scope destroys both statements before the check list is written.
        sqlite::Statement nulls(DatabaseTestAccess::Connection(database),
                                "select count(*) from STORES where FAX_NUMBER is null or URL is null");
        ASSERT_TRUE(nulls.Step());
        EXPECT_EQ(nulls.ColumnInt(0), 0);
        sqlite::Statement ids(DatabaseTestAccess::Connection(database), "select URL from STORES order by STORE_ID");
        ASSERT_TRUE(ids.Step());
        // The URL column holds the id cut from the address, "shop", not the address itself.
        EXPECT_EQ(ids.ColumnText(0), "shop");
        ASSERT_TRUE(ids.Step());
        EXPECT_EQ(ids.ColumnText(0), "");
    }

    // A store without an id is marked only when the check list holds the empty value.
    EXPECT_FALSE(storesOf(5)[1].CheckList);
    // Three blanks are trimmed to the empty value, which then matches the empty id of the second
    // store.
    CheckListTable(database.Connection()).Add({"   "});
    EXPECT_TRUE(storesOf(5)[1].CheckList);
    EXPECT_FALSE(storesOf(5)[0].CheckList);
}

TEST_F(StoreTables, CheckListReadAddAndReplace)
{
    EXPECT_TRUE(checkList().empty());
    CheckListTable(database.Connection()).Add({"zeta", "alpha", "mid"});
    EXPECT_EQ(checkList(), (std::vector<std::string>{"alpha", "mid", "zeta"})); // ordered by value
    // "alpha  " is trimmed to "alpha" before it is compared, so both entries are repeats. Add
    // ignores repeats, whereas Replace fails on them.
    CheckListTable(database.Connection()).Add({"alpha", "alpha  "});            // already there: stays once, no error
    CheckListTable(database.Connection()).Add({});
    EXPECT_EQ(checkList(), (std::vector<std::string>{"alpha", "mid", "zeta"}));

    CheckListTable(database.Connection()).Replace({"b", " a"});
    // The blank sorts before letters, so " a" comes first; had it been trimmed, the entry would
    // read "a".
    EXPECT_EQ(checkList(), (std::vector<std::string>{" a", "b"})); // leading blank stays
    CheckListTable(database.Connection()).Replace({});
    EXPECT_TRUE(checkList().empty());
}

TEST_F(StoreTables, ReplaceFailingAtARepeatedLineKeepsTheLinesBeforeIt)
{
    CheckListTable(database.Connection()).Add({"old"});
    // Replace isn't all or nothing: the previous list is gone and the lines ahead of the repeat
    // stay. In the first case the second "one" fails, leaving "one" and "two", and "three" is
    // never reached.
    const struct {
        std::vector<std::string> lines;
        std::vector<std::string> left;
    } cases[] = {
        {{"one", "two", "one", "three"}, {"one", "two"}},
        {{"one", "two", "one \t"}, {"one", "two"}},   // equal once trailing blanks go
        {{"one", "", "two", ""}, {"", "one", "two"}}, // two empty lines
    };
    for (const auto& c : cases) {
        // Each case also starts from what the last one left. "one" is accepted again as a first
        // line, which shows the old list is emptied before the lines go in.
        EXPECT_THROW_KIND(CheckListTable(database.Connection()).Replace(c.lines), ErrorKind::Database);
        EXPECT_EQ(checkList(), c.left);
    }
    // The query is usable again at once.
    CheckListTable(database.Connection()).Replace({"x"});
    EXPECT_EQ(checkList(), (std::vector<std::string>{"x"}));
}

TEST_F(StoreTables, MarksFollowTheCheckList)
{
    for (const char* id : {"a", "b", "c"})
        test::InsertStore(database, page(id), 9);
    // Entries are matched against the id, not the whole URL, and "c  " still marks "c" once
    // trimmed.
    CheckListTable(database.Connection()).Replace({"c  ", "a"});
    auto rows = storesOf(9);
    EXPECT_TRUE(rows[0].CheckList);
    EXPECT_FALSE(rows[1].CheckList);
    EXPECT_TRUE(rows[2].CheckList);
    CheckListTable(database.Connection()).Replace({"b"});
    // The rows are copies, so the new marks show only after another read.
    rows = storesOf(9);
    EXPECT_FALSE(rows[0].CheckList);
    EXPECT_TRUE(rows[1].CheckList);
    EXPECT_FALSE(rows[2].CheckList);
}

TEST(StoreId, FromUrl)
{
    const std::string host = StoreHost();
    // An id needs http, the exact store host and a first path segment closed by a slash:
    // "/shop/info.html" gives "shop", while "/shop" gives an empty id.
    const struct {
        std::string url;
        std::string id;
    } cases[] = {
        {"http://" + host + "/shop/", "shop"}, {"http://" + host + "/shop/info.html", "shop"},
        {"http://" + host + "/shop", ""},      {"", ""},
        {"http://other.example/shop/", ""},    {"https://" + host + "/shop/", ""},
    };
    for (const auto& c : cases) {
        StoreRecord p;
        p.StoreUrl = c.url;
        EXPECT_EQ(StoreIdFromUrl(p), c.id) << c.url;
    }
    // The host is literal: a dot matches only a dot.
    std::string lookalike = host;
    // A host without a dot has nothing to swap, so the check is skipped for it.
    if (const auto dot = lookalike.find('.'); dot != std::string::npos) {
        // Were the host used as an unescaped pattern, its dot would match this 'x' and the
        // lookalike would yield "shop".
        lookalike[dot] = 'x';
        StoreRecord p;
        p.StoreUrl = "http://" + lookalike + "/shop/";
        EXPECT_EQ(StoreIdFromUrl(p), "");
    }
}

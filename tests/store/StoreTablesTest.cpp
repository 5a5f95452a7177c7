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
    void SetUp() override { dm.Connect(); }

    static StoreRecord page(const std::string& id)
    {
        StoreRecord p;
        p.StoreUrl = "http://" + StoreHost() + "/" + id + "/";
        p.CompanyName = "株式会社" + id;
        return p;
    }

    std::vector<std::string> checkList()
    {
        std::vector<std::string> urls{"stale"};
        CheckListTable(dm.Connection()).Urls(urls);
        return urls;
    }

    // The stores of one sub-category as the export reads them.
    std::vector<StoreRecord> storesOf(int subCategoryId)
    {
        std::vector<StoreRecord> pages;
        StoreTable(dm.Connection()).ForEachExportRow({subCategoryId}, false, [&](const ExportRow& row) {
            pages.push_back(row.Page);
        });
        return pages;
    }

    Database dm{KESTREL_SCRIPT_DIR};
};

} // namespace

TEST_F(StoreTables, ExistsIsPerSubCategoryAndDeleteEmptiesOnlyItsOwn)
{
    const auto a = page("a");
    StoreTable(dm.Connection()).Delete(1); // nothing there: no error
    test::InsertStore(dm, a, 1);
    test::InsertStore(dm, a, 2);
    EXPECT_TRUE(StoreTable(dm.Connection()).Exists(1, a.StoreUrl));
    EXPECT_TRUE(StoreTable(dm.Connection()).Exists(1, a.StoreUrl + "  ")); // bound under the text rule
    EXPECT_FALSE(StoreTable(dm.Connection()).Exists(3, a.StoreUrl));
    EXPECT_FALSE(StoreTable(dm.Connection()).Exists(1, "HTTP://" + StoreHost() + "/a/")); // no case folding
    StoreTable(dm.Connection()).Delete(1);
    EXPECT_FALSE(StoreTable(dm.Connection()).Exists(1, a.StoreUrl));
    EXPECT_TRUE(StoreTable(dm.Connection()).Exists(2, a.StoreUrl));
}

TEST_F(StoreTables, InsertAndReadBackKeepTheFieldsUnderTheTextRule)
{
    StoreRecord p = page("shop");
    p.StoreIntroduction = "  leading stays, trailing goes \r\n\t";
    p.BusinessDay = "平日 9:00-18:00\n土日祝 休み\n";
    p.FaxNumber = ""; // empty stays empty, never NULL
    test::InsertStore(dm, p, 5);
    StoreRecord empty;
    empty.StoreUrl = "http://elsewhere.example/x/"; // not a store URL: empty id
    test::InsertStore(dm, empty, 5);

    const auto rows = storesOf(5);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].StoreUrl, p.StoreUrl);
    EXPECT_EQ(rows[0].CompanyName, "株式会社shop");
    EXPECT_EQ(rows[0].StoreIntroduction, "  leading stays, trailing goes");
    EXPECT_EQ(rows[0].BusinessDay, "平日 9:00-18:00\n土日祝 休み");
    EXPECT_EQ(rows[1].CompanyName, "");

    {
        sqlite::Statement nulls(DatabaseTestAccess::Connection(dm),
                                "select count(*) from STORES where FAX_NUMBER is null or URL is null");
        ASSERT_TRUE(nulls.Step());
        EXPECT_EQ(nulls.ColumnInt(0), 0);
        sqlite::Statement ids(DatabaseTestAccess::Connection(dm), "select URL from STORES order by STORE_ID");
        ASSERT_TRUE(ids.Step());
        EXPECT_EQ(ids.ColumnText(0), "shop");
        ASSERT_TRUE(ids.Step());
        EXPECT_EQ(ids.ColumnText(0), "");
    }

    // A store without an id is marked only when the check list holds the empty value.
    EXPECT_FALSE(storesOf(5)[1].CheckList);
    CheckListTable(dm.Connection()).Add({"   "});
    EXPECT_TRUE(storesOf(5)[1].CheckList);
    EXPECT_FALSE(storesOf(5)[0].CheckList);
}

TEST_F(StoreTables, CheckListReadAddAndReplace)
{
    EXPECT_TRUE(checkList().empty());
    CheckListTable(dm.Connection()).Add({"zeta", "alpha", "mid"});
    EXPECT_EQ(checkList(), (std::vector<std::string>{"alpha", "mid", "zeta"})); // ordered by value
    CheckListTable(dm.Connection()).Add({"alpha", "alpha  "});                  // already there: stays once, no error
    CheckListTable(dm.Connection()).Add({});
    EXPECT_EQ(checkList(), (std::vector<std::string>{"alpha", "mid", "zeta"}));

    CheckListTable(dm.Connection()).Replace({"b", " a"});
    EXPECT_EQ(checkList(), (std::vector<std::string>{" a", "b"})); // leading blank stays
    CheckListTable(dm.Connection()).Replace({});
    EXPECT_TRUE(checkList().empty());
}

TEST_F(StoreTables, ReplaceFailingAtARepeatedLineKeepsTheLinesBeforeIt)
{
    CheckListTable(dm.Connection()).Add({"old"});
    const struct {
        std::vector<std::string> lines;
        std::vector<std::string> left;
    } cases[] = {
        {{"one", "two", "one", "three"}, {"one", "two"}},
        {{"one", "two", "one \t"}, {"one", "two"}},   // equal once trailing blanks go
        {{"one", "", "two", ""}, {"", "one", "two"}}, // two empty lines
    };
    for (const auto& c : cases) {
        EXPECT_THROW_KIND(CheckListTable(dm.Connection()).Replace(c.lines), ErrorKind::Database);
        EXPECT_EQ(checkList(), c.left);
    }
    // The query is usable again at once.
    CheckListTable(dm.Connection()).Replace({"x"});
    EXPECT_EQ(checkList(), (std::vector<std::string>{"x"}));
}

TEST_F(StoreTables, MarksFollowTheCheckList)
{
    for (const char* id : {"a", "b", "c"})
        test::InsertStore(dm, page(id), 9);
    CheckListTable(dm.Connection()).Replace({"c  ", "a"});
    auto rows = storesOf(9);
    EXPECT_TRUE(rows[0].CheckList);
    EXPECT_FALSE(rows[1].CheckList);
    EXPECT_TRUE(rows[2].CheckList);
    CheckListTable(dm.Connection()).Replace({"b"});
    rows = storesOf(9);
    EXPECT_FALSE(rows[0].CheckList);
    EXPECT_TRUE(rows[1].CheckList);
    EXPECT_FALSE(rows[2].CheckList);
}

TEST(StoreId, FromUrl)
{
    const std::string host = StoreHost();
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
    if (const auto dot = lookalike.find('.'); dot != std::string::npos) {
        lookalike[dot] = 'x';
        StoreRecord p;
        p.StoreUrl = "http://" + lookalike + "/shop/";
        EXPECT_EQ(StoreIdFromUrl(p), "");
    }
}

#include "store/StoreTables.h"
#include "http/Hosts.h"
#include "pages/StorePage.h"
#include "store/Query.h"
#include "store/UnitDM.h"

#include "TestPaths.h"

#include <gtest/gtest.h>

using namespace kestrel;

namespace {

class StoreTables : public ::testing::Test {
protected:
    void SetUp() override { dm.Connect(); }

    static TStorePage page(const std::string& id)
    {
        TStorePage p;
        p.StoreUrl = "http://" + StoreHost() + "/" + id + "/";
        p.CompanyName = "株式会社" + id;
        return p;
    }

    TStringDynArray checkList()
    {
        TStringDynArray urls{"stale"};
        GetCheckListUrls(dm.Session().Query(), urls);
        return urls;
    }

    // Rows of the export's shape for one sub-category, as ReadStorePage sees them.
    std::vector<TStorePage> storesOf(int subCategoryId)
    {
        const TSession session = dm.Session();
        TQuery& q = session.Query();
        q.SetSQL("select STORES.*, case when CHECKLISTS.URL is null then '' else '○' end as CHECKLIST "
                 "from STORES left join CHECKLISTS using(URL) where SUB_CATEGORY_ID=:SUB_CATEGORY_ID "
                 "order by STORES.STORE_ID");
        q.BindInt("SUB_CATEGORY_ID", subCategoryId);
        q.Open();
        std::vector<TStorePage> pages;
        while (!q.Eof()) {
            ReadStorePage(q, pages.emplace_back());
            q.Next();
        }
        q.Close();
        return pages;
    }

    TDM dm{KESTREL_SCRIPT_DIR};
};

} // namespace

TEST_F(StoreTables, ExistsIsPerSubCategoryAndDeleteEmptiesOnlyItsOwn)
{
    const auto a = page("a");
    DeleteStores(dm.Session().Query(), 1); // nothing there: no error
    InsertStore(dm.Session().Query(), a, 1);
    InsertStore(dm.Session().Query(), a, 2);
    EXPECT_TRUE(StoreExists(dm.Session().Query(), 1, a.StoreUrl));
    EXPECT_TRUE(StoreExists(dm.Session().Query(), 1, a.StoreUrl + "  ")); // bound under the text rule
    EXPECT_FALSE(StoreExists(dm.Session().Query(), 3, a.StoreUrl));
    EXPECT_FALSE(StoreExists(dm.Session().Query(), 1, "HTTP://" + StoreHost() + "/a/")); // no case folding
    DeleteStores(dm.Session().Query(), 1);
    EXPECT_FALSE(StoreExists(dm.Session().Query(), 1, a.StoreUrl));
    EXPECT_TRUE(StoreExists(dm.Session().Query(), 2, a.StoreUrl));
}

TEST_F(StoreTables, InsertAndReadBackKeepTheFieldsUnderTheTextRule)
{
    TStorePage p = page("shop");
    p.StoreIntroduction = "  leading stays, trailing goes \r\n\t";
    p.BusinessDay = "平日 9:00-18:00\n土日祝 休み\n";
    p.FaxNumber = ""; // empty stays empty, never NULL
    InsertStore(dm.Session().Query(), p, 5);
    TStorePage empty;
    empty.StoreUrl = "http://elsewhere.example/x/"; // not a store URL: empty id
    InsertStore(dm.Session().Query(), empty, 5);

    const auto rows = storesOf(5);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].StoreUrl, p.StoreUrl);
    EXPECT_EQ(rows[0].CompanyName, "株式会社shop");
    EXPECT_EQ(rows[0].StoreIntroduction, "  leading stays, trailing goes");
    EXPECT_EQ(rows[0].BusinessDay, "平日 9:00-18:00\n土日祝 休み");
    EXPECT_EQ(rows[1].CompanyName, "");

    {
        const TSession session = dm.Session();
        TQuery& q = session.Query();
        q.SetSQL("select count(*) as CNT from STORES where FAX_NUMBER is null or URL is null");
        q.Open();
        EXPECT_EQ(q.FieldInt("CNT"), 0);
        q.SetSQL("select URL from STORES order by STORE_ID");
        q.Open();
        EXPECT_EQ(q.FieldText("URL"), "shop");
        q.Next();
        EXPECT_EQ(q.FieldText("URL"), "");
        q.Close();
    }

    // A store without an id is marked only when the check list holds the empty value.
    EXPECT_FALSE(storesOf(5)[1].CheckList);
    AddCheckListUrls(dm.Session().Query(), {"   "});
    EXPECT_TRUE(storesOf(5)[1].CheckList);
    EXPECT_FALSE(storesOf(5)[0].CheckList);
}

TEST_F(StoreTables, CheckListReadAddAndReplace)
{
    EXPECT_TRUE(checkList().empty());
    AddCheckListUrls(dm.Session().Query(), {"zeta", "alpha", "mid"});
    EXPECT_EQ(checkList(), (TStringDynArray{"alpha", "mid", "zeta"})); // ordered by value
    AddCheckListUrls(dm.Session().Query(), {"alpha", "alpha  "});      // already there: stays once, no error
    AddCheckListUrls(dm.Session().Query(), {});
    EXPECT_EQ(checkList(), (TStringDynArray{"alpha", "mid", "zeta"}));

    ReplaceCheckListUrls(dm.Session().Query(), {"b", " a"});
    EXPECT_EQ(checkList(), (TStringDynArray{" a", "b"})); // leading blank stays
    ReplaceCheckListUrls(dm.Session().Query(), {});
    EXPECT_TRUE(checkList().empty());
}

TEST_F(StoreTables, ReplaceFailingAtARepeatedLineKeepsTheLinesBeforeIt)
{
    AddCheckListUrls(dm.Session().Query(), {"old"});
    const struct {
        std::vector<std::string> lines;
        TStringDynArray left;
    } cases[] = {
        {{"one", "two", "one", "three"}, {"one", "two"}},
        {{"one", "two", "one \t"}, {"one", "two"}},   // equal once trailing blanks go
        {{"one", "", "two", ""}, {"", "one", "two"}}, // two empty lines
    };
    for (const auto& c : cases) {
        EXPECT_THROW(ReplaceCheckListUrls(dm.Session().Query(), c.lines), sqlite::EDatabaseError);
        EXPECT_EQ(checkList(), c.left);
    }
    // The query is usable again at once.
    ReplaceCheckListUrls(dm.Session().Query(), {"x"});
    EXPECT_EQ(checkList(), (TStringDynArray{"x"}));
}

TEST_F(StoreTables, MarksFollowTheCheckList)
{
    for (const char* id : {"a", "b", "c"})
        InsertStore(dm.Session().Query(), page(id), 9);
    ReplaceCheckListUrls(dm.Session().Query(), {"c  ", "a"});
    auto rows = storesOf(9);
    EXPECT_TRUE(rows[0].CheckList);
    EXPECT_FALSE(rows[1].CheckList);
    EXPECT_TRUE(rows[2].CheckList);
    ReplaceCheckListUrls(dm.Session().Query(), {"b"});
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
        TStorePage p;
        p.StoreUrl = c.url;
        EXPECT_EQ(StoreIdFromUrl(p), c.id) << c.url;
    }
    // The host is literal: a dot matches only a dot.
    std::string lookalike = host;
    if (const auto dot = lookalike.find('.'); dot != std::string::npos) {
        lookalike[dot] = 'x';
        TStorePage p;
        p.StoreUrl = "http://" + lookalike + "/shop/";
        EXPECT_EQ(StoreIdFromUrl(p), "");
    }
}

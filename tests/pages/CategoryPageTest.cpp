/*
 * Checks what is taken out of the HTML of a shop listing: store links, the link to the next page,
 * subcategory links and category names, all filled by one ReadPage call. Small helpers build
 * markup in the exact form that is recognised, and the tables then change one detail at a time,
 * with the case name shown on failure. Together they pin down matching by literal text: quotes and
 * attribute order count, and entities stay as written. The last tests cover joining the names,
 * cutting out a section and building a category URL.
 */
#include "pages/CategoryPage.h"

#include "TestPaths.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <string>

using namespace kestrel;

namespace {

const std::string Store = "http://store.shopping.yahoo.co.jp/";
const std::string Mall = "http://shopping.yahoo.co.jp/";
const std::string Narrowing = "<dt><span>カテゴリで絞る</span></dt>";
// Not contained in the narrowing heading, where a span stands between the dt tag and the text. The
// two sections can therefore be told apart by a plain text search.
const std::string Categories = "<dt>カテゴリ</dt>";
const std::string EndMarker = "<!-- /gd2ColumnB2 -->";

// Double quotes, with href as the first attribute: the StoreLinks cases show that other forms are
// not recognised.
std::string storeLink(const std::string& url)
{
    return "<a href=\"" + url + "\">ストア</a>";
}

std::string nextLink(const std::string& target)
{
    return "<li class=\"elNext\"><a href=\"" + target + "\" rel=\"next\"><span>次へ</span></a></li>";
}

// Starts from a fresh object, so a result cannot come from an earlier page. Reuse of an object has
// its own test below.
CategoryPage parse(const std::string& html)
{
    CategoryPage page;
    page.ReadPage(html);
    return page;
}

} // namespace

TEST(CategoryPage, WholeListingPage)
{
    const CategoryPage page = parse(kestrel::test::readAll(std::string(KESTREL_TEST_DATA_DIR) + "/listing_page.html"));

    // Links are expected in page order with repeats kept: 1 + 20 + 1 = 22 entries, three of them
    // for the same store. Removing duplicates is left to whoever uses the list.
    std::vector<std::string> expectedStores = {Store + "takasaki-office/"}; // the advertisement at the top
    for (const char* id : {"takasaki-office", "bunguya-honpo",  "pen-and-paper", "officedepot-jp", "kakikata-club",
                           "stationery-one",  "hanko-ya",       "ink-tank",      "note-note",      "file-master",
                           "marker-town",     "eraser-factory", "desk-labo",     "clip-center",    "shachihata-web",
                           "tape-tape",       "label-world",    "binder-house",  "fude-kobo",      "paper-garden"})
        expectedStores.push_back(Store + id + "/");
    expectedStores.push_back(Store + "takasaki-office/"); // "recently checked", still before the end marker
    EXPECT_EQ(page.StoreUrls, expectedStores);

    // The ampersand stays escaped as in the HTML; it is not decoded on the way.
    EXPECT_EQ(page.NextPageUrl, Mall + "category/2505/1840/stores/?b=21&amp;view=list");
    EXPECT_EQ(page.SubCategoryUrls, (std::vector<std::string>{Mall + "category/2505/1840/42119/stores/",
                                                              Mall + "category/2505/1840/42120/stores/",
                                                              Mall + "category/2505/1840/42123/stores/"}));
    EXPECT_EQ(page.CategoryNames, (std::vector<std::string>{"文房具、事務用品", "筆記用具", "ボールペン"}));
    EXPECT_EQ(page.GetCategoryName(" > "), "文房具、事務用品 > 筆記用具 > ボールペン");
}

TEST(CategoryPage, EndMarkerCutsThePageUnlessItOpensIt)
{
    // Holds exactly one of each thing that is read, so every field shows whether the page was cut.
    const std::string body = Categories + "<ul><li>文房具</li></ul>" + Narrowing + "<ul>" +
                             storeLink(Mall + "category/1/2/3/stores/") + "</ul>" + storeLink(Store + "a/") +
                             nextLink("/next");
    // The marker cuts only when something precedes it. At position 0 it is ignored and the whole
    // body is read; after a single space it stands at position 1, and just that space is left to
    // read.
    const struct {
        const char* name;
        std::string html;
        bool readWhole;
    } cases[] = {
        {"marker absent", body, true},
        {"marker at the start", EndMarker + body, true},
        {"marker after the first character", " " + EndMarker + body, false},
        {"marker in the middle", "<html>" + EndMarker + body, false},
        {"marker at the end", body + EndMarker, true},
    };
    for (const auto& c : cases) {
        const CategoryPage page = parse(c.html);
        // One find per list when the body is read, none when it is cut away.
        const std::size_t expected = c.readWhole ? 1 : 0;
        EXPECT_EQ(page.StoreUrls.size(), expected) << c.name;
        EXPECT_EQ(page.SubCategoryUrls.size(), expected) << c.name;
        EXPECT_EQ(page.CategoryNames.size(), expected) << c.name;
        EXPECT_EQ(page.NextPageUrl, c.readWhole ? "/next" : "") << c.name;
    }

    // Only what stands after the marker is dropped.
    const CategoryPage cut = parse(storeLink(Store + "before/") + EndMarker + storeLink(Store + "after/"));
    EXPECT_EQ(cut.StoreUrls, std::vector<std::string>{Store + "before/"});
}

TEST(CategoryPage, StoreLinks)
{
    // The whole href must be the http host, one id and a closing slash; anything shorter, longer
    // or on another host gives no entry. The case with an X in the host makes sure that a dot
    // stands for a dot and not for any character. Repeats stay in place, so a, b, a, c, a gives
    // five entries.
    const struct {
        const char* name;
        std::string html;
        std::vector<std::string> expected;
    } cases[] = {
        {"one store", storeLink(Store + "abc/"), {Store + "abc/"}},
        {"a page inside the store", storeLink(Store + "abc/info.html"), {}},
        {"a folder inside the store", storeLink(Store + "abc/def/"), {}},
        {"no slash after the id", storeLink(Store + "abc"), {}},
        {"https", storeLink("https://store.shopping.yahoo.co.jp/abc/"), {}},
        {"another host", storeLink("http://shopping.yahoo.co.jp/abc/"), {}},
        {"a host differing where the real one has a dot", storeLink("http://store.shoppingXyahoo.co.jp/abc/"), {}},
        {"single quotes", "<a href='" + Store + "abc/'>", {}},
        {"another attribute first", "<a class=\"x\" href=\"" + Store + "abc/\">", {}},
        {"linked three times, each at its place",
         storeLink(Store + "a/") + storeLink(Store + "b/") + storeLink(Store + "a/") + storeLink(Store + "c/") +
             storeLink(Store + "a/"),
         {Store + "a/", Store + "b/", Store + "a/", Store + "c/", Store + "a/"}},
        {"an id in Japanese", storeLink(Store + "髙﨑/"), {Store + "髙﨑/"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parse(c.html).StoreUrls, c.expected) << c.name;
}

TEST(CategoryPage, NextPageLink)
{
    // The target is handed over as it stands, relative or escaped. A link that differs in quotes,
    // attribute order or text is not recognised, and an empty target cannot be told from a last
    // page, since both give an empty string.
    const struct {
        const char* name;
        std::string html;
        const char* expected;
    } cases[] = {
        {"absolute target", nextLink(Mall + "category/1/2/stores/?b=21"),
         "http://shopping.yahoo.co.jp/category/1/2/stores/?b=21"},
        {"relative target stays relative", nextLink("/category/1/2/stores/?b=21"), "/category/1/2/stores/?b=21"},
        {"an escaped ampersand stays escaped", nextLink("?b=21&amp;view=list"), "?b=21&amp;view=list"},
        {"the first of two", nextLink("/p2") + nextLink("/p3"), "/p2"},
        {"attributes in another order", "<li class=\"elNext\"><a rel=\"next\" href=\"/p2\"><span>次へ</span></a></li>",
         ""},
        {"single quotes", "<li class='elNext'><a href='/p2' rel='next'><span>次へ</span></a></li>", ""},
        {"another link text", "<li class=\"elNext\"><a href=\"/p2\" rel=\"next\"><span>次のページ</span></a></li>", ""},
        {"empty target", "<li class=\"elNext\"><a href=\"\" rel=\"next\"><span>次へ</span></a></li>", ""},
        {"no next link (last page)", "<li class=\"elPrev\"><span>前へ</span></li>", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parse(c.html).NextPageUrl, c.expected) << c.name;
}

TEST(CategoryPage, SubCategoryLinksInTheNarrowingSection)
{
    // The link text is a mere filler; the cases differ in the URL and in where the link stands.
    const auto link = [](const std::string& url) { return "<li><a href=\"" + url + "\">x</a></li>"; };
    // A link counts when it has exactly three numeric parts before "stores/" and lies between the
    // narrowing heading and the first closing ul after it. Text after "stores/" does not prevent a
    // match but is dropped: ".../1/2/3/stores/?sc=x" gives ".../1/2/3/stores/". Without the
    // closing ul there is no section, so even a well-formed link gives nothing.
    const struct {
        const char* name;
        std::string html;
        std::vector<std::string> expected;
    } cases[] = {
        {"three numbers",
         Narrowing + "<ul>" + link(Mall + "category/1/2/3/stores/") + "</ul>",
         {Mall + "category/1/2/3/stores/"}},
        {"anything may follow",
         Narrowing + "<ul>" + link(Mall + "category/1/2/3/stores/?sc=x") + "</ul>",
         {Mall + "category/1/2/3/stores/"}},
        {"two numbers", Narrowing + "<ul>" + link(Mall + "category/1/2/stores/") + "</ul>", {}},
        {"four numbers", Narrowing + "<ul>" + link(Mall + "category/1/2/3/4/stores/") + "</ul>", {}},
        {"letters", Narrowing + "<ul>" + link(Mall + "category/1/2b/3/stores/") + "</ul>", {}},
        {"https", Narrowing + "<ul>" + link("https://shopping.yahoo.co.jp/category/1/2/3/stores/") + "</ul>", {}},
        {"another host",
         Narrowing + "<ul>" + link("http://store.shopping.yahoo.co.jp/category/1/2/3/stores/") + "</ul>",
         {}},
        {"a host differing where the real one has a dot",
         Narrowing + "<ul>" + link("http://shopping.yahooXco.jp/category/1/2/3/stores/") + "</ul>",
         {}},
        {"outside the section", link(Mall + "category/1/2/3/stores/") + Narrowing + "<ul></ul>", {}},
        {"section without its end", Narrowing + "<ul>" + link(Mall + "category/1/2/3/stores/"), {}},
        {"no section", "<ul>" + link(Mall + "category/1/2/3/stores/") + "</ul>", {}},
        {"only up to the first end",
         Narrowing + "<ul>" + link(Mall + "category/1/2/3/stores/") + "</ul><ul>" +
             link(Mall + "category/1/2/4/stores/") + "</ul>",
         {Mall + "category/1/2/3/stores/"}},
    };
    for (const auto& c : cases) {
        // Tested through the static function and through ReadPage, so a difference between the two
        // points at how the page is handed on.
        EXPECT_EQ(CategoryPage::ParseSubCategoryUrls(c.html), c.expected) << c.name;
        EXPECT_EQ(parse(c.html).SubCategoryUrls, c.expected) << c.name;
    }
}

TEST(CategoryPage, CategoryNamesInTheCategorySection)
{
    // An item gives a name when it holds plain text of at least one character. An empty item or
    // one with a tag inside is skipped without ending the list, so the item after the link is
    // still found. Spaces and entities are kept as they are.
    const struct {
        const char* name;
        std::string html;
        std::vector<std::string> expected;
    } cases[] = {
        {"plain items", Categories + "<ul><li>文房具</li><li>ペン</li></ul>", {"文房具", "ペン"}},
        {"an item with a link yields no name",
         Categories + "<ul><li>文房具</li><li><a href=\"/x\">ペン</a></li><li>替芯</li></ul>",
         {"文房具", "替芯"}},
        {"entities and spaces kept", Categories + "<ul><li> A&amp;B </li></ul>", {" A&amp;B "}},
        {"an empty item yields no name", Categories + "<ul><li></li><li>ペン</li></ul>", {"ペン"}},
        {"section without its end", Categories + "<ul><li>文房具</li>", {}},
        {"no section", "<ul><li>文房具</li></ul>", {}},
        {"the narrowing section is another one", Narrowing + "<ul><li>文房具</li></ul>", {}},
    };
    for (const auto& c : cases) {
        // As with the subcategories, the static function and the whole page must agree.
        EXPECT_EQ(CategoryPage::ParseCategoryName(c.html), c.expected) << c.name;
        EXPECT_EQ(parse(c.html).CategoryNames, c.expected) << c.name;
    }
}

TEST(CategoryPage, ParsePageReplacesEveryField)
{
    CategoryPage page = parse(kestrel::test::readAll(std::string(KESTREL_TEST_DATA_DIR) + "/listing_page.html"));
    // The second page contains none of the things looked for, so each field must be emptied rather
    // than kept. A next link left over from the earlier page would hide that this is the last one.
    page.ReadPage("<html>last page</html>");
    EXPECT_TRUE(page.StoreUrls.empty());
    EXPECT_EQ(page.NextPageUrl, "");
    EXPECT_TRUE(page.SubCategoryUrls.empty());
    EXPECT_TRUE(page.CategoryNames.empty());
}

TEST(CategoryPage, InvalidUtf8BecomesReplacementCharacters)
{
    // The literal is split after \xFF because a hex escape takes all hex digits that follow, and B
    // is one. The byte FF cannot occur in UTF-8, while E3 opens a three-byte sequence that the
    // slash breaks off.
    const CategoryPage page = parse(Categories +
                                    "<ul><li>A\xFF"
                                    "B</li></ul>" +
                                    storeLink(Store + "x\xE3/"));
    EXPECT_EQ(page.CategoryNames, std::vector<std::string>{"A\uFFFDB"});
    // One replacement character stands for the broken byte and the slash after it survives;
    // without that slash the link would not count as a store link.
    EXPECT_EQ(page.StoreUrls, std::vector<std::string>{Store + "x\uFFFD/"});
}

TEST(CategoryPageGetCategoryName, SeparatorOnlyAfterSomethingWritten)
{
    // A separator is written when the result so far is not empty, whatever the next name is. So
    // "A", "", "C" grows from "A" to "A > " and then to "A >  > C", while the empty names at the
    // front of "", "", "B", "C" leave no trace and give "B > C".
    const struct {
        std::vector<std::string> names;
        const char* expected;
    } cases[] = {
        {{"A", "B", "C"}, "A > B > C"},
        {{"A", "", "C"}, "A >  > C"},
        {{"", "B"}, "B"},
        {{"", "", "B", "C"}, "B > C"},
        {{"A", ""}, "A > "},
        {{"A"}, "A"},
        {{}, ""},
    };
    for (const auto& c : cases) {
        CategoryPage page;
        // Set directly, because parsing never yields the empty names that some cases need.
        page.CategoryNames = c.names;
        EXPECT_EQ(page.GetCategoryName(" > "), c.expected);
    }
}

TEST(ExtractSection, TextBetweenTheFirstStartAndTheNextEnd)
{
    // The end marker is searched for after the first start marker, so an earlier one does not
    // count, and a second start marker is ordinary text: "a[x[y]b" gives "x[y". An empty result
    // can mean an empty section or none at all; "a[]b" and "a[bc" look the same to the caller.
    const struct {
        const char* text;
        const char* expected;
    } cases[] = {
        {"a[x]b", "x"},     {"a[]b", ""},    {"a[x]y]b", "x"},
        {"a[x[y]b", "x[y"}, {"[x][y]", "x"}, {"ab]c", ""}, // no start marker, though an end marker
        {"a]b[c", ""},                                     // the end marker only before the start marker
        {"a[bc", ""},                                      // no end after the start
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ExtractSection(c.text, "[", "]"), c.expected) << c.text;
    // Neither marker is part of the result, so the closing ul is missing from it.
    EXPECT_EQ(ExtractSection("<dt>カテゴリ</dt><ul><li>A</li></ul>", "<dt>カテゴリ</dt>", "</ul>"), "<ul><li>A</li>");
    // Markers are compared with case, so upper-case tags do not match.
    EXPECT_EQ(ExtractSection("<DT>カテゴリ</DT><ul></ul>", "<dt>カテゴリ</dt>", "</ul>"), "");
}

TEST(CategoryUrl, DecimalIdsCategoryFirst)
{
    // The ids are written as plain decimal numbers over the whole 32-bit range, with no special
    // treatment of 0 or negative values. The lowest value is written as a subtraction because
    // 2147483648 does not fit a 32-bit int before the minus sign is applied.
    const struct {
        std::int32_t categoryId;
        std::int32_t subCategoryId;
        const char* expected;
    } cases[] = {
        {2505, 1840, "http://shopping.yahoo.co.jp/category/2505/1840/stores/"},
        {1, 2, "http://shopping.yahoo.co.jp/category/1/2/stores/"},
        {0, 7, "http://shopping.yahoo.co.jp/category/0/7/stores/"},
        {2147483647, -2147483647 - 1, "http://shopping.yahoo.co.jp/category/2147483647/-2147483648/stores/"},
    };
    // The names passed to Create do not appear in the URL; only the two ids do, the category
    // before the subcategory.
    for (const auto& c : cases)
        EXPECT_EQ(Category::Create(c.categoryId, "文房具", c.subCategoryId, "ペン").Url(), c.expected);
}

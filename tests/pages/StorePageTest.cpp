/*
 * Checks how a store's profile page turns into a StoreRecord, how GetText picks its match, and how
 * the store id is cut from a store URL. Pages written in the tests are in UTF-8 and pass through
 * toEucJp, since ReadPage without rules takes EUC-JP bytes; the full-page fixture goes in as it
 * lies on disk. fieldsOf turns the record into a map from field name to text, so one comparison
 * covers the sixteen page fields and a mismatch shows which one differs. readPage drops the empty
 * ones, so a case names just the fields it expects to be filled.
 */
#include "pages/StorePage.h"

#include "TestPaths.h"
#include "support/EucJpBytes.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

using namespace kestrel;
using kestrel::test::toEucJp;

namespace {

std::string fixture(const char* name)
{
    return kestrel::test::readAll(std::string(KESTREL_TEST_DATA_DIR) + "/" + name);
}

using Fields = std::map<std::string, std::string>;

// StoreUrl and CheckList are left out because ReadPage does not fill them. A new page field needs
// an entry here, or the tests that compare whole maps will not see it.
Fields fieldsOf(const StoreRecord& page)
{
    return {
        {"CompanyName", page.CompanyName},
        {"StoreName", page.StoreName},
        {"StoreNameKana", page.StoreNameKana},
        {"StoreIntroduction", page.StoreIntroduction},
        {"ZipCode", page.ZipCode},
        {"Address", page.Address},
        {"PhoneNumber", page.PhoneNumber},
        {"FaxNumber", page.FaxNumber},
        {"SalePerson", page.SalePerson},
        {"InquiryWindow", page.InquiryWindow},
        {"InquiryZipCode", page.InquiryZipCode},
        {"InquiryAddress", page.InquiryAddress},
        {"InquiryPhoneNumber", page.InquiryPhoneNumber},
        {"InquiryFaxNumber", page.InquiryFaxNumber},
        {"InquiryEmailAddress", page.InquiryEmailAddress},
        {"BusinessDay", page.BusinessDay},
    };
}

// The non-empty fields of a page written in UTF-8 and served as EUC-JP.
Fields readPage(const std::string& html)
{
    // A new record for each call, so nothing from an earlier case can pass for a value read from
    // this page.
    StoreRecord page;
    page.ReadPage(toEucJp(html));
    Fields filled;
    // Entries are made for filled fields only. A case that expects {} therefore fails as soon as a
    // single field gets a value, even one the case does not name.
    for (const auto& [name, value] : fieldsOf(page))
        if (!value.empty())
            filled[name] = value;
    return filled;
}

} // namespace

TEST(StorePage, WholeProfilePageGivesAllSixteenFields)
{
    StoreRecord page;
    page.ReadPage(fixture("store_profile.html"));

    // Values are expected as they stand in the page: &amp; is not turned into &, the line break in
    // the introduction stays, and full-width digits are not narrowed. 髙, 﨑 and signs such as ㈱ lie
    // outside JIS X 0208, so they show that decoding covers the vendor characters too.
    const Fields expected = {
        {"CompanyName", "株式会社髙﨑商会"},
        {"StoreName", "髙﨑オフィス Yahoo!店"},
        {"StoreNameKana", "タカサキオフィスヤフーテン"},
        {"StoreIntroduction", "文具・事務用品の専門店です。\n法人様の大口注文も承ります。ギフト包装&amp;のし無料"},
        {"ZipCode", "〒150-0002"},
        {"Address", "東京都渋谷区渋谷２－２１－１　髙﨑ビル３Ｆ"},
        {"PhoneNumber", "03-1234-5678"},
        {"FaxNumber", "03-1234-5679"},
        {"SalePerson", "髙﨑 太郎"},
        {"InquiryWindow", "髙﨑オフィス お客様係（担当：德永）"},
        // The inquiry desk's own postal code and address rows come later in the
        // page; the shared patterns take the store's.
        {"InquiryZipCode", "〒150-0002"},
        {"InquiryAddress", "東京都渋谷区渋谷２－２１－１　髙﨑ビル３Ｆ"},
        {"InquiryPhoneNumber", "0120-123-456（平日10:00～17:00）"},
        {"InquiryFaxNumber", "03-1234-5670"},
        {"InquiryEmailAddress", "info@takasaki-office.example.jp"},
        {"BusinessDay", "月～金 10:00～17:00（土日祝休）№1 ㈱ ① ℡ ㍻"},
    };
    EXPECT_EQ(fieldsOf(page), expected);
}

TEST(StorePage, RowsMatchOnlyInTheirExactShape)
{
    // A cell counts only when its text is not empty and runs to </td> without a tag, so 東京都<br>渋谷区
    // gives nothing, and the search goes on to a later row with the same label. The store name
    // also needs </tr> directly before its row. That is why 3 wins among the four rows: the first
    // has nothing before it and the second has a space.
    const struct {
        const char* name;
        std::string html;
        Fields expected;
    } cases[] = {
        {"markup in a cell: the next plain row with the label counts",
         "<tr><th>電話番号</th><td><a href=\"tel:0312345678\">03-1234-5678</a></td></tr>"
         "<tr><th>電話番号</th><td>03-9999-0000</td></tr>",
         {{"PhoneNumber", "03-9999-0000"}}},
        {"a line-break tag in the only cell leaves the field empty",
         "<tr><th>住所</th><td>東京都<br>渋谷区</td></tr>",
         {}},
        {"an empty cell does not match; a later plain one does",
         "<tr><th>ファックス番号</th><td></td></tr><tr><th>ファックス番号</th><td>03-0000-1111</td></tr>",
         {{"FaxNumber", "03-0000-1111"}}},
        {"entities, spaces and line breaks stay as written",
         "<tr><th>ストア紹介</th><td> A&amp;B &lt;新&gt;\r\n二行目 </td></tr>",
         {{"StoreIntroduction", " A&amp;B &lt;新&gt;\r\n二行目 "}}},
        {"store name right after a closing row tag",
         "<tr><th>会社名（商号）</th><td>株式会社A</td></tr><tr><th>ストア名</th><td>Aストア</td></tr>",
         {{"CompanyName", "株式会社A"}, {"StoreName", "Aストア"}}},
        {"store name after a line break between rows",
         "<tr><th>会社名（商号）</th><td>株式会社A</td></tr>\n<tr><th>ストア名</th><td>Aストア</td></tr>",
         {{"CompanyName", "株式会社A"}}},
        {"store name as the first row of a table", "<table><tr><th>ストア名</th><td>Aストア</td></tr></table>", {}},
        {"store name: the first well-placed row wins",
         "<tr><th>ストア名</th><td>1</td></tr> <tr><th>ストア名</th><td>2</td></tr><tr><th>ストア名</th><td>3</td></tr>"
         "<tr><th>ストア名</th><td>4</td></tr>",
         {{"StoreName", "3"}}},
        {"the katakana row is not the store name",
         "</tr><tr><th>ストア名（カタカナ）</th><td>エー</td></tr>",
         {{"StoreNameKana", "エー"}}},
        {"company name needs no closing row tag",
         "<tr><th>会社名（商号）</th><td>株式会社B</td>\n</tr>",
         {{"CompanyName", "株式会社B"}}},
        {"upper-case tags do not match", "<TR><TH>会社名（商号）</TH><TD>株式会社C</TD></TR>", {}},
        {"half-width parentheses do not match", "<tr><th>会社名(商号)</th><td>株式会社D</td></tr>", {}},
        {"an extra space inside the tags does not match",
         "<tr> <th>郵便番号</th><td>〒100-0001</td></tr><tr><th>郵便番号 </th><td>〒100-0002</td></tr>",
         {}},
        {"inquiry postal code and address follow the store's rows",
         "<tr><th>郵便番号</th><td>〒100-0001</td></tr><tr><th>住所</th><td>千代田区</td></tr>"
         "<tr><th>お問い合わせ窓口</th><td>係</td></tr>"
         "<tr><th>郵便番号</th><td>〒200-0002</td></tr><tr><th>住所</th><td>港区</td></tr>",
         {{"ZipCode", "〒100-0001"},
          {"InquiryZipCode", "〒100-0001"},
          {"Address", "千代田区"},
          {"InquiryAddress", "千代田区"},
          {"InquiryWindow", "係"}}},
        {"business day label with its slash",
         "<tr><th>ストア営業日/時間</th><td>毎日</td></tr><tr><th>営業日</th><td>x</td></tr>",
         {{"BusinessDay", "毎日"}}},
        {"a page that is no profile gives nothing",
         "<html><body><h1>お探しのページは見つかりませんでした</h1></body></html>",
         {}},
        {"an empty page gives nothing", "", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(readPage(c.html), c.expected) << c.name;
}

TEST(StorePage, ParsePageLeavesStoreUrlAndCheckListAndOverwritesTheRest)
{
    StoreRecord page;
    page.ReadPage(fixture("store_profile.html"));
    // Set between the two reads, so that the second read is the one that could wipe them.
    page.StoreUrl = "http://store.shopping.yahoo.co.jp/takasaki-office/";
    page.CheckList = true;

    // The record still holds the values of the first read, and this page has a single row. The
    // empty CompanyName and BusinessDay show that a read clears what it does not find instead of
    // keeping the old text.
    page.ReadPage(toEucJp("<tr><th>電話番号</th><td>011-222-3333</td></tr>"));

    EXPECT_EQ(page.StoreUrl, "http://store.shopping.yahoo.co.jp/takasaki-office/");
    EXPECT_TRUE(page.CheckList);
    EXPECT_EQ(page.PhoneNumber, "011-222-3333");
    EXPECT_EQ(page.CompanyName, "");
    EXPECT_EQ(page.BusinessDay, "");
}

TEST(StorePage, InvalidBytesDoNotHideTheRestOfThePage)
{
    // 0xA4 needs a second high byte but meets '<', and 0x8E announces a half-width katakana byte
    // but meets '1'. The bad lead byte alone becomes U+FFFD and the ASCII byte after it survives,
    // which gives 03, U+FFFD, 1. If the '<' were swallowed with the byte before it, the row would
    // no longer match.
    const std::string bytes = "\xFF\xA4" + toEucJp("<tr><th>電話番号</th><td>03") + "\x8E" + toEucJp("1</td></tr>");
    StoreRecord page;
    page.ReadPage(bytes);
    EXPECT_EQ(page.PhoneNumber, "03\uFFFD1");
}

TEST(StorePageGetText, GroupOneOfTheFirstMatch)
{
    // An empty result stands for no match, so a caller cannot tell the two apart. Text is handled
    // by code point: the dot takes the whole of 髙, which is three bytes in UTF-8.
    const struct {
        const char* input;
        const char* pattern;
        const char* expected;
    } cases[] = {
        {"<b>one</b><b>two</b>", "<b>([^<]+)</b>", "one"},
        {"no match here", "<b>([^<]+)</b>", ""},
        {"", "(a*)", ""},
        {"bbb", "(a*)", ""},                        // an empty match is never taken
        {"xaay", "(a*)", "aa"},                     // ... so the first non-empty one is
        {"ストア名：髙﨑", "ストア名：(.)", "髙"},  // one character is one code point
        {"line1\nline2", "line1(.)line2", ""},      // dot does not cross a line break
        {"line1\nline2", "line1([^<])line2", "\n"}, // a negated class does
        {"AbC", "(b)", "b"},
        {"ABC", "(b)", ""},       // case-sensitive
        {"x١٢y", "x(\\d+)y", ""}, // \d is ASCII only
        {"a.b", "(a\\.b)", "a.b"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StoreRecord::GetText(c.input, c.pattern), c.expected) << c.input << " / " << c.pattern;
}

TEST(StoreIdFromUrl, FirstPathSegmentOnTheStoreHost)
{
    // The id counts only when a slash closes it, so the URL that ends in takasaki-office gives an
    // empty id and no error. The dots of the host are literal, which is why storeXshopping does
    // not pass as the store host.
    const struct {
        const char* url;
        const char* id;
    } cases[] = {
        {"http://store.shopping.yahoo.co.jp/takasaki-office/", "takasaki-office"},
        {"http://store.shopping.yahoo.co.jp/takasaki-office/info.html", "takasaki-office"},
        {"http://store.shopping.yahoo.co.jp/takasaki-office", ""},
        {"", ""},
        {"http://shopping.yahoo.co.jp/takasaki-office/", ""},
        {"http://storeXshopping.yahoo.co.jp/takasaki-office/", ""},
    };
    for (const auto& c : cases) {
        StoreRecord page;
        page.StoreUrl = c.url;
        EXPECT_EQ(StoreIdFromUrl(page), c.id) << c.url;
    }
}

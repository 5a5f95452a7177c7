// The additions of the rules format that today's profile pages need, the
// shipped files for today's mall, and the store list lines.
#include "pages/CompiledRules.h"
#include "pages/Explain.h"
#include "pages/ReadingRules.h"
#include "pages/StoreList.h"
#include "pages/StorePage.h"
#include "text/Decode.h"

#include "TestPaths.h"
#include "support/ErrorKind.h"
#include "support/EucJpBytes.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

using namespace kestrel;

namespace {

// The bytes come back unconverted; working out the encoding is left to the rules under test.
std::string fixture(const std::string& name)
{
    return kestrel::test::readAll(std::string(KESTREL_TEST_DATA_DIR) + "/" + name);
}

// Points into the source tree and not at copies among the test data, so the shipped files
// themselves are tested.
std::string rulesPath(const std::string& name)
{
    return std::string(KESTREL_SOURCE_DIR) + "/tools/rules/" + name;
}

// An empty contentType stands for a page that came without the header, which leaves the code page
// to the rules and the page itself.
StoreRecord readStore(const std::string& bytes, const CompiledRules& rules, const std::string& contentType = {})
{
    StoreRecord page;
    page.ReadPage(bytes, rules, contentType);
    return page;
}

// The built-in rules with CompanyName read by the rule written as JSON.
CompiledRules withCompanyNameRule(const std::string& ruleJson)
{
    // The built-in rules are written as JSON, one entry is replaced, and the document is read
    // back. The rule under test thus passes the same parsing and checks as one from a rules file,
    // and the other fields keep their valid rules.
    nlohmann::json document = nlohmann::json::parse(WriteRulesJson(BuiltInReadingRules()));
    document["store"]["fields"]["CompanyName"] = nlohmann::json::parse(ruleJson);
    return CompiledRules(ReadRulesJson(document.dump()));
}

// Applies one change to the valid built-in document and returns the message of the error that
// reading it raises. An accepted document gives "(accepted)", which contains none of the messages
// looked for, so the caller's search fails and prints it.
std::string rulesError(const std::function<void(nlohmann::json&)>& change)
{
    nlohmann::json document = nlohmann::json::parse(WriteRulesJson(BuiltInReadingRules()));
    change(document);
    try {
        ReadRulesJson(document.dump());
    } catch (const Error& e) {
        // EXPECT and not ASSERT, because an ASSERT leaves with a bare return, which does not
        // compile in a function that returns a string.
        EXPECT_EQ(e.Kind(), ErrorKind::Rules);
        return e.what();
    }
    return "(accepted)";
}

// The block d holds texts, an empty text at c, a number and a boolean, and the markup after it is
// there for a pattern rule. It has no key zz, which the tests use as the missing one.
const char* const DataPage = R"(<html><body><script id="d" type="application/json">)"
                             R"({"a":"東京都","b":"千代田区","c":"","d":"1-1","n":7,"t":true}</script>)"
                             R"(<p>x=<b>P1</b></p></body></html>)";

} // namespace

TEST(TodaysMallRulesTest, ShippedFilesReadEveryFieldThatHasAKey)
{
    // Both files must read the same values from the same page, so a field rule changed in one has
    // to stay in step with the other.
    for (const char* file : {"todays-mall.json", "todays-mall-search.json"}) {
        SCOPED_TRACE(file);
        const auto rules = LoadCompiledRules(rulesPath(file));
        const StoreRecord page = readStore(fixture("store_profile_next.html"), *rules, "text/html; charset=utf-8");
        EXPECT_FALSE(page.Gone);
        EXPECT_EQ(page.CompanyName, "株式会社ケストレル");
        EXPECT_EQ(page.StoreName, "ケストレル雑貨店");
        EXPECT_EQ(page.StoreNameKana, "ケストレルザッカテン");
        EXPECT_EQ(page.StoreIntroduction, "暮らしの雑貨を\"厳選\"してお届けします。\n送料無料あり。");
        EXPECT_EQ(page.ZipCode, "100-0001");
        EXPECT_EQ(page.Address, "東京都千代田区千代田1-1");
        EXPECT_EQ(page.PhoneNumber, "06-1234-5678");
        EXPECT_EQ(page.FaxNumber, "06-1234-5679");
        EXPECT_EQ(page.SalePerson, "佐藤 花子");
        // The one field that stays empty; the explain test leaves it out of its count of matched
        // fields as well.
        EXPECT_EQ(page.InquiryWindow, "");
        EXPECT_EQ(page.InquiryZipCode, "530-0001");
        EXPECT_EQ(page.InquiryAddress, "大阪府大阪市北区梅田1-2-3 梅田ビル5F");
        EXPECT_EQ(page.InquiryPhoneNumber, "06-1234-5678");
        EXPECT_EQ(page.InquiryFaxNumber, "06-1234-5679");
        EXPECT_EQ(page.InquiryEmailAddress, "info@example.jp");
        EXPECT_EQ(page.BusinessDay, "平日 10:00〜17:00（土日祝休み）");
        EXPECT_EQ(rules->Rules().Delay, 2.5);

        // Gone and the lack of fields are checked together. A page whose shape has changed can
        // also yield no field, and Gone is what tells the two apart.
        const StoreRecord gone = readStore(fixture("store_profile_next_gone.html"), *rules);
        EXPECT_TRUE(gone.Gone);
        EXPECT_TRUE(YieldedNoField(gone));

        // The id comes from the rules' store host, over https too.
        StoreRecord located;
        located.StoreUrl = "https://store.shopping.yahoo.co.jp/kestrel-demo/";
        EXPECT_EQ(StoreIdFromUrl(located, *rules), "kestrel-demo");
        // Written back, the file reads to the same rules.
        EXPECT_EQ(ReadRulesJson(WriteRulesJson(rules->Rules())), LoadRulesFile(rulesPath(file)));
    }
}

TEST(TodaysMallRulesTest, ExplainShowsCombinedFieldsAndTheGoneRule)
{
    const auto rules = LoadCompiledRules(rulesPath("todays-mall.json"));
    const Explanation e = ExplainStorePage(fixture("store_profile_next.html"), *rules);
    EXPECT_EQ(e.CodePage, CodePageUtf8);
    EXPECT_FALSE(e.CharsetDiffers);
    std::size_t matched = 0;
    for (const ExplainItem& item : e.Items)
        matched += item.Matched ? 1 : 0;
    EXPECT_EQ(matched, StorePageFieldCount - 1); // all but InquiryWindow
    // Items follow the order of the fields, so counting from 0 at CompanyName the inquiry address
    // is 11. A field inserted ahead of it would move this index. The value is marked Combined
    // because it is put together from several parts.
    EXPECT_EQ(e.Items[11].Source, ExplainItem::Kind::Combined);
    EXPECT_EQ(e.Items[11].Text, "大阪府大阪市北区梅田1-2-3 梅田ビル5F");
    EXPECT_TRUE(e.HasGoneRule);
    EXPECT_FALSE(e.Gone);
    EXPECT_TRUE(ExplainStorePage(fixture("store_profile_next_gone.html"), *rules).Gone);
}

TEST(TodaysMallRulesTest, JoinAndFirstOf)
{
    // Builds a rule that points into the script block d: ptr("a") gives
    // {"script_id":"d","pointer":"/a"}.
    const auto ptr = [](const char* key) { return std::string(R"({"script_id":"d","pointer":"/)") + key + "\"}"; };
    // A join puts the separator between the parts that yield text, while first takes the earliest
    // part that does. With c empty and zz missing, joining a, c, zz and d by a space gives 東京都 1-1
    // with one space, and first over c, zz, n and a gives 7, the number written as text. Patterns
    // and pointers may stand side by side in both.
    const struct {
        std::string rule;
        std::string expected;
    } cases[] = {
        {R"({"join":[)" + ptr("a") + "," + ptr("b") + R"(],"separator":""})", "東京都千代田区"},
        // Empty and missing parts are left out with their separators.
        {R"({"join":[)" + ptr("a") + "," + ptr("c") + "," + ptr("zz") + "," + ptr("d") + R"(],"separator":" "})",
         "東京都 1-1"},
        {R"({"join":[)" + ptr("c") + "," + ptr("zz") + R"(],"separator":"-"})", ""},
        // Nested: the address in parts, then a space and the building when there is one.
        {R"({"join":[{"join":[)" + ptr("a") + "," + ptr("b") + R"(],"separator":""},)" + ptr("c") +
             R"(],"separator":" "})",
         "東京都千代田区"},
        {R"({"first":[)" + ptr("c") + "," + ptr("zz") + "," + ptr("n") + "," + ptr("a") + "]}", "7"},
        {R"({"first":[)" + ptr("zz") + R"(,{"pattern":"x=<b>([^<]+)</b>"}]})", "P1"},
        {R"({"join":[{"pattern":"x=<b>([^<]+)</b>"},)" + ptr("t") + R"(],"separator":"/"})", "P1/true"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rule);
        const CompiledRules rules = withCompanyNameRule(c.rule);
        StoreRecord page;
        // The page is converted because the built-in rules keep their fixed EUC-JP code page;
        // withCompanyNameRule changes nothing but the field's rule.
        page.ReadPage(kestrel::test::toEucJp(DataPage), rules);
        EXPECT_EQ(page.CompanyName, c.expected);
    }
}

TEST(TodaysMallRulesTest, AutoCodePageTakesTheHeaderThenTheMetaThenUtf8)
{
    ReadingRules plain = BuiltInReadingRules();
    plain.Store.CodePage = CodePageAuto;
    const CompiledRules rules(plain);
    const std::string eucJpMeta = "<meta charset=\"EUC-JP\">";
    // A charset counts only when it is one that can be read here. A header without a charset falls
    // through to the meta tag, ISO-2022-JP in the header does the same, and a page with neither
    // ends at UTF-8.
    const struct {
        const char* contentType;
        std::string page;
        int expected;
    } cases[] = {
        {"text/html; charset=EUC-JP", "<p>x</p>", CodePageEucJp},
        {"text/html;charset=\"utf-8\"", eucJpMeta, CodePageUtf8}, // the header wins over the page
        {"text/html", eucJpMeta, CodePageEucJp},
        {"text/html; charset=x-euc-jp", "", CodePageEucJp},
        {"text/html; charset=ISO-2022-JP", eucJpMeta, CodePageEucJp}, // not readable: the next source
        {"", "<p>no charset</p>", CodePageUtf8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.contentType);
        EXPECT_EQ(rules.StoreCodePage(c.contentType, c.page), c.expected);
    }
    // The fixed code pages ignore both.
    EXPECT_EQ(DefaultRules().StoreCodePage("text/html; charset=utf-8", "<meta charset=utf-8>"), CodePageEucJp);
    // Both rule sets get the page without a header. The default rules take it as EUC-JP by their
    // fixed setting, and the auto rules have to arrive at the same store name from the page alone.
    const std::string euc = fixture("store_profile_json.html");
    EXPECT_EQ(readStore(euc, rules).StoreName, readStore(euc, DefaultRules()).StoreName);
}

TEST(TodaysMallRulesTest, NewKeysThatCannotBeUsedAreNamed)
{
    // Each change makes one key unusable, and the message must contain the dotted path of that
    // key. A place in a list counts from 0 and is part of the path, as in first.0.pattern. Where
    // an expected text breaks off after the colon, the rest of the message is not compared.
    const struct {
        std::function<void(nlohmann::json&)> change;
        const char* message;
    } cases[] = {
        {[](nlohmann::json& d) {
             d["store"]["fields"]["ZipCode"] = {{"join", nlohmann::json::array()}, {"separator", ""}};
         },
         "\"store.fields.ZipCode.join\": must be a list of one or more rules"},
        {[](nlohmann::json& d) {
             d["store"]["fields"]["ZipCode"] = {{"join", {{{"pattern", "(a)"}}}}};
         },
         "\"store.fields.ZipCode.separator\": missing key"},
        {[](nlohmann::json& d) {
             d["store"]["fields"]["ZipCode"] = {{"first", {{{"pattern", "(a"}}}}};
         },
         "\"store.fields.ZipCode.first.0.pattern\": "},
        {[](nlohmann::json& d) {
             d["store"]["fields"]["ZipCode"] = {{"first", {{{"pointer", "/a"}}}}};
         },
         "\"store.fields.ZipCode.first.0.script_id\": missing key"},
        {[](nlohmann::json& d) {
             d["store"]["gone"] = {{"script_id", "s"}, {"pointer", "/a"}};
         },
         "\"store.gone.value\": missing key"},
        {[](nlohmann::json& d) {
             d["store"]["gone"] = {{"script_id", "s"}, {"pointer", "a"}, {"value", "true"}};
         },
         "\"store.gone.pointer\": not a JSON pointer"},
        {[](nlohmann::json& d) { d["listing"]["code_page"] = "auto"; }, "\"listing.code_page\": unknown code page"},
        {[](nlohmann::json& d) { d["delay"] = -1; }, "\"delay\": must be a number of seconds from 0 to 60"},
        {[](nlohmann::json& d) { d["delay"] = "2"; }, "\"delay\": must be a number"},
        {[](nlohmann::json& d) { d["description"] = "one line"; }, "\"description\": must be a list of texts"},
        {[](nlohmann::json& d) {
             d["item_search"] = {{"host", "h"},
                                 {"url", "{scheme}://{search_host}/s?start={start}&g={sub_category_id}"}};
         },
         "\"item_search.url\": needs the placeholder {app_id}"},
        {[](nlohmann::json& d) {
             d["item_search"] = {{"host", "h"},
                                 {"url", "file:///{app_id}{sub_category_id}{start}{price_from}{price_to}"}};
         },
         "\"item_search.url\": must start with"},
        {[](nlohmann::json& d) {
             d["item_search"] = {{"host", "a/b"}, {"url", ""}};
         },
         "\"item_search.host\": must be a host name"},
        {[](nlohmann::json& d) {
             d["store"]["gone"] = {{"script_id", "s"}, {"pointer", "/a"}, {"value", ""}};
         },
         "\"store.gone.value\": must not be empty"},
    };
    // The id anywhere but as the whole value of a query parameter "appid" would be shown.
    for (const char* url : {
             "{scheme}://{search_host}/s?AppId={app_id}&s={start}&g={sub_category_id}&f={price_from}&t={price_to}",
             "{scheme}://{search_host}/{app_id}/s?s={start}&g={sub_category_id}&f={price_from}&t={price_to}",
             "{scheme}://{search_host}/s/appid={app_id}?s={start}&g={sub_category_id}&f={price_from}&t={price_to}",
             "{scheme}://{search_host}/s?appid={app_id}{start}&g={sub_category_id}&f={price_from}&t={price_to}",
             "{scheme}://{search_host}/s?key=appid={app_id}&s={start}&g={sub_category_id}&f={price_from}&t={price_to}",
             "{scheme}://{search_host}/s?s={start}&g={sub_category_id}&f={price_from}&t={price_to}#&appid={app_id}",
             "{scheme}://{search_host}/s?appid={app_id}&x={app_id}&s={start}&g={sub_category_id}&f={price_from}"
             "&t={price_to}",
         }) {
        SCOPED_TRACE(url);
        // The other placeholders are in place, so the complaint is about where {app_id} stands. In
        // turn it follows AppId in capitals, sits in the path, comes before the question mark, has
        // {start} glued to it, lies inside another key's value, stands in the fragment, and
        // appears a second time under x.
        const std::string message = rulesError([&](nlohmann::json& d) {
            d["item_search"] = {{"host", "h"}, {"url", url}};
        });
        EXPECT_NE(message.find("\"item_search.url\": {app_id} must be the whole value"), std::string::npos) << message;
    }
    // rulesError builds the document anew for each call, so a change from one case does not carry
    // over to the next.
    for (const auto& c : cases) {
        const std::string message = rulesError(c.change);
        EXPECT_NE(message.find(c.message), std::string::npos) << message;
    }
    // Nesting is bounded.
    std::string deep = R"j({"pattern":"(a)"})j";
    // Nine wraps go past the bound of eight levels that the message names.
    for (int i = 0; i < 9; ++i)
        deep = R"({"first":[)" + deep + "]}";
    const std::string message =
        rulesError([&](nlohmann::json& d) { d["store"]["fields"]["ZipCode"] = nlohmann::json::parse(deep); });
    EXPECT_NE(message.find("nested deeper than 8 levels"), std::string::npos) << message;
}

TEST(TodaysMallRulesTest, StoreListLines)
{
    const auto rules = LoadCompiledRules(rulesPath("todays-mall.json"));
    // A line is a bare id or a URL on the rules' store host. Spaces and tabs around it are
    // dropped. In a URL, http and https both count, the host ignores case, and the first path
    // segment is the id even without a slash after it, though StoreIdFromUrl without rules needs
    // that slash. Segments that are no plain id, such as .. or one with a percent escape, are
    // refused.
    const struct {
        const char* line;
        const char* id; // nullptr: an error
    } cases[] = {
        {"kestrel-demo", "kestrel-demo"},
        {"  a.b_c-9\t", "a.b_c-9"},
        {"", ""},
        {" \t ", ""},
        {"https://store.shopping.yahoo.co.jp/abc/info.html", "abc"},
        {"http://store.shopping.yahoo.co.jp/abc/", "abc"},
        {"https://STORE.shopping.yahoo.co.jp/abc", "abc"},
        {"https://store.shopping.yahoo.co.jp/abc/item/123.html", "abc"},
        {"https://shopping.yahoo.co.jp/abc/", nullptr},
        {"ftp://store.shopping.yahoo.co.jp/abc/", nullptr},
        {"https://store.shopping.yahoo.co.jp/", nullptr},
        {"https://store.shopping.yahoo.co.jp/../x/", nullptr},
        {"https://store.shopping.yahoo.co.jp/a%2Fb/", nullptr},
        {"..", nullptr},
        {"ab c", nullptr},
        {"ストア", nullptr},
        {"abc;rm -rf", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        // nullptr and an empty id mean different things: nullptr expects an error, while an empty
        // id is the normal result for a blank line.
        if (c.id) {
            EXPECT_EQ(StoreIdOfLine(c.line, *rules), c.id);
        } else {
            EXPECT_THROW_KIND(StoreIdOfLine(c.line, *rules), ErrorKind::StoreList);
        }
    }
    // An id as long as a sane one may be, and one byte more, bare or in a URL;
    // a NUL anywhere in the line.
    const std::string longest(255, 'x');
    // The limit of 255 bytes applies to the id and not to the line, so the URL that holds the
    // longest id is accepted although it is longer than that.
    EXPECT_EQ(StoreIdOfLine(longest, *rules), longest);
    EXPECT_EQ(StoreIdOfLine("https://store.shopping.yahoo.co.jp/" + longest + "/", *rules), longest);
    // The strings with a NUL are given with their length. Built from the literal alone they would
    // end at the NUL and test the valid id ab and a blank line instead.
    for (const std::string& line : {longest + "x", "https://store.shopping.yahoo.co.jp/" + longest + "x/info.html",
                                    std::string("ab\0cd", 5), std::string("\0", 1)}) {
        SCOPED_TRACE(line.size());
        EXPECT_THROW_KIND(StoreIdOfLine(line, *rules), ErrorKind::StoreList);
    }
    EXPECT_EQ(rules->StoreUrl("abc"), "https://" + rules->Rules().StoreHost + "/abc/");

    // Any line ends, blank lines and repeats left out, first-seen order kept.
    EXPECT_EQ(StoreIdsOfText("b\r\na\n\nb\rc\r\n\r\na\n", *rules), (std::vector<std::string>{"b", "a", "c"}));
    EXPECT_EQ(StoreIdsOfText("", *rules), std::vector<std::string>{});
    try {
        StoreIdsOfText("a\r\n\r\nb\nhttp://elsewhere.example/x/\n", *rules);
        FAIL() << "accepted";
    } catch (const Error& e) {
        EXPECT_EQ(e.Kind(), ErrorKind::StoreList);
        EXPECT_EQ(e.Data().Line, 4) << e.what();
        EXPECT_EQ(e.Data().Detail, ErrorDetail::OtherStoreHost);
        EXPECT_EQ(e.Data().LineText, "http://elsewhere.example/x/");
    }
    // Nothing after a NUL or a 2 MB line is dropped: the line is named.
    for (const auto& [text, line] : {std::pair{std::string("good-1\nab\0cd\ngood-2", 19), 2},
                                     std::pair{"a\r\n" + std::string(2 << 20, 'y') + "\r\nb", 2}}) {
        // In both texts the bad line is the second. The length 19 keeps the first text whole past
        // its NUL, so that good-2 is there to be lost if reading stopped too early.
        try {
            StoreIdsOfText(text, *rules);
            ADD_FAILURE() << "accepted line " << line;
        } catch (const Error& e) {
            EXPECT_EQ(e.Kind(), ErrorKind::StoreList);
            EXPECT_EQ(e.Data().Line, line) << e.what();
            // The error carries at most 200 bytes of the line, so a line of 2 MB does not travel
            // with the exception.
            EXPECT_LE(e.Data().LineText.size(), 200u);
        }
    }
}

TEST(TodaysMallRulesTest, AStoreListReadPieceByPieceIsTheListReadWhole)
{
    // Cut at every place, a line break or a CR LF split between two pieces included:
    // the same ids, repeats gone, in the same order, and the same line named.
    const auto rules = LoadCompiledRules(rulesPath("todays-mall.json"));
    // The final last has no line end, so only Finish can tell that it is complete. Since a and b
    // come twice, often in different pieces, the reader has to remember ids from one Add to the
    // next.
    const std::string text = "b\r\na\n\nb\rc\r\n\r\nhttps://store.shopping.yahoo.co.jp/d/info.html\ra\nlast";
    const std::vector<std::string> whole = StoreIdsOfText(text, *rules);
    EXPECT_EQ(whole, (std::vector<std::string>{"b", "a", "c", "d", "last"}));
    // Both bounds are included, so the first and the last piece are empty at the ends of the
    // range. The second cut moves in steps of three from the first, which gives middle pieces of
    // 0, 3, 6 and more bytes.
    for (std::size_t cut = 0; cut <= text.size(); ++cut) {
        for (std::size_t second = cut; second <= text.size(); second += 3) {
            StoreListReader reader(*rules);
            reader.Add(std::string_view(text).substr(0, cut));
            reader.Add(std::string_view(text).substr(cut, second - cut));
            reader.Add(std::string_view(text).substr(second));
            const StoreIdList ids = reader.Finish();
            EXPECT_EQ(std::vector<std::string>(ids), whole) << cut << " " << second;
        }
    }
    const std::string bad = "a\r\n\r\nb\r\n../x\r\nc";
    for (std::size_t cut = 0; cut <= bad.size(); ++cut) {
        // A reader for each cut, because the line count and the ids seen belong to the reader.
        StoreListReader reader(*rules);
        try {
            reader.Add(std::string_view(bad).substr(0, cut));
            reader.Add(std::string_view(bad).substr(cut));
            reader.Finish();
            ADD_FAILURE() << "accepted, cut at " << cut;
        } catch (const Error& e) {
            EXPECT_EQ(e.Data().Line, 4) << cut << ": " << e.what();
            EXPECT_EQ(e.Data().LineText, "../x") << cut;
        }
    }
    // The compact list: each id once, in the order first seen, and as strings in a loop.
    StoreIdList list{"x", "y", "x", "", "z", "y", ""};
    // An empty id is an entry like the others: x, y, x, empty, z, y, empty shrink to four, with
    // the first empty one kept in its place.
    list.RemoveRepeats();
    EXPECT_EQ(list, (StoreIdList{"x", "y", "", "z"}));
    std::vector<std::string> looped;
    // Each id is copied out, so the comparison after the loop does not depend on how long the
    // loop's own string lives.
    for (const std::string& id : list)
        looped.push_back(id);
    EXPECT_EQ(looped, (std::vector<std::string>{"x", "y", "", "z"}));
}

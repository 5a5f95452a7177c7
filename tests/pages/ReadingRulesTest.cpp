/*
 * Follows the reading rules from JSON text through ReadingRules to CompiledRules, and then onto
 * store and listing pages. Tests change a copy of the built-in rules first and compile it
 * afterwards, since the readers take the compiled form. Rules that cannot be used throw an Error
 * of kind Rules that tells the key or the place, whereas a page that the rules cannot read gives
 * empty fields and no exception. The Explain tests run the same rules over a page and check what
 * is reported for each rule, including label and value pairs that no rule asked for.
 */
#include "pages/ReadingRules.h"
#include "http/Hosts.h"
#include "pages/CategoryPage.h"
#include "pages/CompiledRules.h"
#include "pages/EmbeddedJson.h"
#include "pages/Explain.h"
#include "pages/StorePage.h"

#include "TestPaths.h"
#include "support/ErrorKind.h"
#include "support/EucJpBytes.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <functional>
#include <string>
#include <vector>

using namespace kestrel;
using kestrel::test::toEucJp;

namespace {

std::string fixture(const std::string& name)
{
    return kestrel::test::readAll(std::string(KESTREL_TEST_DATA_DIR) + "/" + name);
}

// Points into the source tree, so the tests read the shipped rule files themselves and not copies
// that could drift from them.
std::string rulesFile(const std::string& name)
{
    return std::string(KESTREL_SOURCE_DIR) + "/tools/rules/" + name;
}

// Goes through the StoreFields table by member pointer, so a field added to the table is compared
// without a change here. The values come in table order, which lets two records be compared as
// vectors.
std::vector<std::string> storeFields(const StoreRecord& page)
{
    std::vector<std::string> values;
    for (const StoreField& field : StoreFields)
        values.push_back(page.*field.Member);
    return values;
}

// Starts from a new record each time, so no value of an earlier page can pass for one just read.
// The names of fields that hit the match bound, which ReadPage returns, are dropped; tests that
// need them call it directly.
StoreRecord readStore(const std::string& bytes, const CompiledRules& rules)
{
    StoreRecord page;
    page.ReadPage(bytes, rules);
    return page;
}

// The round trip test reads each of these both as a store page and as a listing, whatever kind of
// page it is, because both sets of rules must agree on it.
const char* const ReaderFixtures[] = {"store_profile.html", "listing_page.html", "store_profile_divs.html",
                                      "store_profile_json.html"};

// The built-in rules with one field read from the <script id="data"> element.
CompiledRules jsonFieldRules(const std::string& pointer)
{
    ReadingRules rules = BuiltInReadingRules();
    // Field 0 is CompanyName, which is where the tests look for the value. The element id "data"
    // has to match the one that scriptPage writes.
    rules.Store.Fields[0] = {FieldRule::Kind::JsonPointer, {}, 1, "data", pointer};
    return CompiledRules(rules);
}

// Encoded as EUC-JP because the built-in store rules, on which jsonFieldRules builds, decode pages
// from that. The JSON is inserted as given, so a test can pass broken text.
std::string scriptPage(const std::string& json)
{
    return toEucJp("<html><script id=\"data\" type=\"application/json\">" + json + "</script></html>");
}

} // namespace

TEST(ReadingRules, BuiltInRulesWrittenAndReadBackReadEveryFixtureAlike)
{
    const ReadingRules builtIn = BuiltInReadingRules();
    // Equality of the structures would miss a difference that the comparison leaves out, so the
    // written text is compared as well, and then what both sets read from real pages.
    const ReadingRules readBack = ReadRulesJson(WriteRulesJson(builtIn));
    EXPECT_EQ(readBack, builtIn);
    EXPECT_EQ(WriteRulesJson(readBack), WriteRulesJson(builtIn));

    const CompiledRules compiled(readBack);
    for (const char* name : ReaderFixtures) {
        const std::string bytes = fixture(name);
        EXPECT_EQ(storeFields(readStore(bytes, compiled)), storeFields(readStore(bytes, DefaultRules()))) << name;
        CategoryPage viaFile;
        CategoryPage builtInPage;
        viaFile.ReadPage(bytes, compiled);
        // Called without rules, the reader falls back on the built-in ones, which makes it the
        // reference for the rules that went through JSON.
        builtInPage.ReadPage(bytes);
        EXPECT_EQ(viaFile.StoreUrls, builtInPage.StoreUrls) << name;
        EXPECT_EQ(viaFile.NextPageUrl, builtInPage.NextPageUrl) << name;
        EXPECT_EQ(viaFile.SubCategoryUrls, builtInPage.SubCategoryUrls) << name;
        EXPECT_EQ(viaFile.CategoryNames, builtInPage.CategoryNames) << name;
    }
    const Category category = Category::Create(2505, "文房具", 1840, "ペン");
    EXPECT_EQ(category.Url(compiled), category.Url());
    StoreRecord store;
    // Takes the host from StoreHost() and not from a literal, since the environment may override
    // it and the id pattern then follows.
    store.StoreUrl = "http://" + StoreHost() + "/takasaki-office/info.html";
    EXPECT_EQ(StoreIdFromUrl(store, compiled), "takasaki-office");
}

TEST(ReadingRules, ShippedDefaultFileIsTheBuiltInRules)
{
    // Fails when the built-in rules are changed without the shipped file or the other way round.
    EXPECT_EQ(LoadRulesFile(rulesFile("default.json")), BuiltInReadingRules());
}

TEST(ReadingRules, DivRowsExampleReadsItsPage)
{
    const auto rules = LoadCompiledRules(rulesFile("div-rows.json"));
    const StoreRecord page = readStore(fixture("store_profile_divs.html"), *rules);
    EXPECT_EQ(page.CompanyName, "株式会社髙﨑商会");
    EXPECT_EQ(page.StoreName, "髙﨑オフィス Yahoo!店");
    // The entity stays &amp; in the value: text taken by a pattern comes out as the page writes
    // it.
    EXPECT_EQ(page.StoreIntroduction,
              "文具・事務用品の専門店です。\n法人様の大口注文も承ります。ギフト包装&amp;のし無料");
    EXPECT_EQ(page.ZipCode, "〒150-0002");
    // "match": 2 reads the inquiry desk's own rows, which the built-in rules cannot.
    EXPECT_EQ(page.InquiryZipCode, "〒150-0043");
    EXPECT_EQ(page.InquiryAddress, "東京都渋谷区道玄坂１－１－１");
    EXPECT_EQ(page.InquiryEmailAddress, "info@takasaki-office.example.jp");
    EXPECT_EQ(page.BusinessDay, "月～金 10:00～17:00（土日祝休）№1 ㈱ ① ℡ ㍻");
    for (const StoreField& field : StoreFields) {
        // StoreUrl is the address the page was fetched from and is not read out of the page, so it
        // stays empty here.
        if (field.Member != &StoreRecord::StoreUrl) {
            EXPECT_FALSE((page.*field.Member).empty()) << field.Name;
        }
    }

    // Each rule set finds nothing on the other's page. Without this check the example could pass
    // because the built-in rules happened to read the div layout too.
    EXPECT_TRUE(YieldedNoField(readStore(fixture("store_profile_divs.html"), DefaultRules())));
    EXPECT_TRUE(YieldedNoField(readStore(fixture("store_profile.html"), *rules)));
}

TEST(ReadingRules, EmbeddedJsonExampleReadsItsPage)
{
    const auto rules = LoadCompiledRules(rulesFile("embedded-json.json"));
    EXPECT_EQ(rules->Rules().Scheme, "https");
    const StoreRecord page = readStore(fixture("store_profile_json.html"), *rules);
    // \uXXXX, \" and \n decoded; the store name was written unescaped.
    EXPECT_EQ(page.CompanyName, "株式会社髙﨑商会");
    EXPECT_EQ(page.StoreName, "髙﨑オフィス Yahoo!店");
    // The ampersand is plain here, unlike in the div page, because the value comes from a JSON
    // string and not from HTML text.
    EXPECT_EQ(page.StoreIntroduction,
              "文具・事務用品の専門店です。\n法人様の大口注文も承ります。ギフト包装&のし無料 \"特価\"");
    EXPECT_EQ(page.InquiryZipCode, "〒150-0043");
    EXPECT_EQ(page.BusinessDay, "月～金 10:00～17:00（土日祝休）№1 ㈱ ① ℡ ㍻");
    for (const StoreField& field : StoreFields) {
        if (field.Member != &StoreRecord::StoreUrl) {
            EXPECT_FALSE((page.*field.Member).empty()) << field.Name;
        }
    }

    EXPECT_TRUE(YieldedNoField(readStore(fixture("store_profile_json.html"), DefaultRules())));
    EXPECT_TRUE(YieldedNoField(readStore(fixture("store_profile.html"), *rules)));
}

TEST(ReadingRules, JsonPointerFieldsTakeScalarsOnly)
{
    // Holds one value of each JSON type, along with a key that needs escaping in a pointer and an
    // empty key.
    const std::string document =
        R"({"s":"a\u00e9\"b\/c","n":-12.5e0,"i":42,"t":true,"f":false,"z":null,"o":{"x":1},"a":["p","q"],)"
        R"("k/e~y":"slash","":"empty key"})";
    // In a pointer ~1 stands for a slash and ~0 for a tilde, so /k~1e~0y finds the key "k/e~y". A
    // lone slash names the empty key, while the empty pointer names the whole document, which is
    // an object and so gives nothing. An index past the end, a dash or a word in place of an index
    // gives an empty field and no error.
    const struct {
        const char* pointer;
        const char* expected;
    } cases[] = {
        {"/s", "a\xC3\xA9\"b/c"},
        {"/i", "42"},
        {"/t", "true"},
        {"/f", "false"},
        {"/z", ""},
        {"/o", ""},
        {"/a", ""},
        {"/a/1", "q"},
        {"/a/2", ""},
        {"/a/x", ""},
        {"/a/-", ""},
        {"/missing", ""},
        {"/o/x/deeper", ""},
        {"/k~1e~0y", "slash"},
        {"/", "empty key"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(readStore(scriptPage(document), jsonFieldRules(c.pointer)).CompanyName, c.expected) << c.pointer;
    // Compares just the first three characters, which leaves open how the fraction of -12.5e0 is
    // written out.
    EXPECT_EQ(readStore(scriptPage(document), jsonFieldRules("/n")).CompanyName.substr(0, 3), "-12");
}

TEST(ReadingRules, BadJsonInAPageGivesEmptyFields)
{
    const CompiledRules rules = jsonFieldRules("/a");
    // Brackets are balanced, so the text is valid JSON and its depth is the one unusual thing
    // about it. A reader that recursed without a bound could run out of stack here.
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    // Builds {"a":{"a":...1...}} with 50,000 levels, the same trial for objects, where the
    // pointer's own key is present at each level.
    const std::string deepObjects = [] {
        std::string text;
        for (int i = 0; i < 50000; ++i)
            text += "{\"a\":";
        text += "1";
        text += std::string(50000, '}');
        return text;
    }();
    // The string alone is as long as the limit, and the braces, key and quotes add 8 bytes, so the
    // document is just over it. It is well formed and has the wanted key, which leaves size as the
    // reason for refusal.
    const std::string huge = "{\"a\":\"" + std::string(MaxEmbeddedJsonSize, 'x') + "\"}";
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"malformed", scriptPage("{\"a\": \"unterminated")},
        {"trailing garbage", scriptPage("{\"a\":\"v\"} x")},
        {"not JSON at all", scriptPage("window.data = {\"a\":\"v\"};")},
        {"deep arrays", scriptPage(deep)},
        {"deep objects", scriptPage(deepObjects)},
        {"huge", scriptPage(huge)},
        {"no such script", toEucJp("<script id=\"other\">{\"a\":\"v\"}</script>")},
        {"script never closed", toEucJp("<script id=\"data\">{\"a\":\"v\"}")},
    };
    for (const auto& [name, page] : cases) {
        const StoreRecord read = readStore(page, rules);
        // Asks for all fields to be empty, so the pages must also hold nothing that the built-in
        // patterns of the other fields would match.
        EXPECT_TRUE(YieldedNoField(read)) << name;
        const Explanation explanation = ExplainStorePage(page, rules);
        EXPECT_FALSE(explanation.Items[0].Matched) << name;
        // The note has to say why there is no value, since an empty field alone looks the same for
        // a missing script, bad JSON and a document over the limit.
        EXPECT_FALSE(explanation.Items[0].Note.empty()) << name;
    }
    // The same documents within bounds are read.
    EXPECT_EQ(readStore(scriptPage("{\"a\":\"v\"}"), rules).CompanyName, "v");
    // Single quotes, another attribute before the id and a space before the bracket must not hide
    // the element. The number 7 is given as text.
    EXPECT_EQ(readStore(toEucJp("<script type='x' id='data' >{\"a\":7}</script>"), rules).CompanyName, "7");
}

TEST(ReadingRules, BacktrackingWithoutEndIsABoundedFailure)
{
    ReadingRules rules = BuiltInReadingRules();
    // No c follows the run of letters, so the nested quantifiers try the many ways to split 64 of
    // them before they could report a failure. The match limit ends that, and the field is left
    // empty.
    rules.Store.Fields[0] = {FieldRule::Kind::Pattern, "<p>((a+)+)c", 1, {}, {}};
    rules.Listing.StoreLinkPattern = "<p>((a|aa)+)c";
    const CompiledRules compiled(rules);
    // The "c" further on keeps PCRE2 from ruling the match out before trying.
    const std::string html = "<p>" + std::string(64, 'a') + "b</p><p>c</p>";
    const std::string page = toEucJp(html);

    EXPECT_TRUE(YieldedNoField(readStore(page, compiled)));
    const Explanation explanation = ExplainStorePage(page, compiled);
    // Tells a match that was given up from one that was not found; in the record itself both are
    // an empty field.
    EXPECT_TRUE(explanation.Items[0].LimitExceeded);
    EXPECT_FALSE(explanation.Items[0].Matched);

    CategoryPage listing;
    // The listing reader gets the text without conversion, which makes no difference here because
    // it is plain ASCII.
    listing.ReadPage(html, compiled);
    EXPECT_TRUE(listing.StoreUrls.empty());
}

TEST(ReadingRules, HostPlaceholdersMatchTheHostLiterally)
{
    ReadingRules rules = BuiltInReadingRules();
    rules.MallHost = "mall.example";
    // The dot would match any character if the host went into a pattern unescaped, and the port
    // shows that a colon is carried along too.
    rules.StoreHost = "st.example:8080";
    rules.Scheme = "https";
    rules.Listing.Url = "{scheme}://{mall_host}/c/{sub_category_id}?p={category_id}";
    // The raw string needs its own delimiter because the pattern contains a parenthesis followed
    // by a quote, which would end a plain one.
    rules.Listing.StoreLinkPattern = R"re(<a href="(https://{store_host}/[^/]+/)")re";
    const CompiledRules compiled(rules);
    // The environment may override the hosts; the test reads the hosts in effect.
    const std::string store = compiled.Rules().StoreHost;
    CategoryPage page;
    // One link is right, one has an X where the host has its dot, and one has the right host under
    // http where the rules say https. Just the first may be collected.
    page.ReadPage("<a href=\"https://" + store + "/one/\"><a href=\"https://stXexample:8080/two/\">" +
                      "<a href=\"http://" + store + "/three/\">",
                  compiled);
    EXPECT_EQ(page.StoreUrls, (std::vector<std::string>{"https://" + store + "/one/"}));
    // The first number given to Create is the category and the second number the sub category, so
    // 7 and 9 become /c/9?p=7.
    EXPECT_EQ(Category::Create(7, "", 9, "").Url(compiled), "https://" + compiled.Rules().MallHost + "/c/9?p=7");
}

TEST(ReadingRules, YieldedNothingHelpers)
{
    CategoryPage listing;
    EXPECT_TRUE(YieldedNothing(listing));
    // Category names alone do not count as a result: a listing that shows its path but no stores,
    // sub categories or next page has yielded nothing.
    listing.CategoryNames = {"only the path"};
    EXPECT_TRUE(YieldedNothing(listing));
    // Each function fills a single member of a new page, which shows that any one of the three is
    // enough.
    for (const std::function<void(CategoryPage&)>& fill : std::vector<std::function<void(CategoryPage&)>>{
             [](CategoryPage& p) { p.StoreUrls = {"u"}; }, [](CategoryPage& p) { p.NextPageUrl = "n"; },
             [](CategoryPage& p) { p.SubCategoryUrls = {"s"}; }}) {
        CategoryPage page;
        fill(page);
        EXPECT_FALSE(YieldedNothing(page));
    }

    StoreRecord store;
    // The address and the check mark are set without reading a page, so they must not make a
    // record look as if a field had been found.
    store.StoreUrl = "http://x/y/";
    store.CheckList = true;
    EXPECT_TRUE(YieldedNoField(store));
    store.BusinessDay = "x";
    EXPECT_FALSE(YieldedNoField(store));
}

TEST(ReadingRules, AFileThatIsNotJsonSaysWhereAndABadKeyWhich)
{
    // Lines and columns count from 1, and columns count characters, not bytes. In the second case
    // the closing brace is character 13, although the two kanji take six bytes in UTF-8. The third
    // text is valid JSON with a wrong key, so it has no position and line and column stay 0.
    const struct {
        std::string bytes;
        int line, column;
        const char* key;
    } cases[] = {
        {"{\n  \"scheme\": \"https\",\n  \"mall_host\": oops\n}", 3, 16, ""},
        {"{\"a\": \"漢字\", }", 1, 13, ""},
        {"{\"colour\": 1}", 0, 0, "colour"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        try {
            ReadRulesJson(c.bytes);
            ADD_FAILURE() << "read";
        } catch (const Error& e) {
            EXPECT_EQ(e.Kind(), ErrorKind::Rules);
            EXPECT_EQ(e.Data().Line, c.line);
            EXPECT_EQ(e.Data().Column, c.column);
            EXPECT_EQ(e.Data().Key, c.key);
        }
    }
}

TEST(ReadingRules, BadRulesNameTheKey)
{
    using Json = nlohmann::ordered_json;
    // Starts from a complete, valid rule file, so whatever is refused below is refused for the one
    // change made to it.
    const Json base = Json::parse(WriteRulesJson(BuiltInReadingRules()));
    // Changes a copy and returns its text, so the cases do not affect one another. Cases that are
    // not valid JSON or UTF-8 cannot be made this way and are written as raw strings.
    const auto edit = [&](const std::function<void(Json&)>& change) {
        Json json = base;
        change(json);
        return json.dump();
    };
    const struct {
        std::string bytes;
        const char* expected; // in the message
    } cases[] = {
        {"{\"scheme\": ", "not JSON"},
        {"[1, 2]", "(top level)"},
        {"{\"scheme\":\"\xff\"}", "not UTF-8"},
        {std::string(MaxRulesFileSize + 1, ' '), "larger than 1 MiB"},
        {std::string(5000, '[') + std::string(5000, ']'), "not JSON"},
        {edit([](Json& j) { j["colour"] = "red"; }), "\"colour\": unknown key"},
        {edit([](Json& j) { j.erase("store_host"); }), "\"store_host\": missing key"},
        {edit([](Json& j) { j["scheme"] = "ftp"; }), "\"scheme\""},
        {edit([](Json& j) { j["mall_host"] = "a/b"; }), "\"mall_host\""},
        {edit([](Json& j) { j["follow_redirects"] = "no"; }), "\"follow_redirects\""},
        {edit([](Json& j) { j["listing"]["extra"] = 1; }), "\"listing.extra\": unknown key"},
        {edit([](Json& j) { j["listing"].erase("read_end_marker"); }), "\"listing.read_end_marker\": missing key"},
        {edit([](Json& j) { j["listing"]["url"] = "http://{host}/"; }), "\"listing.url\""},
        // Listing URLs that cannot work, or that would reach a file or another protocol.
        {edit([](Json& j) { j["listing"]["url"] = "file:///etc/passwd"; }), "\"listing.url\": must start with"},
        {edit([](Json& j) { j["listing"]["url"] = "gopher://{mall_host}/{sub_category_id}"; }),
         "\"listing.url\": must start with"},
        {edit([](Json& j) { j["listing"]["url"] = "//{mall_host}/x/"; }), "\"listing.url\": must start with"},
        {edit([](Json& j) { j["listing"]["url"] = "http://{mall_host}/x/\r\nX-Injected: 1"; }),
         "\"listing.url\": control character at 21"},
        {edit([](Json& j) { j["listing"]["url"] = "{scheme}://{mall_host}/\x7f/"; }),
         "\"listing.url\": control character at 23"},
        {edit([](Json& j) { j["listing"]["code_page"] = "Shift_JIS"; }), "\"listing.code_page\": unknown code page"},
        {edit([](Json& j) { j["store"]["code_page"] = 932; }), "\"store.code_page\": unknown code page"},
        {edit([](Json& j) { j["listing"]["next_page_pattern"] = "<a href=\"(abc"; }),
         "\"listing.next_page_pattern\": invalid pattern at 13: missing closing parenthesis"},
        {edit([](Json& j) { j["listing"]["store_link_pattern"] = "<a href=\"[^\"]+\""; }),
         "\"listing.store_link_pattern\": the pattern has no group 1"},
        {edit([](Json& j) { j["store"]["id_pattern"] = "(?<=a+)(x)"; }), "\"store.id_pattern\": invalid pattern at"},
        {edit([](Json& j) {
             // The rule itself is valid; it is the field name that does not exist.
             j["store"]["fields"]["Colour"] = {{"pattern", "(x)"}};
         }),
         "\"store.fields.Colour\": unknown key"},
        {edit([](Json& j) { j["store"]["fields"].erase("BusinessDay"); }), "\"store.fields.BusinessDay\": missing key"},
        {edit([](Json& j) { j["store"]["fields"]["ZipCode"]["pattern"] = "x{2,1}(y)"; }),
         "\"store.fields.ZipCode.pattern\": invalid pattern at"},
        {edit([](Json& j) { j["store"]["fields"]["ZipCode"]["pattern"] = "<td>[^<]+</td>"; }),
         "\"store.fields.ZipCode.pattern\": the pattern has no group 1"},
        {edit([](Json& j) { j["store"]["fields"]["ZipCode"]["match"] = 0; }), "\"store.fields.ZipCode.match\""},
        {edit([](Json& j) { j["store"]["fields"]["ZipCode"]["match"] = "2"; }), "\"store.fields.ZipCode.match\""},
        {edit([](Json& j) { j["store"]["fields"]["ZipCode"]["flags"] = "i"; }),
         "\"store.fields.ZipCode.flags\": unknown key"},
        {edit([](Json& j) {
             // The assignment replaces the whole Address rule, so no pattern is left over from the
             // built-in one. The pointer is refused because it is not empty and does not begin
             // with a slash.
             j["store"]["fields"]["Address"] = {{"script_id", "d"}, {"pointer", "a/b"}};
         }),
         "\"store.fields.Address.pointer\": not a JSON pointer"},
        {edit([](Json& j) {
             // A tilde in a pointer has to be followed by 0 or 1.
             j["store"]["fields"]["Address"] = {{"script_id", "d"}, {"pointer", "/a~2"}};
         }),
         "\"store.fields.Address.pointer\": not a JSON pointer"},
        {edit([](Json& j) {
             j["store"]["fields"]["Address"] = {{"script_id", "d"}};
         }),
         "\"store.fields.Address.pointer\": missing key"},
        {edit([](Json& j) {
             j["store"]["fields"]["Address"] = {{"script_id", ""}, {"pointer", "/a"}};
         }),
         "\"store.fields.Address.script_id\""},
        {edit([](Json& j) {
             // Having a pattern makes this a pattern rule, in which a pointer is an unknown key.
             // The two ways to find a field cannot be mixed.
             j["store"]["fields"]["Address"] = {{"pattern", "(x)"}, {"script_id", "d"}, {"pointer", "/a"}};
         }),
         "\"store.fields.Address.pointer\": unknown key"},
        {edit([](Json& j) { j["store"]["fields"]["Address"] = "(x)"; }), "\"store.fields.Address\": must be an object"},
        // The profile page goes into the request line after the store's URL.
        {edit([](Json& j) { j["store"]["profile_page"] = 1; }), "\"store.profile_page\": must be a string"},
        {edit([](Json& j) { j["store"]["profile_page"] = "info.html\r\nX-Injected: 1"; }), "\"store.profile_page\""},
        {edit([](Json& j) { j["store"]["profile_page"] = "my info.html"; }), "\"store.profile_page\""},
        {edit([](Json& j) { j["store"]["profile_page"] = "info.html#top"; }), "\"store.profile_page\""},
        {edit([](Json& j) { j["store"]["profile_page"] = "店舗.html"; }), "\"store.profile_page\""},
        {edit([](Json& j) { j["store"]["profile_page"] = "/info.html"; }), "\"store.profile_page\": must not start"},
    };
    for (const auto& c : cases) {
        try {
            ReadRulesJson(c.bytes);
            ADD_FAILURE() << "accepted: " << c.expected;
        } catch (const Error& e) {
            EXPECT_EQ(e.Kind(), ErrorKind::Rules);
            // Looks for part of the message, so the wording around the key can change without
            // touching the table.
            EXPECT_NE(std::string(e.what()).find(c.expected), std::string::npos)
                << "message: " << e.what() << "\nexpected: " << c.expected;
        }
    }
}

TEST(ReadingRules, TheProfilePageIsInfoHtmlUnlessAFileNamesAnother)
{
    using Json = nlohmann::ordered_json;
    // Ends in a slash, since the profile page is appended to it as it stands.
    const std::string storeUrl = "http://s.example/shop/";
    // Left out, as in the shipped files: today's page, and nothing written for it.
    const ReadingRules builtIn = BuiltInReadingRules();
    EXPECT_EQ(builtIn.Store.ProfilePage, "info.html");
    // The default is left out when rules are written, so a file that does not mention the key
    // reads back equal to the built-in rules.
    EXPECT_EQ(Json::parse(WriteRulesJson(builtIn))["store"].count("profile_page"), 0u);
    EXPECT_EQ(CompiledRules(builtIn).ProfilePageUrl(storeUrl), storeUrl + "info.html");
    const struct {
        std::string page;
        std::string url;
    } cases[] = {
        {"profile.html", storeUrl + "profile.html"},
        {"", storeUrl},
        {"about/?tab=info&x=1", storeUrl + "about/?tab=info&x=1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.page);
        Json json = Json::parse(WriteRulesJson(builtIn));
        json["store"]["profile_page"] = c.page;
        const ReadingRules read = ReadRulesJson(json.dump());
        EXPECT_EQ(read.Store.ProfilePage, c.page);
        // Matters most for the empty page name, which means the store's own URL. If writing
        // dropped it like the default, it would come back as info.html.
        EXPECT_EQ(ReadRulesJson(WriteRulesJson(read)), read);
        EXPECT_EQ(CompiledRules(read).ProfilePageUrl(storeUrl), c.url);
    }
}

TEST(ReadingRules, LoadingAFileNamesItAndCapsItsSize)
{
    kestrel::test::TempDir dir;
    const auto missing = (dir / "missing.json").string();
    EXPECT_THROW_KIND(LoadRulesFile(missing), ErrorKind::Rules);
    // Three times the limit, and nothing but spaces. That is not JSON either, so the check for "1
    // MiB" below shows that size was the reason given.
    const auto big = dir.write("big.json", std::string(MaxRulesFileSize * 3, ' '));
    try {
        LoadRulesFile(big.string());
        ADD_FAILURE();
    } catch (const Error& e) {
        EXPECT_EQ(e.Kind(), ErrorKind::Rules);
        EXPECT_NE(std::string(e.what()).find(big.string()), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("1 MiB"), std::string::npos) << e.what();
    }
    // "match" may be left out; it then takes the first match.
    nlohmann::ordered_json json = nlohmann::ordered_json::parse(WriteRulesJson(BuiltInReadingRules()));
    // The result equals the built-in rules, so the default for a missing key has to agree with the
    // match number that ZipCode has there.
    json["store"]["fields"]["ZipCode"].erase("match");
    const auto file = dir.write("rules.json", json.dump());
    EXPECT_EQ(LoadRulesFile(file.string()), BuiltInReadingRules());
}

TEST(Explain, StorePageShowsFieldsAndPairs)
{
    const Explanation e = ExplainStorePage(fixture("store_profile.html"), DefaultRules());
    EXPECT_EQ(e.DeclaredCharset, "EUC-JP");
    EXPECT_FALSE(e.CharsetDiffers);
    // Stops the test if the count is wrong, because items are then taken by index in the order of
    // the store page fields.
    ASSERT_EQ(e.Items.size(), StorePageFieldCount);
    EXPECT_TRUE(e.AnythingMatched());
    const std::string text = kestrel::test::readAll(std::string(KESTREL_TEST_DATA_DIR) + "/store_profile.html");
    for (const ExplainItem& item : e.Items)
        EXPECT_TRUE(item.Matched) << item.Name;
    EXPECT_EQ(e.Items[0].Name, "CompanyName");
    EXPECT_EQ(e.Items[0].Text, "株式会社髙﨑商会");

    // The form and the value must be equal, but the label need only contain the given text, so
    // extra characters around it in the page do no harm.
    const auto hasPair = [](const Explanation& explanation, const std::string& form, const std::string& label,
                            const std::string& value) {
        for (const LabelValue& pair : explanation.Pairs)
            if (pair.Form == form && pair.Label.find(label) != std::string::npos && pair.Value == value)
                return true;
        return false;
    };
    // The inquiry desk's own postal code, which no built-in pattern reads, is offered.
    EXPECT_TRUE(hasPair(e, "th/td", "郵便番号", "〒150-0043"));
    // Pairs are offered even when no rule matches, which is when someone writing rules for a new
    // layout needs them.
    const Explanation divs = ExplainStorePage(fixture("store_profile_divs.html"), DefaultRules());
    EXPECT_FALSE(divs.AnythingMatched());
    EXPECT_TRUE(hasPair(divs, "label/value", "会社名（商号）", "株式会社髙﨑商会"));
    const Explanation json = ExplainStorePage(fixture("store_profile_json.html"), DefaultRules());
    EXPECT_FALSE(json.AnythingMatched());
    // A value from embedded JSON is labelled with the script's id and the pointer to it, the two
    // things a JSON field rule asks for.
    EXPECT_TRUE(hasPair(json, "json", "#store-data /props/pageProps/store/companyName", "株式会社髙﨑商会"));
    // Tags inside the value are removed, and the line break between the two elements does not
    // split the pair.
    const Explanation dl = ExplainStorePage(toEucJp("<dl><dt>住所</dt>\n<dd><b>東京都</b></dd></dl>"), DefaultRules());
    EXPECT_TRUE(hasPair(dl, "dt/dd", "住所", "東京都"));
}

TEST(Explain, OffsetsPointAtTheMatchInTheDecodedPage)
{
    ReadingRules rules = BuiltInReadingRules();
    rules.Store.Fields[4].Match = 2; // ZipCode: the second row
    // The page claims Shift_JIS but is encoded as EUC-JP below. The rules' code page decides how
    // it is read, and the claim is just reported as different.
    const std::string html = "<meta charset=\"Shift_JIS\"><tr><th>郵便番号</th><td>1</td></tr>"
                             "<tr><th>郵便番号</th><td>2</td></tr>";
    const Explanation e = ExplainStorePage(toEucJp(html), CompiledRules(rules));
    EXPECT_EQ(e.DeclaredCharset, "Shift_JIS");
    EXPECT_TRUE(e.CharsetDiffers);
    const ExplainItem& zip = e.Items[4];
    ASSERT_TRUE(zip.Matched);
    EXPECT_EQ(zip.Text, "2");
    // The offset counts bytes of the decoded UTF-8 text, not of the page as received: the label
    // before this row takes 12 bytes in UTF-8 but 8 in EUC-JP, so the two would be 4 apart.
    EXPECT_EQ(zip.Offset, html.rfind("<tr>"));
    EXPECT_EQ(e.Items[10].Text, "1"); // InquiryZipCode keeps the first
}

TEST(Explain, ListingPageShowsMarkersAndPatterns)
{
    const Explanation e = ExplainListingPage(fixture("listing_page.html"), DefaultRules());
    EXPECT_TRUE(e.CharsetDiffers); // the page claims EUC-JP and is read as UTF-8
    EXPECT_TRUE(e.AnythingMatched());
    const std::string text = fixture("listing_page.html");
    for (const ExplainItem& item : e.Items) {
        EXPECT_TRUE(item.Matched) << item.Name;
        // Each pattern's offset is where its match begins in the page.
        if (item.Source == ExplainItem::Kind::Pattern) {
            // Each pattern begins with a link or a list item, so an offset that pointed at the
            // captured group, or was shifted by a byte, would not find one of these.
            EXPECT_TRUE(text.compare(item.Offset, 9, "<a href=\"") == 0 || text.compare(item.Offset, 4, "<li>") == 0 ||
                        text.compare(item.Offset, 4, "<li ") == 0)
                << item.Name;
        }
    }
    // A name that is not among the items gives 0, so a renamed rule fails the comparisons below.
    const auto count = [&](const char* name) {
        for (const ExplainItem& item : e.Items)
            if (item.Name == name)
                return item.Count;
        return std::size_t{0};
    };
    EXPECT_EQ(count("store_link_pattern"), 22u);
    EXPECT_EQ(count("sub_category_link_pattern"), 3u);
    EXPECT_EQ(count("category_name_pattern"), 3u);

    // An empty page is a valid input: it gives an explanation in which nothing matched, not an
    // error.
    const Explanation empty = ExplainListingPage("", DefaultRules());
    EXPECT_FALSE(empty.AnythingMatched());
}

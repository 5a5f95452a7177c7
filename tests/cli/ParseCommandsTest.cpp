// kestrel-cli parse-store / parse-listing, run as the built program.
#include "TestPaths.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sys/wait.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// What one run of the program left behind. exitCode stays -1 unless the shell exited normally, and
// no test here expects that value.
struct Result {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Goes through the shell, so every argument is put in single quotes: spaces and other shell
// characters stay literal, and an empty argument still arrives as an argument of its own. An
// argument must not contain a single quote, which would end the quoting early.
Result runCli(const std::vector<std::string>& args)
{
    kestrel::test::TempDir dir;
    std::string command = std::string("'") + KESTREL_BIN_DIR + "/kestrel-cli'";
    for (const auto& a : args)
        command += " '" + a + "'";
    // The two streams go to separate files, so a test can ask for an empty standard output and a
    // message on standard error in the same run.
    command += " >'" + (dir / "out").string() + "' 2>'" + (dir / "err").string() + "'";
    const int status = std::system(command.c_str());
    Result result;
    // std::system returns a wait status, not an exit code. WEXITSTATUS has a meaning only once
    // WIFEXITED holds.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.out = kestrel::test::readAll(dir / "out");
    result.err = kestrel::test::readAll(dir / "err");
    return result;
}

std::string dataFile(const char* name)
{
    return std::string(KESTREL_TEST_DATA_DIR) + "/" + name;
}

// Takes ordered_json because plain nlohmann::json sorts its keys by name, and the order in which
// the program printed them would be lost.
std::vector<std::string> keysOf(const nlohmann::ordered_json& json)
{
    std::vector<std::string> keys;
    for (const auto& item : json.items())
        keys.push_back(item.key());
    return keys;
}

} // namespace

TEST(ParseStoreCommand, PrintsTheSixteenFieldsInOrder)
{
    const Result r = runCli({"parse-store", dataFile("store_profile.html")});
    // An assertion, not an expectation: parsing the output of a failed run would throw and hide
    // the message in r.err.
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const auto json = nlohmann::ordered_json::parse(r.out);
    // Comparing the whole list catches a missing, added or moved field alike.
    EXPECT_EQ(keysOf(json),
              (std::vector<std::string>{"CompanyName", "StoreName", "StoreNameKana", "StoreIntroduction", "ZipCode",
                                        "Address", "PhoneNumber", "FaxNumber", "SalePerson", "InquiryWindow",
                                        "InquiryZipCode", "InquiryAddress", "InquiryPhoneNumber", "InquiryFaxNumber",
                                        "InquiryEmailAddress", "BusinessDay"}));
    EXPECT_EQ(json["CompanyName"], "株式会社髙﨑商会");
    // The value keeps its line break as \n, while the entity &amp;amp; stays as the page wrote it
    // and is not decoded.
    EXPECT_EQ(json["StoreIntroduction"],
              "文具・事務用品の専門店です。\n法人様の大口注文も承ります。ギフト包装&amp;のし無料");
    EXPECT_EQ(json["BusinessDay"], "月～金 10:00～17:00（土日祝休）№1 ㈱ ① ℡ ㍻");
    EXPECT_EQ(json["InquiryZipCode"], json["ZipCode"]);
}

// A page in which nothing is found is no error for plain parse-store: it exits with 0 and still
// prints all 16 keys, each with an empty string. With --explain the same empty page ends in 3.
TEST(ParseStoreCommand, PageWithoutRowsGivesEmptyFields)
{
    kestrel::test::TempDir dir;
    const auto file = dir.write("empty.html", "");
    const Result r = runCli({"parse-store", file.string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const auto json = nlohmann::ordered_json::parse(r.out);
    EXPECT_EQ(json.size(), 16u);
    for (const auto& item : json.items())
        EXPECT_EQ(item.value(), "") << item.key();
}

TEST(ParseListingCommand, PrintsTheFourFields)
{
    const Result r = runCli({"parse-listing", dataFile("listing_page.html")});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const auto json = nlohmann::ordered_json::parse(r.out);
    EXPECT_EQ(keysOf(json), (std::vector<std::string>{"StoreUrls", "NextPageUrl", "SubCategoryUrls", "CategoryNames"}));
    EXPECT_EQ(json["StoreUrls"].size(), 22u);
    // Checking an entry by its index ties down the order of the links as well as their number.
    EXPECT_EQ(json["StoreUrls"][1], "http://store.shopping.yahoo.co.jp/takasaki-office/");
    EXPECT_EQ(json["NextPageUrl"], "http://shopping.yahoo.co.jp/category/2505/1840/stores/?b=21&amp;view=list");
    EXPECT_EQ(json["SubCategoryUrls"].size(), 3u);
    EXPECT_EQ(json["CategoryNames"], nlohmann::json({"文房具、事務用品", "筆記用具", "ボールペン"}));
}

TEST(ParseCommands, UnreadableFileFailsWithAMessage)
{
    kestrel::test::TempDir dir;
    for (const char* command : {"parse-store", "parse-listing"}) {
        // Two ways of being unreadable: a path that does not exist, and a directory, which exists
        // but is no page.
        for (const std::string& file : {(dir / "missing.html").string(), dir.path().string()}) {
            const Result r = runCli({command, file});
            // 1 is the status for an input that cannot be read; 2 is kept for wrong arguments and
            // bad option files.
            EXPECT_EQ(r.exitCode, 1) << command << " " << file;
            EXPECT_TRUE(r.out.empty()) << command;
            EXPECT_NE(r.err.find(file), std::string::npos) << r.err;
        }
    }
}

TEST(ParseCommands, WrongArgumentsShowTheUsage)
{
    // No file, one argument too many, and a file name that is present but empty. The last one
    // counts as wrong use, not as an unreadable file.
    const std::vector<std::vector<std::string>> cases = {
        {"parse-store"},
        {"parse-listing"},
        {"parse-store", dataFile("store_profile.html"), "extra"},
        {"parse-listing", ""},
    };
    for (const auto& args : cases) {
        const Result r = runCli(args);
        EXPECT_EQ(r.exitCode, 2) << args.size();
        EXPECT_NE(r.err.find("usage:"), std::string::npos);
    }
}

namespace {

// Points into the source tree, not the test data, so the tests read the very rule files kept under
// tools/rules.
std::string rulesFile(const char* name)
{
    return std::string(KESTREL_SOURCE_DIR) + "/tools/rules/" + name;
}

// Both commands run over all of these, so pages that do not suit a command are compared too, not
// just those it can read.
const char* const PageFixtures[] = {"store_profile.html", "listing_page.html", "store_profile_divs.html",
                                    "store_profile_json.html"};

} // namespace

TEST(RulesCommand, PrintsTheShippedDefaultFile)
{
    const Result r = runCli({"rules"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // The texts are compared whole, so spacing and key order count. Whatever changes the output of
    // the rules command needs the same change in default.json.
    EXPECT_EQ(r.out, kestrel::test::readAll(rulesFile("default.json")));
}

TEST(RulesCommand, PrintedRulesReadBackGiveTheSameOutputOnEveryFixture)
{
    kestrel::test::TempDir dir;
    // The round trip: what the program prints is saved and then handed back through --rules.
    const auto rules = dir.write("rules.json", runCli({"rules"}).out).string();
    for (const char* command : {"parse-store", "parse-listing"}) {
        for (const char* page : PageFixtures) {
            const Result builtIn = runCli({command, dataFile(page)});
            const Result viaFile = runCli({command, "--rules", rules, dataFile(page)});
            EXPECT_EQ(viaFile.exitCode, 0) << viaFile.err;
            EXPECT_EQ(viaFile.out, builtIn.out) << command << " " << page;
            // No exit code is checked for the explained runs, because --explain ends in 3 on a
            // page where nothing matches, and some of these pairs are such pages.
            const Result explained = runCli({command, "--explain", dataFile(page)});
            EXPECT_EQ(runCli({command, "--explain", "--rules", rules, dataFile(page)}).out, explained.out)
                << command << " " << page;
        }
    }
}

TEST(RulesCommand, ExampleRulesReadTheirPages)
{
    // Each rules file is paired with the page whose layout it describes.
    const struct {
        const char* rules;
        const char* page;
        const char* inquiryZipCode;
    } cases[] = {
        {"div-rows.json", "store_profile_divs.html", "〒150-0043"},
        {"embedded-json.json", "store_profile_json.html", "〒150-0043"},
    };
    for (const auto& c : cases) {
        const Result r = runCli({"parse-store", "--rules", rulesFile(c.rules), dataFile(c.page)});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const auto json = nlohmann::ordered_json::parse(r.out);
        EXPECT_EQ(json["CompanyName"], "株式会社髙﨑商会") << c.rules;
        EXPECT_EQ(json["InquiryZipCode"], c.inquiryZipCode) << c.rules;
        // These pages fill every field, so an empty value means that a rule found nothing.
        for (const auto& item : json.items())
            EXPECT_NE(item.value(), "") << c.rules << " " << item.key();
    }
}

TEST(ExplainOption, ExitStatusTellsWhetherAnythingMatched)
{
    kestrel::test::TempDir dir;
    const std::string empty = dir.write("empty.html", "").string();
    // Exit code 0 means that something matched and 3 that nothing did. The built-in rules match 0
    // of 16 on the div page, yet the output still lists the label/value pairs found there, which
    // is what a writer of new rules needs.
    const struct {
        std::vector<std::string> args;
        int exitCode;
        std::vector<std::string> shown;
    } cases[] = {
        {{"parse-store", "--explain", dataFile("store_profile.html")},
         0,
         {"code page: EUC-JP", "declared charset: EUC-JP", "CompanyName: matched at byte ", "text: 株式会社髙﨑商会",
          "16 of 16 matched."}},
        {{"parse-store", "--explain", empty}, 3, {"CompanyName: no match", "0 of 16 matched."}},
        {{"parse-store", "--explain", dataFile("store_profile_divs.html")},
         3,
         {"0 of 16 matched.", "label/value at byte ", "会社名（商号） = 株式会社髙﨑商会"}},
        {{"parse-store", "--explain", dataFile("store_profile_json.html")},
         3,
         {"#store-data /props/pageProps/store/companyName = 株式会社髙﨑商会"}},
        {{"parse-store", "--explain", "--rules", rulesFile("div-rows.json"), dataFile("store_profile_divs.html")},
         0,
         {"InquiryZipCode: matched at byte ", "(match 2)", "text: 〒150-0043", "16 of 16 matched."}},
        {{"parse-store", "--rules", rulesFile("embedded-json.json"), "--explain", dataFile("store_profile_json.html")},
         0,
         {"script_id: store-data", "pointer: /props/pageProps/store/companyName", "16 of 16 matched."}},
        {{"parse-listing", "--explain", dataFile("listing_page.html")},
         0,
         {"code page: UTF-8", "note: the page declares EUC-JP but is read as UTF-8",
          "store_link_pattern: matched at byte ", "(22 matches)"}},
        {{"parse-listing", "--explain", empty}, 3, {"read_end_marker: not found", "0 of 4 matched."}},
    };
    for (const auto& c : cases) {
        const Result r = runCli(c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.args.back() << r.err;
        // Each text only has to occur somewhere in the output; their order is not checked.
        for (const std::string& text : c.shown)
            EXPECT_NE(r.out.find(text), std::string::npos) << c.args.back() << ": " << text << "\n" << r.out;
    }
}

TEST(ExplainOption, JsonCarriesTheSameFindings)
{
    const Result r = runCli({"parse-store", "--explain", "--json", "--rules", rulesFile("div-rows.json"),
                             dataFile("store_profile_divs.html")});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const auto json = nlohmann::json::parse(r.out);
    EXPECT_EQ(json["code_page"], "EUC-JP");
    EXPECT_EQ(json["anything_matched"], true);
    ASSERT_EQ(json["items"].size(), 16u);
    // Items follow the field order of parse-store, counted from 0, so InquiryZipCode, the eleventh
    // field, is at index 10.
    const auto& zip = json["items"][10];
    EXPECT_EQ(zip["name"], "InquiryZipCode");
    // The same finding that the text output shows as "(match 2)".
    EXPECT_EQ(zip["match"], 2);
    EXPECT_EQ(zip["matched"], true);
    EXPECT_EQ(zip["text"], "〒150-0043");
    // Only the type is checked, so the fixture can be edited without a new byte offset here.
    EXPECT_TRUE(zip["offset"].is_number());
    EXPECT_FALSE(json["pairs"].empty());

    const Result listing = runCli({"parse-listing", "--explain", "--json", dataFile("listing_page.html")});
    ASSERT_EQ(listing.exitCode, 0) << listing.err;
    const auto l = nlohmann::json::parse(listing.out);
    EXPECT_EQ(l["charset_differs"], true);
    // For a listing the key is left out altogether; it is not an empty array.
    EXPECT_FALSE(l.contains("pairs"));
}

TEST(RulesOption, BadRulesFileStopsBeforeAnythingRuns)
{
    kestrel::test::TempDir dir;
    // Well-formed JSON with one key that is not known, so the refusal comes from the check of the
    // keys and not from the JSON parser.
    const std::string bad = dir.write("bad.json", "{\"scheme\":\"http\",\"colour\":1}").string();
    const std::string csv = (dir / "out.csv").string();
    // Every command that takes --rules is tried, even the rules command itself, with the option
    // before and after others.
    const std::vector<std::vector<std::string>> commands = {
        {"parse-store", "--rules", bad, dataFile("store_profile.html")},
        {"parse-listing", "--explain", "--rules", bad, dataFile("listing_page.html")},
        {"rules", "--rules", bad},
        {"collect", "--csv", csv, "--rules", bad, "1"},
    };
    for (const auto& args : commands) {
        const Result r = runCli(args);
        EXPECT_EQ(r.exitCode, 2) << args[0];
        EXPECT_TRUE(r.out.empty()) << args[0];
        EXPECT_NE(r.err.find("\"colour\": unknown key"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(bad), std::string::npos) << r.err;
    }
    // The collect command was refused before it created its output file.
    EXPECT_FALSE(std::filesystem::exists(csv));

    // An unusable CA file is held to the same rule: status 2, the file named, and no output left
    // behind.
    const Result noCa = runCli({"collect", "--csv", csv, "--ca-file", (dir / "none.pem").string(), "1"});
    EXPECT_EQ(noCa.exitCode, 2);
    EXPECT_NE(noCa.err.find("none.pem"), std::string::npos) << noCa.err;
    EXPECT_FALSE(std::filesystem::exists(csv));
}

TEST(RulesOption, WrongUseShowsTheUsage)
{
    // In turn: --json without --explain, --explain without a page, --rules without its value, an
    // option given twice, a stray argument, and --rules without its value after the ids.
    const std::vector<std::vector<std::string>> cases = {
        {"parse-store", "--json", dataFile("store_profile.html")},
        {"parse-store", "--explain"},
        {"parse-store", dataFile("store_profile.html"), "--rules"},
        {"parse-listing", "--explain", "--explain", dataFile("listing_page.html")},
        {"rules", "extra"},
        {"collect", "--csv", "x.csv", "1", "--rules"},
    };
    for (const auto& args : cases) {
        const Result r = runCli(args);
        EXPECT_EQ(r.exitCode, 2) << args.back();
        EXPECT_NE(r.err.find("usage:"), std::string::npos) << args.back();
    }
}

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

// An exitCode of -1 means that the command did not end in a normal exit. It equals none of the
// codes 0, 1 and 2 that the tests ask for, so such a run fails them.
struct Result {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Every argument goes to the shell in single quotes, so blanks and an empty argument arrive as
// they are. An argument must not hold a single quote itself, since that would end the quoting
// early.
Result runCli(const std::vector<std::string>& args)
{
    kestrel::test::TempDir dir;
    std::string command = std::string("'") + KESTREL_BIN_DIR + "/kestrel-cli'";
    for (const auto& a : args)
        command += " '" + a + "'";
    command += " >'" + (dir / "out").string() + "' 2>'" + (dir / "err").string() + "'";
    const int status = std::system(command.c_str());
    Result result;
    // std::system gives a wait status and not the exit code: on Linux an exit with 2 comes back as
    // 512, from which WEXITSTATUS takes the 2.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.out = kestrel::test::readAll(dir / "out");
    result.err = kestrel::test::readAll(dir / "err");
    return result;
}

std::string dataFile(const char* name) { return std::string(KESTREL_TEST_DATA_DIR) + "/" + name; }

// ordered_json keeps the keys in the order they were read. The plain json type would sort them,
// and the checks of the field order would mean nothing.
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
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const auto json = nlohmann::ordered_json::parse(r.out);
    EXPECT_EQ(keysOf(json), (std::vector<std::string>{
                                "CompanyName", "StoreName", "StoreNameKana", "StoreIntroduction", "ZipCode",
                                "Address", "PhoneNumber", "FaxNumber", "SalePerson", "InquiryWindow",
                                "InquiryZipCode", "InquiryAddress", "InquiryPhoneNumber", "InquiryFaxNumber",
                                "InquiryEmailAddress", "BusinessDay"}));
    EXPECT_EQ(json["CompanyName"], "株式会社髙﨑商会");
    // The output keeps the entity &amp; undecoded, while the \n is a real line break once the JSON
    // is parsed.
    EXPECT_EQ(json["StoreIntroduction"], "文具・事務用品の専門店です。\n法人様の大口注文も承ります。ギフト包装&amp;のし無料");
    EXPECT_EQ(json["BusinessDay"], "月～金 10:00～17:00（土日祝休）№1 ㈱ ① ℡ ㍻");
    EXPECT_EQ(json["InquiryZipCode"], json["ZipCode"]);
}

TEST(ParseStoreCommand, PageWithoutRowsGivesEmptyFields)
{
    kestrel::test::TempDir dir;
    const auto file = dir.write("empty.html", "");
    const Result r = runCli({"parse-store", file.string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const auto json = nlohmann::ordered_json::parse(r.out);
    // Checked ahead of the loop, which would pass on an empty object.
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
    EXPECT_EQ(json["StoreUrls"][1], "http://store.shopping.yahoo.co.jp/takasaki-office/");
    EXPECT_EQ(json["NextPageUrl"], "http://shopping.yahoo.co.jp/category/2505/1840/stores/?b=21&amp;view=list");
    EXPECT_EQ(json["SubCategoryUrls"].size(), 3u);
    EXPECT_EQ(json["CategoryNames"], nlohmann::json({"文房具、事務用品", "筆記用具", "ボールペン"}));
}

TEST(ParseCommands, UnreadableFileFailsWithAMessage)
{
    kestrel::test::TempDir dir;
    for (const char* command : {"parse-store", "parse-listing"}) {
        // The second path is the directory itself: it exists but cannot be read as a file, so both
        // an absent path and an unusable one are covered.
        for (const std::string& file : {(dir / "missing.html").string(), dir.path().string()}) {
            const Result r = runCli({command, file});
            EXPECT_EQ(r.exitCode, 1) << command << " " << file;
            EXPECT_TRUE(r.out.empty()) << command;
            EXPECT_NE(r.err.find(file), std::string::npos) << r.err;
        }
    }
}

TEST(ParseCommands, WrongArgumentsShowTheUsage)
{
    // The last case passes an empty path. It reaches the program as an argument of its own, so the
    // count is right and the empty text alone must bring up the usage.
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

// Answers of the item search service, the application id kept out of what is
// shown, and the pace after the mall asks for less.
#include "pages/ItemSearch.h"
#include "http/HttpClient.h"
#include "http/RetryPolicy.h"

#include "support/ErrorKind.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>

using namespace kestrel;

// Feeds literal bodies, URLs and numbers to the search reader, the mask and the pacing rule, with
// no request sent. ReadSearchPage gets a body and the start position asked for, and either returns
// a SearchPage or throws an Error of kind SearchAnswer whose message gives the reason. A body that
// is broken or contradicts itself is refused as a whole, while a bad value inside one hit costs
// just that value. The tests share no state, so each can run alone.
TEST(ItemSearchTest, AnswersThatCannotBeReadAreRefused)
{
    const struct {
        const char* body;
        // The position asked for, to be held against the answer's firstResultsPosition. In the
        // last case the answer says 1 where 101 was asked for, which is a contradiction; an empty
        // page may say 0 for a start of 1.
        long start;
        const char* message; // nullptr: read
    } cases[] = {
        {R"({"totalResultsAvailable":2,"totalResultsReturned":2,"firstResultsPosition":1,"hits":[)"
         R"({"seller":{"sellerId":"a","url":"https://s/a/"}},{"seller":{"sellerId":"b","url":"https://s/b/"}}]})",
         1, nullptr},
        {R"({"totalResultsAvailable":"1500","totalResultsReturned":0,"firstResultsPosition":0,"hits":[]})", 1, nullptr},
        {"<html>busy</html>", 1, "not JSON"},
        {"[1,2]", 1, "not JSON"},
        {R"({"totalResultsAvailable":2,"totalResultsReturned":2,"firstResultsPosition":1})", 1, "lacks hits"},
        {R"({"totalResultsAvailable":2,"totalResultsReturned":2,"firstResultsPosition":1,"hits":{}})", 1, "lacks hits"},
        {R"({"totalResultsReturned":0,"firstResultsPosition":1,"hits":[]})", 1, "lacks totalResultsAvailable"},
        {R"({"totalResultsAvailable":-1,"totalResultsReturned":0,"firstResultsPosition":1,"hits":[]})", 1,
         "not a count"},
        // Totals that contradict the hits.
        {R"({"totalResultsAvailable":5,"totalResultsReturned":2,"firstResultsPosition":1,"hits":[{}]})", 1,
         "contradict"},
        {R"({"totalResultsAvailable":1,"totalResultsReturned":2,"firstResultsPosition":1,"hits":[{},{}]})", 1,
         "contradict"},
        {R"({"totalResultsAvailable":300,"totalResultsReturned":1,"firstResultsPosition":1,"hits":[{}]})", 101,
         "contradict"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        if (!c.message) {
            EXPECT_NO_THROW(ReadSearchPage(c.body, c.start));
            continue;
        }
        // A plain try block instead of a throw macro, because both the kind and the text of the
        // error are checked.
        try {
            ReadSearchPage(c.body, c.start);
            ADD_FAILURE() << "read";
        } catch (const Error& e) {
            EXPECT_EQ(e.Kind(), ErrorKind::SearchAnswer);
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
    // Reads the first case again for its values, so the two-hit body must stay first in the table.
    const SearchPage page = ReadSearchPage(cases[0].body, 1);
    EXPECT_EQ(page.Available, 2);
    // Stops the test on a wrong count, since the next lines index both hits.
    ASSERT_EQ(page.Hits.size(), 2u);
    EXPECT_EQ(page.Hits[0].SellerUrl, "https://s/a/");
    EXPECT_EQ(page.Hits[1].SellerId, "b");
    // Nesting beyond what the reader allows is refused before parsing.
    EXPECT_THROW_KIND(ReadSearchPage(std::string(200, '[') + std::string(200, ']'), 1), ErrorKind::SearchAnswer);
}

TEST(ItemSearchTest, EachHitGivesItsCodePriceAndSellerWhateverElseTheAnswerHolds)
{
    // The url under review and the one under description must not replace the seller's own,
    // although all three keys have the same name.
    const SearchPage page = ReadSearchPage(
        R"({"totalResultsAvailable":4,"totalResultsReturned":4,"firstResultsPosition":1,"request":{"x":[1,{"y":2}]},)"
        R"("hits":[{"name":"n","code":"shop_1","price":1980,"seller":{"sellerId":"a","url":"https://s/a/",)"
        R"("review":{"url":"https://elsewhere/"}},"description":{"url":"nested, not the seller's"}},)"
        R"({"code":"shop_2","price":1980.0,"seller":{"sellerId":"b"}},)"
        R"({"code":7,"price":"cheap","seller":{"url":5,"sellerId":"c"}},)"
        R"({"price":-3,"seller":"d"}]})",
        1);
    ASSERT_EQ(page.Hits.size(), 4u);
    const auto& a = page.Hits[0];
    EXPECT_EQ(std::tie(a.Code, a.SellerUrl, a.SellerId), std::make_tuple("shop_1", "https://s/a/", "a"));
    EXPECT_EQ(a.Price, 1980);
    EXPECT_EQ(page.Hits[1].Price, 1980) << "a whole number of yen written as a decimal";
    EXPECT_EQ(page.Hits[1].SellerUrl, "");
    EXPECT_EQ(page.Hits[2].Code, "");
    // A price given as text is not an error of the page: the hit stays and its price is left
    // unset, like the negative one below.
    EXPECT_FALSE(page.Hits[2].Price.has_value());
    EXPECT_EQ(page.Hits[2].SellerUrl, "");
    EXPECT_FALSE(page.Hits[3].Price.has_value());
}

TEST(ItemSearchTest, AHugeAnswerIsRefusedWithoutHoldingItsHits)
{
    // Millions of empty hits: more than a page holds contradicts any total, told as soon as it is seen.
    std::string body = R"({"totalResultsAvailable":5,"totalResultsReturned":5,"firstResultsPosition":1,"hits":[)";
    // Each further hit adds three bytes, so 12,000,000 bytes are reserved at once and the loop
    // does not reallocate.
    body.reserve(body.size() + 3 * 4'000'000);
    for (int i = 0; i < 4'000'000; ++i)
        body += i ? ",{}" : "{}";
    body += "]}";
    try {
        ReadSearchPage(body, 1);
        ADD_FAILURE() << "read";
    } catch (const Error& e) {
        EXPECT_EQ(e.Kind(), ErrorKind::SearchAnswer);
        // Five announced hits contradict four million as well, so the text is checked to show that
        // the bound of 100 per page ended the reading.
        EXPECT_NE(std::string(e.what()).find("hits over 100"), std::string::npos) << e.what();
    }
}

TEST(ItemSearchTest, TheApplicationIdIsMaskedWhereverItStands)
{
    // The value ends at an ampersand, a hash or the end of the URL. An empty value is masked too,
    // a repeated parameter each time, and myappid stays because the whole name has to match.
    const struct {
        const char* url;
        const char* shown;
    } cases[] = {
        {"https://h/s?appid=SECRET&start=1", "https://h/s?appid=***&start=1"},
        {"https://h/s?start=1&appid=SECRET", "https://h/s?start=1&appid=***"},
        {"https://h/s?appid=SECRET#x", "https://h/s?appid=***#x"},
        {"https://h/s?appid=&x=1", "https://h/s?appid=***&x=1"},
        {"https://h/s?myappid=keep&appid=a&appid=b", "https://h/s?myappid=keep&appid=***&appid=***"},
        {"https://h/s?start=1", "https://h/s?start=1"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MaskAppId(c.url), c.shown) << c.url;
}

TEST(ItemSearchTest, TheMallAsksForLessWith429Or489)
{
    // The pace doubles and is then held between 1 and 60 seconds: 0.2 gives 0.4 and is raised to
    // 1, 29 gives 58, and 40 gives 80 and is cut to 60.
    const struct {
        double pace;
        double next;
    } cases[] = {{0, 1}, {0.2, 1}, {0.5, 1}, {2.5, 5}, {29, 58}, {40, 60}, {60, 60}};
    for (const auto& c : cases)
        EXPECT_EQ(NextPaceSeconds(c.pace), c.next) << c.pace;
    for (const int status : {429, 489}) {
        const Error failure = HttpFailure("HTTP/1.1 " + std::to_string(status), HttpFailureKind::Status, status);
        EXPECT_TRUE(IsTooManyRequests(failure));
        EXPECT_TRUE(IsRetryable(failure));
    }
    // 488 and 490 are the neighbours of 489, so a test by range would fail here. 503 shows that a
    // busy server is not taken for a request to slow down.
    for (const int status : {403, 488, 490, 503}) {
        const Error failure = HttpFailure("HTTP/1.1 " + std::to_string(status), HttpFailureKind::Status, status);
        EXPECT_FALSE(IsTooManyRequests(failure)) << status;
    }
}

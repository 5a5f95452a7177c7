// Answers of the item search service, the application id kept out of what is
// shown, and the pace after the mall asks for less.
#include "pages/ItemSearch.h"
#include "http/HttpClient.h"
#include "http/RetryPolicy.h"

#include "support/ErrorKind.h"

#include <gtest/gtest.h>

#include <string>

using namespace kestrel;

TEST(ItemSearchTest, AnswersThatCannotBeReadAreRefused)
{
    const struct {
        const char* body;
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
        try {
            ReadSearchPage(c.body, c.start);
            ADD_FAILURE() << "read";
        } catch (const TError& e) {
            EXPECT_EQ(e.Kind(), TErrorKind::SearchAnswer);
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
    const TSearchPage page = ReadSearchPage(cases[0].body, 1);
    EXPECT_EQ(page.Available, 2);
    ASSERT_EQ(page.Hits.size(), 2u);
    EXPECT_EQ(page.Hits[0].SellerUrl, "https://s/a/");
    EXPECT_EQ(page.Hits[1].SellerId, "b");
    // Nesting beyond what the reader allows is refused before parsing.
    EXPECT_THROW_KIND(ReadSearchPage(std::string(200, '[') + std::string(200, ']'), 1), TErrorKind::SearchAnswer);
}

TEST(ItemSearchTest, TheApplicationIdIsMaskedWhereverItStands)
{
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
    const struct {
        double pace;
        double next;
    } cases[] = {{0, 1}, {0.2, 1}, {0.5, 1}, {2.5, 5}, {29, 58}, {40, 60}, {60, 60}};
    for (const auto& c : cases)
        EXPECT_EQ(NextPaceSeconds(c.pace), c.next) << c.pace;
    for (const int status : {429, 489}) {
        const TError failure = HttpFailure("HTTP/1.1 " + std::to_string(status), THttpFailureKind::Status, status);
        EXPECT_TRUE(IsTooManyRequests(failure));
        EXPECT_TRUE(IsRetryable(failure));
    }
    for (const int status : {403, 488, 490, 503}) {
        const TError failure = HttpFailure("HTTP/1.1 " + std::to_string(status), THttpFailureKind::Status, status);
        EXPECT_FALSE(IsTooManyRequests(failure)) << status;
    }
}

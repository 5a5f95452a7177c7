#include "run/FailureMessage.h"
#include "run/SearchPages.h"
#include "text/Error.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace kestrel;

namespace {

ErrorData refusal(const char* statusLine, ErrorDetail detail)
{
    ErrorData data;
    data.Status = 403;
    data.Cause = statusLine;
    data.Detail = detail;
    return data;
}

ErrorData budget(long limit, const char* renewsAt)
{
    ErrorData data;
    data.Limit = limit;
    data.RenewsAt = renewsAt;
    return data;
}

} // namespace

// The run's journal and its log keep the same words for a failure as ever, made
// from the error's kind and data; another failure keeps the words it came with.
TEST(FailureMessage, EachFailureKeepsItsWords)
{
    const struct {
        const char* what;
        std::exception_ptr failure;
        std::string message;
    } cases[] = {
        {"page encoding", std::make_exception_ptr(Error(ErrorKind::Decoding, DetailData(ErrorDetail::PageEncoding))),
         "HTMLの文字コードの変換に失敗しました。"},
        {"id refused at once",
         std::make_exception_ptr(Error(ErrorKind::AppIdRefused, refusal("HTTP/1.1 403 Forbidden", ErrorDetail::None))),
         "The item search service refused the application id (HTTP/1.1 403 Forbidden): check KESTREL_APP_ID or "
         "the --app-id-file."},
        {"id refused after answers",
         std::make_exception_ptr(
             Error(ErrorKind::AppIdRefused, refusal("HTTP/1.1 403 Forbidden", ErrorDetail::RefusedAfterAccepting))),
         "The item search service refused the application id after accepting it (HTTP/1.1 403 Forbidden): the "
         "daily limit may be reached; go on with --resume when it renews."},
        {"budget spent",
         std::make_exception_ptr(Error(ErrorKind::SearchBudgetSpent, budget(50000, "2026-05-02 00:00 JST"))),
         "The item search service's budget of 50000 requests for today (Japan time) is used; it renews at "
         "2026-05-02 00:00 JST."},
        {"a GET's own words", std::make_exception_ptr(Error(ErrorKind::Network, "HTTP/1.1 404 Not Found")),
         "HTTP/1.1 404 Not Found"},
        {"not the core's", std::make_exception_ptr(std::runtime_error("no such table: STORES")),
         "no such table: STORES"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            std::rethrow_exception(c.failure);
        } catch (const std::exception& e) {
            EXPECT_EQ(StoredFailureMessage(e), c.message);
        }
    }
}

// Whether a refusal came after answers is its data, not the start of its words.
TEST(FailureMessage, ARefusalAfterAnswersIsToldByItsDetail)
{
    const Error early(ErrorKind::AppIdRefused, refusal("HTTP/1.1 401 Unauthorized", ErrorDetail::None));
    const Error late(ErrorKind::AppIdRefused, refusal("HTTP/1.1 401 Unauthorized", ErrorDetail::RefusedAfterAccepting));
    EXPECT_FALSE(SearchRefusedAfterAccepting(early));
    EXPECT_TRUE(SearchRefusedAfterAccepting(late));
    // Words that look like the later refusal's do not make one.
    const Error echoed(ErrorKind::AppIdRefused,
                       "The item search service refused the application id after accepting it (x)", ErrorData{});
    EXPECT_FALSE(SearchRefusedAfterAccepting(echoed));
}

/*
 * Drives the HTTP client against a local test server to pin down when it tries again, how long it
 * waits and which failure it raises. A route with a sequence gives its answers in turn, so the
 * body returned and the server's request count show how many tries were made. The fixture keeps
 * the backoff short and records each announced retry in seen. The wait calculation is also tested
 * alone with a fixed time, and the last tests cover the pause between requests.
 */
#include "http/HttpClient.h"
#include "http/RetryPolicy.h"

#include "support/ErrorKind.h"
#include "support/TestHttpServer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace kestrel;
using kestrel::test::TestHttpServer;
using nlohmann::json;

namespace {

// Without a reason the status line carries the usual phrase, as in the burst test's 503 Service
// Unavailable. The reason is worth setting where a test must tell several failures apart.
json answer(int status, const std::string &reason = "", const char *retryAfter = nullptr)
{
    json a = {{"status", status}, {"body", "status " + std::to_string(status)}};
    if (!reason.empty())
        a["reason"] = reason;
    // A null pointer leaves the header out. The arrays are spelled out because nlohmann would read
    // a braced list of string pairs as an object.
    if (retryAfter)
        a["headers"] = json::array({json::array({"Retry-After", retryAfter})});
    return a;
}

json ok(const std::string &body)
{
    return {{"body", body}};
}

// One call of the retry listener: the text of the failure, the number of the try that failed,
// counted from 1, and the seconds to wait before the next.
struct RetrySeen {
    std::string message;
    int attempt;
    double wait;
};

// GoogleTest builds a new fixture for each test, so the server's request list and seen start
// empty.
class HttpClientRetryTest : public ::testing::Test {
protected:
    // A client with a short retry wait whose retries are told to `seen`.
    HttpClient &makeClient(HttpSettings settings, const std::atomic_bool *stop = nullptr)
    {
        // Replaces whatever wait the caller's settings hold, so that tests with several retries
        // stay fast.
        settings.RetryWaitSeconds = 0.05;
        m_client = std::make_unique<HttpClient>(settings, stop);
        m_client->SetRetryListener([this](const Error &failure, int attempt, double wait) {
            seen.push_back({failure.what(), attempt, wait});
        });
        // The reference is good until makeClient is called again or the fixture ends.
        return *m_client;
    }

    TestHttpServer server;
    std::vector<RetrySeen> seen;

private:
    // Declared last and so destroyed first: its listener writes to seen through the fixture.
    std::unique_ptr<HttpClient> m_client;
};

} // namespace

TEST_F(HttpClientRetryTest, BurstOfFailuresThenSuccess)
{
    // Retries counts the tries after the first, so 4 retries allow five requests, just enough to
    // reach the last answer.
    server.setRoute("/burst", {{"sequence", {answer(503), answer(500), answer(502), answer(504), ok("at last")}}});
    HttpClient &client = makeClient({.Retries = 4});

    EXPECT_EQ(client.Get(server.url("/burst")), "at last");

    EXPECT_EQ(server.requests().size(), 5u);
    EXPECT_EQ(client.RequestCount(), 5u);
    ASSERT_EQ(seen.size(), 4u);
    // The wait doubles with each try, starting from the fixture's 0.05 seconds.
    const double waits[] = {0.05, 0.1, 0.2, 0.4};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(seen[i].attempt, i + 1);
        EXPECT_DOUBLE_EQ(seen[i].wait, waits[i]);
    }
    EXPECT_EQ(seen[0].message, "HTTP/1.1 503 Service Unavailable");
}

TEST_F(HttpClientRetryTest, AfterTheLastTryTheLastFailureIsRaised)
{
    // Three answers for one try and two retries; the different reasons show that the last failure
    // is raised and not the first.
    server.setRoute("/down", {{"sequence", {answer(503, "first"), answer(500, "second"), answer(502, "third")}}});
    HttpClient &client = makeClient({.Retries = 2});

    try {
        client.Get(server.url("/down"));
        FAIL() << "no failure";
    } catch (const Error &e) {
        EXPECT_EQ(e.Kind(), ErrorKind::Network);
        EXPECT_STREQ(e.what(), "HTTP/1.1 502 third");
        EXPECT_EQ(e.Data().Status, 502);
    }
    EXPECT_EQ(server.requests().size(), 3u);
    // The third failure is raised and not announced, since no retry follows it.
    EXPECT_EQ(seen.size(), 2u);
}

TEST_F(HttpClientRetryTest, WithoutRetriesOneRequestOnly)
{
    // Default settings instead of makeClient's. The second answer would succeed, so a hidden retry
    // would show as a missing failure.
    HttpClient plain;
    server.setRoute("/busy", {{"sequence", {answer(503), ok("fine")}}});
    EXPECT_THROW_KIND(plain.Get(server.url("/busy")), ErrorKind::Network);
    EXPECT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(plain.RequestCount(), 1u);
}

TEST_F(HttpClientRetryTest, FailuresThatCannotPassAreNotRetried)
{
    // The limit of 10 bytes is for the last answer, which has 28. The bodies made by answer, such
    // as "status 404", are exactly 10 bytes long, so those answers fail by their status and not by
    // their size.
    HttpClient &client = makeClient({.MaxBodyBytes = 10, .Retries = 3});
    const std::vector<json> answers = {
        answer(404),
        answer(400),
        answer(403),
        answer(501),
        {{"status", 302}, {"location", "/other"}},
        {{"status", 304}},
        ok("a body longer than ten bytes"),
    };
    for (std::size_t i = 0; i < answers.size(); ++i) {
        const std::string target = "/once/" + std::to_string(i);
        // Each answer gets a route of its own with a good answer behind it: a retry would make Get
        // succeed. Clearing the requests makes the count below apply to this answer alone.
        server.setRoute(target, {{"sequence", {answers[i], ok("second")}}});
        server.clearRequests();
        EXPECT_THROW_KIND(client.Get(server.url(target)), ErrorKind::Network) << answers[i].dump();
        EXPECT_EQ(server.requests().size(), 1u) << answers[i].dump();
    }
    EXPECT_TRUE(seen.empty());
}

TEST_F(HttpClientRetryTest, ConnectionResetAndStallAreRetried)
{
    // The read timeout of 500 ms runs out well before the 3 seconds the stalled answer takes.
    HttpClient &client = makeClient({.ReadTimeoutMs = 500, .Retries = 1});
    server.setRoute("/reset", {{"sequence", {{{"reset", true}}, ok("after reset")}}});
    server.setRoute("/stall", {{"sequence", {{{"delay_seconds", 3}, {"body", "late"}}, ok("after stall")}}});

    EXPECT_EQ(client.Get(server.url("/reset")), "after reset");
    EXPECT_EQ(client.Get(server.url("/stall")), "after stall");

    ASSERT_EQ(seen.size(), 2u);
    // seen[1] belongs to the stall, as the reset was announced first. Two calls with one retry
    // each make the four requests.
    EXPECT_EQ(seen[1].message, "Read timed out.");
    EXPECT_EQ(server.requests().size(), 4u);
}

TEST_F(HttpClientRetryTest, RetryAfterDecidesTheWait)
{
    HttpClient &client = makeClient({.Retries = 1});
    server.setRoute("/seconds", {{"sequence", {answer(429, "", "0"), ok("a")}}});
    server.setRoute("/past-date", {{"sequence", {answer(503, "", "Wed, 21 Oct 2015 07:28:00 GMT"), ok("b")}}});
    server.setRoute("/garbage", {{"sequence", {answer(429, "", "in a while"), ok("c")}}});

    EXPECT_EQ(client.Get(server.url("/seconds")), "a");
    EXPECT_EQ(client.Get(server.url("/past-date")), "b");
    EXPECT_EQ(client.Get(server.url("/garbage")), "c");

    ASSERT_EQ(seen.size(), 3u);
    // Zero seconds and a date in the past both mean no wait at all, not the backoff of 0.05.
    EXPECT_EQ(seen[0].wait, 0.0);
    EXPECT_EQ(seen[1].wait, 0.0);
    EXPECT_DOUBLE_EQ(seen[2].wait, 0.05); // the normal backoff
}

TEST_F(HttpClientRetryTest, StopEndsAWaitAtOnce)
{
    // A huge Retry-After is capped, and a stop during the wait ends it.
    std::atomic_bool stop = false;
    HttpClient &client = makeClient({.Retries = 1}, &stop);
    // Takes the place of the listener set by makeClient, so seen is filled here. The stop is set
    // as the retry is announced; if the wait ignored it, the test would sit through the whole
    // capped time.
    client.SetRetryListener([&](const Error &, int, double wait) {
        seen.push_back({"", 1, wait});
        stop = true;
    });
    server.setRoute("/later", {{"sequence", {answer(503, "", "99999999999999999999"), ok("never")}}});

    EXPECT_THROW_KIND(client.Get(server.url("/later")), ErrorKind::Stopped);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].wait, MaxRetryWaitSeconds);
    EXPECT_EQ(server.requests().size(), 1u);
}

TEST(RetryWait, BackoffRetryAfterAndCap)
{
    using namespace std::chrono;
    const system_clock::time_point now = sys_days{2026y / 12 / 17} + hours{4} + minutes{30};
    // Without a usable header the wait is retryWait × 2^(attempt − 1), at most 600: try 3 gives 2
    // × 4 = 8, and try 10 would give 1024 and is capped. A usable header replaces the backoff,
    // whatever the try. Dates are measured from the fixed now, so 04:31:40 against 04:30:00 gives
    // 100.
    const struct {
        int attempt;
        double retryWait;
        const char *header;
        double wait;
    } cases[] = {
        {1, 2, "", 2},
        {2, 2, "", 4},
        {3, 2, "", 8},
        {10, 2, "", 600},   // backoff capped
        {1000, 2, "", 600}, // no overflow
        {1, 2, "30", 30},   // delta-seconds
        {3, 2, " 30 ", 30}, // also at a later try
        {1, 2, "0", 0},
        {1, 2, "601", 600},                              // capped
        {1, 2, "184467440737095516160000", 600},         // beyond any integer
        {1, 2, "Thu, 17 Dec 2026 04:31:40 GMT", 100},    // IMF-fixdate
        {1, 2, "Thursday, 17-Dec-26 04:32:00 GMT", 120}, // RFC 850
        {1, 2, "Thu Dec 17 04:30:05 2026", 5},           // asctime
        {1, 2, "Thu Dec  3 04:30:05 2026", 0},           // in the past
        {1, 2, "Thu, 17 Dec 2027 04:30:00 GMT", 600},    // a year ahead: capped
        {1, 2, "Tue, 17 Dec 2300 04:30:00 GMT", 600},    // beyond the clock's ticks
        {1, 2, "Wed, 01 Jan 3000 00:00:00 GMT", 600},
        {1, 2, "Fri, 31 Dec 9999 23:59:59 GMT", 600},
        {1, 2, "-5", 2}, // garbage: the backoff
        {2, 2, "1.5", 4},
        {1, 2, "soon", 2},
        {1, 2, "Thu, 32 Dec 2026 04:31:40 GMT", 2},
        {1, 2, "Thu, 17 Dec 2026 04:31:40 CET", 2},
    };
    for (const auto &c : cases)
        EXPECT_DOUBLE_EQ(RetryWaitSeconds(c.attempt, c.retryWait, c.header, now), c.wait)
            << c.attempt << " \"" << c.header << "\"";
    // An empty result, unlike 0, means that the header says nothing usable, so that the caller can
    // fall back to the backoff.
    EXPECT_EQ(ParseRetryAfter("in a while", now), std::nullopt);
    EXPECT_EQ(ParseRetryAfter("", now), std::nullopt);
}

// One client calls two servers in turn, so the test would fail if the delay were kept for each
// host separately.
TEST(HttpClientPace, DelayHoldsBetweenRequestStartsAcrossHosts)
{
    TestHttpServer first;
    TestHttpServer second;
    first.setRoute("/a", {{"body", "a"}});
    second.setRoute("/b", {{"body", "b"}});
    HttpClient client({.DelaySeconds = 0.3});

    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(client.Get(first.url("/a")), "a");
        EXPECT_EQ(client.Get(second.url("/b")), "b");
    }

    std::vector<double> times;
    // Each server lists only its own requests. The times are merged and sorted to compare
    // neighbours, which needs both servers to use the same clock.
    for (const auto *server : {&first, &second})
        for (const auto &request : server->requests())
            times.push_back(request.time);
    ASSERT_EQ(times.size(), 6u);
    std::sort(times.begin(), times.end());
    // Arrival at the server is a little later than the start of a request made
    // over a new connection, hence the margin.
    for (std::size_t i = 1; i < times.size(); ++i)
        EXPECT_GE(times[i] - times[i - 1], 0.25) << "between requests " << i << " and " << i + 1;
}

TEST(HttpClientPace, StopEndsThePauseAtOnce)
{
    TestHttpServer server;
    server.setRoute("/a", {{"body", "a"}});
    std::atomic_bool stop = false;
    // The first request goes out without a pause; the second would have to wait for most of a
    // minute.
    HttpClient client({.DelaySeconds = 60}, &stop);

    EXPECT_EQ(client.Get(server.url("/a")), "a");
    // Get blocks this thread during the pause, so the stop has to come from another one, about 200
    // ms later.
    std::thread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        stop = true;
    });
    EXPECT_THROW_KIND(client.Get(server.url("/a")), ErrorKind::Stopped);
    // A thread that is still joinable when destroyed ends the program, and this one also holds a
    // reference to stop.
    stopper.join();
    // Only the first request arrived: the second was given up during its pause, before it was
    // sent.
    EXPECT_EQ(server.requests().size(), 1u);
}

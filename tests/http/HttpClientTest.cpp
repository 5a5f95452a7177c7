/*
 * Runs HttpClient against TestHttpServer objects that the tests create themselves. A test first
 * gives the server its routes, as JSON describing status, headers, body and delays, then calls Get
 * and compares both the outcome and the requests the server recorded. The recorded requests show
 * what really went over the wire, including when nothing should have been sent. Failures are
 * turned into plain values by messageOf, which keeps the text, and failureOf, which keeps the
 * whole Error with its kind, detail and status. Several tests end with a second GET on the same
 * client, to prove that a failure leaves it usable.
 */
#include "http/HttpClient.h"

#include "support/ErrorKind.h"
#include "support/TempDir.h"
#include "support/TestHttpServer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using namespace kestrel;
using kestrel::test::TestHttpServer;
using nlohmann::json;

namespace {

using Headers = std::vector<std::pair<std::string, std::string>>;

// [[name, value], ...] as the server expects it (a braced list would become an object).
json headerList(std::initializer_list<std::pair<const char*, const char*>> headers)
{
    json list = json::array();
    for (const auto& [name, value] : headers)
        list.push_back(json::array({name, value}));
    return list;
}

// Gives two lower-case digits for a byte and no separators, so bodies with zero or non-ASCII bytes
// can be compared and printed as text.
std::string hex(std::string_view bytes)
{
    static const char* digits = "0123456789abcdef";
    std::string out;
    // The loop variable must be unsigned: where plain char is signed, a byte such as 0xa4 would be
    // negative and index in front of the table. As unsigned, 0xa4 gives digits[10] and digits[4],
    // "a4".
    for (unsigned char b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

// Fetches the URL for its failure text alone; a body that arrives is dropped and the marker "(no
// error)" returned instead. Tests compare against that marker, so changing its text means changing
// them too.
std::string messageOf(HttpClient& client, const std::string& url)
{
    try {
        client.Get(url);
    } catch (const Error& e) {
        // An error of another kind, such as Stopped, is passed on and fails the test, rather than
        // being taken for a network message.
        if (e.Kind() != ErrorKind::Network)
            throw;
        return e.what();
    }
    return "(no error)";
}

// GoogleTest builds a new fixture object for each TEST_F, so routes, recorded requests and open
// connections do not carry over from one test to the next.
class HttpClientTest : public ::testing::Test {
protected:
    // A client of the test's own settings in place of the default one.
    HttpClient& clientWith(HttpSettings settings, const std::atomic_bool* stop = nullptr)
    {
        // A second call in the same test destroys the client made by the first, and the reference
        // returned earlier then dangles. A test that needs two special clients at once creates the
        // other one itself.
        m_custom = std::make_unique<HttpClient>(std::move(settings), stop);
        return *m_custom;
    }

    // Declared before the clients so that it is destroyed after them: members go in reverse order,
    // and the clients are gone before their server is.
    TestHttpServer server;
    HttpClient client;

private:
    std::unique_ptr<HttpClient> m_custom;
};

} // namespace

// Pins the request down to its order and bytes, so an added, renamed or reordered header fails
// here.
TEST_F(HttpClientTest, SendsExactlyTheFixedRequest)
{
    server.setRoute("/category/2505/1840/stores/?b=21&view=list", {{"body", "page"}});

    EXPECT_EQ(client.Get(server.url("/category/2505/1840/stores/?b=21&view=list")), "page");

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].requestLine, "GET /category/2505/1840/stores/?b=21&view=list HTTP/1.1");
    // Compared as a vector, so the order, the spelling and the number of the headers all count.
    const Headers expected = {
        {"Host", server.hostPort()},
        {"Accept", "text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8"},
        {"Accept-Encoding", "identity"},
        {"User-Agent", "Mozilla/3.0 (compatible; Indy Library)"},
    };
    EXPECT_EQ(requests[0].headers, expected);
    // The raw text covers what the parsed headers cannot show: the single space after each colon,
    // the CRLF line ends and the empty line that closes the head.
    EXPECT_EQ(requests[0].raw, "GET /category/2505/1840/stores/?b=21&view=list HTTP/1.1\r\n"
                               "Host: " +
                                   server.hostPort() +
                                   "\r\n"
                                   "Accept: text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8\r\n"
                                   "Accept-Encoding: identity\r\n"
                                   "User-Agent: Mozilla/3.0 (compatible; Indy Library)\r\n"
                                   "\r\n");
}

// An explicit :80 is dropped because it is the default port of http, while 8080 stays. A URL
// without scheme and host has nothing to put in the header and raises a Network error.
TEST(HttpClientHostHeader, PortOnlyWhenNotEighty)
{
    const struct {
        const char* url;
        const char* host;
    } cases[] = {
        {"http://shopping.yahoo.co.jp/category/1/2/stores/", "shopping.yahoo.co.jp"},
        {"http://shopping.yahoo.co.jp:80/category/1/2/stores/", "shopping.yahoo.co.jp"},
        {"http://127.0.0.1:8080/x", "127.0.0.1:8080"},
        {"http://store.shopping.yahoo.co.jp/abc/info.html?x=1", "store.shopping.yahoo.co.jp"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HttpClient::HostHeader(c.url), c.host) << c.url;
    EXPECT_THROW_KIND(HttpClient::HostHeader("/category/1/2/stores/"), ErrorKind::Network);
}

TEST(HttpClientSettings, TimeOutsDefaultToTenSeconds)
{
    HttpClient client;
    EXPECT_EQ(client.Settings().ConnectTimeoutMs, 10000);
    EXPECT_EQ(client.Settings().ReadTimeoutMs, 10000);
    // This is the class constant, 67,108,864 bytes; the setting of the same name in HttpSettings
    // is what other tests lower to 1000.
    EXPECT_EQ(HttpClient::MaxBodyBytes, 64u * 1024u * 1024u);
}

// The message is the status line unchanged. With an empty reason the space after the code stays,
// hence "HTTP/1.1 410 " with a blank at its end. 304 counts as a failure too, since it brings no
// page.
TEST_F(HttpClientTest, NonSuccessStatusRaisesTheStatusLineAsSent)
{
    const struct {
        int status;
        const char* reason;
        const char* message;
    } cases[] = {
        {404, "Not Found", "HTTP/1.1 404 Not Found"},
        {500, "Internal Server Error", "HTTP/1.1 500 Internal Server Error"},
        {401, "Unauthorized", "HTTP/1.1 401 Unauthorized"},
        {503, "Service Temporarily Unavailable", "HTTP/1.1 503 Service Temporarily Unavailable"},
        {304, "Not Modified", "HTTP/1.1 304 Not Modified"},
        {410, "", "HTTP/1.1 410 "},
    };
    for (const auto& c : cases) {
        const std::string target = "/status/" + std::to_string(c.status);
        server.setRoute(target, {{"status", c.status}, {"reason", c.reason}, {"body", "<html>error</html>"}});
        EXPECT_EQ(messageOf(client, server.url(target)), c.message);
    }
    // No route was set for this path: the 404 is the server's own answer.
    EXPECT_EQ(messageOf(client, server.url("/nowhere/")), "HTTP/1.1 404 Not Found");
}

// Success is not limited to 200. A 204 has no body and gives an empty string, not an error.
TEST_F(HttpClientTest, SuccessStatusesReturnTheBody)
{
    server.setRoute("/created", {{"status", 201}, {"body", "made"}});
    server.setRoute("/empty", {{"status", 204}});
    EXPECT_EQ(client.Get(server.url("/created")), "made");
    EXPECT_EQ(client.Get(server.url("/empty")), "");
}

TEST_F(HttpClientTest, RedirectIsNotFollowed)
{
    server.setRoute("/moved/",
                    {{"status", 302}, {"reason", "Found"}, {"location", server.url("/new/")}, {"body", "moved"}});
    // The target exists and would answer, so a client that followed the redirect would return
    // "new" and leave a second recorded request.
    server.setRoute("/new/", {{"body", "new"}});

    EXPECT_EQ(messageOf(client, server.url("/moved/")), "HTTP/1.1 302 Found");

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].target(), "/moved/");
}

// The body of the route is itself a complete second response. With no headers and no content
// length on the 100, the client reads on and finds the 410 status line as the real answer.
TEST_F(HttpClientTest, InterimResponseDoesNotHideTheFinalStatusLine)
{
    // A 100 Continue in front of the real answer: the message is the final status line.
    server.setRoute("/gone", {{"status", 100},
                              {"reason", "Continue"},
                              {"headers", json::array()},
                              {"content_length", nullptr},
                              {"body", "HTTP/1.1 410 Gone\r\nContent-Length: 0\r\n\r\n"}});
    EXPECT_EQ(messageOf(client, server.url("/gone")), "HTTP/1.1 410 Gone");
}

TEST_F(HttpClientTest, KeptAliveConnectionIsReused)
{
    server.setRoute("/one", {{"body", "1"}});
    server.setRoute("/two", {{"body", "2"}});

    EXPECT_EQ(client.Get(server.url("/one")), "1");
    EXPECT_EQ(client.Get(server.url("/two")), "2");

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    // Equal connection values mean that both requests came in over one connection.
    EXPECT_EQ(requests[0].connection, requests[1].connection);
    // HTTP/1.1 keeps connections open by default, so reuse has to work without a Connection header
    // in the request.
    for (const auto& request : requests)
        for (const auto& header : request.headers)
            EXPECT_NE(header.first, "Connection");
}

TEST_F(HttpClientTest, StallLongerThanTheReadTimeOutFailsThatPageOnly)
{
    // Hides the fixture's client of the same name, which still has the default read time-out of
    // ten seconds and would wait out the four-second pauses.
    HttpClient& client = clientWith({.ReadTimeoutMs = 1000});
    // Two kinds of silence: /slow stops after 100 of its 4000 bytes, /silent before its first
    // byte. Both last 4 s against a limit of 1 s.
    server.setRoute("/slow", {{"body", std::string(4000, 'x')}, {"stall_after_bytes", 100}, {"stall_seconds", 4}});
    server.setRoute("/silent", {{"body", "late"}, {"delay_seconds", 4}});
    server.setRoute("/next", {{"body", "next"}});

    EXPECT_EQ(messageOf(client, server.url("/slow")), "Read timed out.");
    // The timed-out connection may still have the rest of the old body to come, so this GET must
    // not read its answer from there.
    EXPECT_EQ(client.Get(server.url("/next")), "next");
    EXPECT_EQ(messageOf(client, server.url("/silent")), "Read timed out.");
    EXPECT_EQ(client.Get(server.url("/next")), "next");
}

TEST_F(HttpClientTest, SlowButSteadyAnswerIsNotATimeOut)
{
    // The pause of 1 s in mid-body stays under the limit of 2 s, so the two halves "abc" and "def"
    // must arrive joined.
    HttpClient& client = clientWith({.ReadTimeoutMs = 2000});
    server.setRoute("/steady", {{"body", "abcdef"}, {"stall_after_bytes", 3}, {"stall_seconds", 1}});
    EXPECT_EQ(client.Get(server.url("/steady")), "abcdef");
}

TEST_F(HttpClientTest, ConnectionClosedMidBodyFailsAndTheNextRequestWorks)
{
    // The connection ends after 1000 of 5000 bytes. The part received must not be returned as if
    // it were the page.
    server.setRoute("/cut", {{"body", std::string(5000, 'y')}, {"close_after_bytes", 1000}});
    server.setRoute("/next", {{"body", "next"}});

    const std::string message = messageOf(client, server.url("/cut"));
    // Only the presence of a message is checked, as its wording is not part of what this test
    // fixes.
    EXPECT_NE(message, "(no error)");
    EXPECT_FALSE(message.empty());
    EXPECT_EQ(client.Get(server.url("/next")), "next");
}

TEST_F(HttpClientTest, BodyWithoutLengthEndsWithTheConnection)
{
    // A null content length leaves the header out, so the close of the connection is the only sign
    // that the body is complete. The next GET therefore needs a new connection.
    server.setRoute("/until-close", {{"body", "whole body"}, {"content_length", nullptr}});
    server.setRoute("/next", {{"body", "next"}});
    EXPECT_EQ(client.Get(server.url("/until-close")), "whole body");
    EXPECT_EQ(client.Get(server.url("/next")), "next");
}

TEST_F(HttpClientTest, ChunkedCodingIsUndone)
{
    // The 300 rows make 4990 bytes (10 of 15, 90 of 16 and 200 of 17). In chunks of 37 that is 134
    // full chunks and a last one of 32, so the cuts fall inside rows and a leftover size line or a
    // lost byte would show.
    std::string body;
    for (int i = 0; i < 300; ++i)
        body += "<li>row " + std::to_string(i) + "</li>\n";
    server.setRoute("/chunked", {{"body", body}, {"chunked", true}, {"chunk_size", 37}});
    EXPECT_EQ(client.Get(server.url("/chunked")), body);
}

TEST_F(HttpClientTest, BodyBytesAreKeptAsSent)
{
    // gzip bytes stay compressed; EUC-JP and stray bytes pass untouched whatever
    // the response claims about the character set.
    const std::string gzipHex = "1f8b0800000000000003cb48cdc9c9070086a6103605000000";
    server.setRoute("/gzip", {{"body_hex", gzipHex},
                              {"headers", headerList({{"Content-Type", "text/html"}, {"Content-Encoding", "gzip"}})}});
    // The blanks in body_hex only group the digits: six bytes are sent. The zero byte among them
    // shows that the body is not cut off like a C string.
    server.setRoute("/euc", {{"body_hex", "a4a2 00 ff 8e 41"},
                             {"headers", headerList({{"Content-Type", "text/html; charset=UTF-8"}})}});
    EXPECT_EQ(hex(client.Get(server.url("/gzip"))), gzipHex);
    EXPECT_EQ(hex(client.Get(server.url("/euc"))), "a4a200ff8e41");
}

TEST_F(HttpClientTest, CookiesAreNeitherKeptNorSent)
{
    // The cookie's path covers the whole server, so a client that kept cookies would send it along
    // with /next.
    server.setRoute("/set", {{"headers", headerList({{"Set-Cookie", "B=abc; path=/"}, {"Content-Type", "text/html"}})},
                             {"body", "ok"}});
    server.setRoute("/next", {{"body", "next"}});
    client.Get(server.url("/set"));
    client.Get(server.url("/next"));
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    for (const auto& header : requests[1].headers)
        EXPECT_NE(header.first, "Cookie");
}

TEST_F(HttpClientTest, OtherSchemesAreRefusedWithoutTouchingFiles)
{
    kestrel::test::TempDir dir;
    // The text is easy to recognise, so the loop can tell whether any of it leaked into an error
    // message.
    const auto file = dir.write("page.html", "content of the local file");
    const auto before = std::filesystem::last_write_time(file);

    // Apart from the file URL, these point to the test server's own port, where an attempt could
    // reach something that listens.
    for (const std::string& url : {"file://" + file.string(), "https://" + server.hostPort() + "/",
                                   "ftp://" + server.hostPort() + "/", "gopher://" + server.hostPort() + "/"}) {
        const std::string message = messageOf(client, url);
        EXPECT_NE(message, "(no error)") << url;
        EXPECT_EQ(message.find("content of"), std::string::npos) << url;
    }
    EXPECT_EQ(std::filesystem::last_write_time(file), before);
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(HttpClientTest, ProxyNamedInTheEnvironmentIsIgnored)
{
    // A proxy that would answer differently: nothing may reach it.
    TestHttpServer proxy;
    // A client sends a proxy the whole URL in its request line, so the route is named by the full
    // URL and not just by the path.
    proxy.setRoute(server.url("/page"), {{"body", "from proxy"}});
    setenv("http_proxy", proxy.url("/").c_str(), 1);
    setenv("HTTP_PROXY", proxy.url("/").c_str(), 1);
    setenv("ALL_PROXY", proxy.url("/").c_str(), 1);
    server.setRoute("/page", {{"body", "direct"}});

    // Created after the variables are set, so that they are already in place whether they are read
    // on construction or on the first GET.
    HttpClient fresh;
    EXPECT_EQ(fresh.Get(server.url("/page")), "direct");
    EXPECT_TRUE(proxy.requests().empty());
    // The environment belongs to the whole process and would reach later tests. The checks above
    // are EXPECTs, so a mismatch does not skip this.
    unsetenv("http_proxy");
    unsetenv("HTTP_PROXY");
    unsetenv("ALL_PROXY");
}

TEST_F(HttpClientTest, BodyOverTheLimitFailsCleanly)
{
    // The limit is inclusive: 1000 bytes pass, 1001 fail. The chunked body announces no total, so
    // its size shows only as it arrives, passing 1000 within the second chunk (512 + 512 = 1024).
    HttpClient& client = clientWith({.MaxBodyBytes = 1000});
    server.setRoute("/big", {{"body", std::string(1001, 'b')}});
    server.setRoute("/big-chunked", {{"body", std::string(5000, 'c')}, {"chunked", true}, {"chunk_size", 512}});
    server.setRoute("/fits", {{"body", std::string(1000, 'f')}});

    EXPECT_EQ(messageOf(client, server.url("/big")), "The page is larger than 1000 bytes.");
    EXPECT_EQ(messageOf(client, server.url("/big-chunked")), "The page is larger than 1000 bytes.");
    EXPECT_EQ(client.Get(server.url("/fits")), std::string(1000, 'f'));
}

TEST(HttpClientConnection, RefusedConnectionRaisesAConnectionError)
{
    // A port that was free a moment ago: nothing listens there any more.
    int port = 0;
    {
        // The inner block destroys the server before the client connects; only its port number
        // outlives it.
        TestHttpServer gone;
        port = gone.port();
    }
    HttpClient client({.ConnectTimeoutMs = 2000});
    const std::string message = messageOf(client, "http://127.0.0.1:" + std::to_string(port) + "/");
    EXPECT_NE(message, "(no error)");
    EXPECT_FALSE(message.empty());
}

namespace {

// The failure of a GET, or nothing when it succeeded.
std::optional<Error> failureOf(HttpClient& client, const std::string& url)
{
    try {
        client.Get(url);
    } catch (const Error& e) {
        // Other kinds of error go through to the test, so an empty result means success and
        // nothing else.
        if (e.Kind() != ErrorKind::Network)
            throw;
        return e;
    }
    return std::nullopt;
}

} // namespace

// The window tells it in its own words by its detail.
TEST_F(HttpClientTest, BodyOverTheLimitCarriesItsDetail)
{
    HttpClient& client = clientWith({.MaxBodyBytes = 1000});
    server.setRoute("/big", {{"body", std::string(1001, 'b')}});
    server.setRoute("/big-chunked", {{"body", std::string(5000, 'c')}, {"chunked", true}, {"chunk_size", 512}});
    // One body has its length announced and one does not; both ways of noticing the excess must
    // give the same kind and detail.
    for (const char* path : {"/big", "/big-chunked"}) {
        const std::optional<Error> failure = failureOf(client, server.url(path));
        // An ASSERT, because the lines below dereference the optional.
        ASSERT_TRUE(failure) << path;
        EXPECT_EQ(failure->Data().HttpKind, HttpFailureKind::Size) << path;
        EXPECT_EQ(failure->Data().HttpDetail, HttpFailureDetail::BodyTooLarge) << path;
    }
}

// Fixes the behaviour of a client made without settings: two minutes in all for a request, no
// delay, no retries, plain http and no redirects followed.
TEST(HttpClientSettings, NewSettingsDefaultToTodaysBehaviour)
{
    HttpClient client;
    const HttpSettings& settings = client.Settings();
    EXPECT_EQ(settings.TotalTimeoutMs, 120000);
    EXPECT_EQ(HttpClient::DefaultTotalTimeout, 120000);
    EXPECT_EQ(settings.DelaySeconds, 0.0);
    EXPECT_EQ(client.Delay(), 0.0);
    EXPECT_EQ(settings.Retries, 0);
    EXPECT_EQ(settings.RetryWaitSeconds, 2.0);
    EXPECT_EQ(settings.Scheme, "http");
    EXPECT_FALSE(settings.FollowRedirects);
    EXPECT_EQ(settings.CaFile, "");
    EXPECT_EQ(client.RequestCount(), 0u);
}

// Retry-After is taken over only when it is a number: "7" gives 7.0, "soon" gives nothing. Status
// stays 0 for failures that are not about the status, even for /big, which fails on its 101st
// byte.
TEST_F(HttpClientTest, FailuresCarryTheirKindAndStatus)
{
    server.setRoute("/missing", {{"status", 404}});
    server.setRoute("/busy", {{"status", 503}, {"headers", headerList({{"Retry-After", "7"}})}});
    server.setRoute("/limited", {{"status", 429}, {"headers", headerList({{"Retry-After", "soon"}})}});
    server.setRoute("/moved", {{"status", 301}, {"location", "/elsewhere"}});
    server.setRoute("/silent", {{"delay_seconds", 3}});
    server.setRoute("/reset", {{"reset", true}});
    server.setRoute("/big", {{"body", std::string(101, 'b')}});

    const struct {
        std::string url;
        HttpFailureKind kind;
        int status;
        std::optional<double> retryAfter;
    } cases[] = {
        {server.url("/missing"), HttpFailureKind::Status, 404, std::nullopt},
        {server.url("/busy"), HttpFailureKind::Status, 503, 7.0},
        {server.url("/limited"), HttpFailureKind::Status, 429, std::nullopt},
        {server.url("/moved"), HttpFailureKind::Status, 301, std::nullopt},
        {server.url("/silent"), HttpFailureKind::TimeOut, 0, std::nullopt},
        {server.url("/reset"), HttpFailureKind::Connection, 0, std::nullopt},
        {server.url("/big"), HttpFailureKind::Size, 0, std::nullopt},
        {"ftp://" + server.hostPort() + "/", HttpFailureKind::Other, 0, std::nullopt},
    };
    for (const auto& c : cases) {
        // A reset on a reused connection would be retried by libcurl itself.
        HttpClient fresh({.ReadTimeoutMs = 500, .MaxBodyBytes = 100});
        const auto failure = failureOf(fresh, c.url);
        ASSERT_TRUE(failure.has_value()) << c.url;
        EXPECT_EQ(failure->Data().HttpKind, c.kind) << c.url << ": " << failure->what();
        EXPECT_EQ(failure->Data().Status, c.status) << c.url;
        EXPECT_EQ(failure->Data().RetryAfterSeconds, c.retryAfter) << c.url;
    }
    // Called on the spot, so that the closed server and its port stay local to this one case.
    const auto refused = [] {
        int port = 0;
        {
            TestHttpServer gone;
            port = gone.port();
        }
        HttpClient fresh;
        return failureOf(fresh, "http://127.0.0.1:" + std::to_string(port) + "/");
    }();
    ASSERT_TRUE(refused.has_value());
    EXPECT_EQ(refused->Data().HttpKind, HttpFailureKind::Connection);
}

TEST_F(HttpClientTest, ReadTimeOutCountsEveryByteOfTheHead)
{
    // Each head line takes longer than the read time-out to complete, but bytes
    // keep coming; a head that stops for longer does time out.
    const std::string slowLine(30, 's');
    // The line "X-Slow: " with its 30 letters and CRLF has 40 bytes. At 4 bytes every 0.2 s it
    // takes 2 s, twice the limit, yet the gaps stay at 0.2 s. The second route waits 1.6 s between
    // pieces and must fail.
    server.setRoute("/steady-head", {{"headers", headerList({{"X-Slow", slowLine.c_str()}})},
                                     {"body", "ok"},
                                     {"head_drip_seconds", 0.2},
                                     {"drip_bytes", 4}});
    server.setRoute(
        "/stalled-head",
        {{"headers", headerList({{"X-Slow", "s"}})}, {"body", "ok"}, {"head_drip_seconds", 1.6}, {"drip_bytes", 12}});
    server.setRoute("/next", {{"body", "next"}});
    HttpClient& client = clientWith({.ReadTimeoutMs = 1000});

    EXPECT_EQ(client.Get(server.url("/steady-head")), "ok");
    EXPECT_EQ(messageOf(client, server.url("/stalled-head")), "Read timed out.");
    EXPECT_EQ(client.Get(server.url("/next")), "next");
}

// The kind is Size, as for a body that is too large; the detail is what tells the two apart. The
// body here is a single byte, so the body limit plays no part.
TEST_F(HttpClientTest, HugeHeaderLineSaysTheHeaderIsTooLarge)
{
    const std::string huge(4 * 1024 * 1024, 'h');
    server.setRoute("/huge", {{"headers", headerList({{"X-Huge", huge.c_str()}})}, {"body", "x"}});
    server.setRoute("/next", {{"body", "next"}});

    const auto failure = failureOf(client, server.url("/huge"));
    ASSERT_TRUE(failure.has_value());
    EXPECT_STREQ(failure->what(), "The response header is too large.");
    EXPECT_EQ(failure->Data().HttpKind, HttpFailureKind::Size);
    EXPECT_EQ(failure->Data().HttpDetail, HttpFailureDetail::HeaderTooLarge);
    EXPECT_EQ(client.Get(server.url("/next")), "next");
}

TEST_F(HttpClientTest, TotalLimitEndsADrippingAnswer)
{
    // One byte every 0.1 s: never silent, but 20 s in all.
    HttpClient& client = clientWith({.TotalTimeoutMs = 1000});
    // The read time-out cannot end this request, since a byte comes long before its ten seconds
    // are up. Only the total limit can.
    server.setRoute("/drip", {{"body", std::string(200, 'd')}, {"body_drip_seconds", 0.1}});
    server.setRoute("/next", {{"body", "next"}});

    const auto failure = failureOf(client, server.url("/drip"));
    ASSERT_TRUE(failure.has_value());
    EXPECT_STREQ(failure->what(), "The request took longer than 1 second.");
    EXPECT_EQ(failure->Data().HttpKind, HttpFailureKind::TimeOut);
    EXPECT_EQ(client.Get(server.url("/next")), "next");

    // The message gives the limit in seconds: 1000 ms reads "1 second" in the singular, 1500 ms
    // "1.5 seconds".
    HttpClient longer({.TotalTimeoutMs = 1500});
    EXPECT_EQ(messageOf(longer, server.url("/drip")), "The request took longer than 1.5 seconds.");
}

TEST_F(HttpClientTest, StopAbandonsAStalledRequest)
{
    // Without the stop this request would end only after 60 s, with success.
    std::atomic_bool stop = false;
    // Zero turns both time-outs off, which leaves the flag as the only thing that can end the wait
    // early.
    HttpClient& client = clientWith({.ReadTimeoutMs = 0, .TotalTimeoutMs = 0}, &stop);
    server.setRoute("/stall", {{"body", "late"}, {"delay_seconds", 60}});
    server.setRoute("/next", {{"body", "next"}});

    std::thread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        stop = true;
    });
    // The outcome is kept and checked after the join: leaving the test with the thread still
    // joinable would end the whole program.
    bool stopped = false;
    try {
        client.Get(server.url("/stall"));
    } catch (const Error& e) {
        stopped = e.Kind() == ErrorKind::Stopped;
    }
    stopper.join();
    EXPECT_TRUE(stopped);

    // A stop already set sends nothing; once cleared, the client works on.
    server.clearRequests();
    EXPECT_THROW_KIND(client.Get(server.url("/next")), ErrorKind::Stopped);
    EXPECT_TRUE(server.requests().empty());
    stop = false;
    EXPECT_EQ(client.Get(server.url("/next")), "next");
}

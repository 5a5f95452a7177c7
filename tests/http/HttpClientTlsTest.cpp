/*
 * Checks HTTPS and redirects of HttpClient on local servers, and the function RedirectTarget
 * directly. Servers given a certificate from testCa speak TLS, and a client accepts them when its
 * CaFile names that authority. The Scheme setting decides which URLs Get takes, and
 * FollowRedirects whether a Location is followed, within the same host and not from https back to
 * http. The tests read the servers' recorded requests to prove that a refused URL, certificate or
 * redirect was turned down before anything was sent.
 */
#include "http/HttpClient.h"
#include "http/HttpRedirect.h"

#include "support/TestCertificates.h"
#include "support/TestHttpServer.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

using namespace kestrel;
using kestrel::test::TestCertificateAuthority;
using kestrel::test::TestHttpServer;

namespace {

// Turns a Network error into a value that can still be examined after the handler has ended.
// Success gives nothing, and other kinds of error pass through and fail the test.
std::optional<Error> failureOf(HttpClient &client, const std::string &url)
{
    try {
        client.Get(url);
    } catch (const Error &e) {
        if (e.Kind() != ErrorKind::Network)
            throw;
        return e;
    }
    return std::nullopt;
}

// One certificate authority for the whole program: making keys takes a while.
const TestCertificateAuthority &testCa()
{
    // Built on the first call and kept until the program ends, so the reference stays valid in
    // every test and tests without TLS do not pay for the keys.
    static const TestCertificateAuthority ca;
    return ca;
}

} // namespace

TEST(HttpClientTls, HttpsWithTheCertificateVerified)
{
    TestHttpServer server({}, testCa().issue("good", "IP:127.0.0.1,DNS:localhost"));
    server.setRoute("/page", {{"body", "secret"}});
    HttpClient client({.Scheme = "https", .CaFile = testCa().certificateFile().string()});

    EXPECT_EQ(client.Get(server.url("/page")), "secret");
    EXPECT_EQ(client.Get(server.url("/page")), "secret");

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    // The request inside the TLS connection must be the same, byte for byte, as over plain http.
    EXPECT_EQ(requests[0].raw, "GET /page HTTP/1.1\r\n"
                               "Host: " +
                                   server.hostPort() +
                                   "\r\n"
                                   "Accept: text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8\r\n"
                                   "Accept-Encoding: identity\r\n"
                                   "User-Agent: Mozilla/3.0 (compatible; Indy Library)\r\n"
                                   "\r\n");
    // The second GET reuses the connection and so needs no new handshake.
    EXPECT_EQ(requests[0].connection, requests[1].connection);
}

// Each case spoils one thing: the name in the certificate, its validity (the -1) or the client's
// trust in its issuer. The rest is in order, so the reason given can only be that one.
TEST(HttpClientTls, CertificateFailuresGiveLibcurlsReason)
{
    const auto &ca = testCa();
    const struct {
        const char *name;
        kestrel::test::TlsFiles files;
        bool trustCa;
        const char *reason;
    } cases[] = {
        {"wrong host name", ca.issue("other-host", "DNS:other.example"), true, "host name"},
        {"expired", ca.issue("expired", "IP:127.0.0.1", -1), true, "expired"},
        {"unknown authority", ca.issue("unknown", "IP:127.0.0.1"), false, "issuer"},
    };
    for (const auto &c : cases) {
        TestHttpServer server({}, c.files);
        server.setRoute("/page", {{"body", "secret"}});
        HttpClient client({.Scheme = "https", .CaFile = c.trustCa ? ca.certificateFile().string() : ""});
        const auto failure = failureOf(client, server.url("/page"));
        ASSERT_TRUE(failure.has_value()) << c.name;
        EXPECT_EQ(failure->Data().HttpKind, HttpFailureKind::Tls) << c.name << ": " << failure->what();
        // Only a fragment is looked for, as the full sentence comes from the libraries and may be
        // worded differently.
        EXPECT_NE(std::string(failure->what()).find(c.reason), std::string::npos) << c.name << ": " << failure->what();
        // The handshake fails first, so the server must not have seen a request.
        EXPECT_TRUE(server.requests().empty()) << c.name;
    }
}

TEST(HttpClientTls, EachSchemeSettingTakesItsOwnUrlsOnly)
{
    TestHttpServer server;
    HttpClient secure({.Scheme = "https"});
    // The temporary optional lives until the end of the whole expression, so the pointer from
    // what() is still valid while it is compared.
    EXPECT_STREQ(failureOf(secure, server.url("/"))->what(),
                 "Unsupported protocol \"http\": only https:// pages are fetched.");
    HttpClient plain({.Scheme = "http"});
    EXPECT_STREQ(failureOf(plain, "https://" + server.hostPort() + "/")->what(),
                 "Unsupported protocol \"https\": only http:// pages are fetched.");
    // The setting is matched exactly, so capitals or a trailing blank are refused as well. It is a
    // caller's mistake and raises invalid_argument from the constructor, not an Error from a later
    // Get.
    for (const char *scheme : {"ftp", "", "HTTP", "https "})
        EXPECT_THROW(HttpClient({.Scheme = scheme}), std::invalid_argument) << '"' << scheme << '"';
    EXPECT_TRUE(server.requests().empty());
    // The default port depends on the scheme: for https 443 is dropped, while 80 has to stay.
    EXPECT_EQ(HttpClient::HostHeader("https://example.com:443/x"), "example.com");
    EXPECT_EQ(HttpClient::HostHeader("https://example.com:80/x"), "example.com:80");
}

TEST(HttpClientRedirects, FollowedWithinTheHostOnly)
{
    TestHttpServer server;
    // The same server under another name. It would answer, so the refusal rests on the host name
    // differing and not on where the name leads.
    const std::string other = "http://localhost:" + std::to_string(server.port());
    server.setRoute("/relative", {{"status", 302}, {"location", "/target?x=1"}});
    server.setRoute("/absolute", {{"status", 301}, {"location", server.url("/target?x=2")}});
    // Without a leading slash the target is resolved against the page it came from: "target?x=3"
    // on /see-other becomes /target?x=3.
    server.setRoute("/see-other", {{"status", 303}, {"location", "target?x=3"}});
    server.setRoute("/target", {{"body", "arrived"}});
    server.setRoute("/away", {{"status", 307}, {"location", other + "/target"}});
    server.setRoute("/no-location", {{"status", 302}, {"reason", "Found"}});
    server.setRoute("/credentials",
                    {{"status", 302}, {"location", "http://user:secret@" + server.hostPort() + "/target?x=4"}});
    HttpClient client({.FollowRedirects = true});

    EXPECT_EQ(client.Get(server.url("/relative")), "arrived");
    EXPECT_EQ(client.Get(server.url("/absolute")), "arrived");
    EXPECT_EQ(client.Get(server.url("/see-other")), "arrived");
    EXPECT_EQ(client.Get(server.url("/credentials")), "arrived");
    std::vector<std::string> targets;
    for (const auto &request : server.requests()) {
        targets.push_back(request.target());
        // Four headers are the fixed set, so the user and password in the Location of /credentials
        // were not passed on.
        EXPECT_EQ(request.headers.size(), 4u) << request.raw; // no Authorization
    }
    EXPECT_EQ(targets, (std::vector<std::string>{"/relative", "/target?x=1", "/absolute", "/target?x=2", "/see-other",
                                                 "/target?x=3", "/credentials", "/target?x=4"}));

    server.clearRequests();
    const auto away = failureOf(client, server.url("/away"));
    ASSERT_TRUE(away.has_value());
    EXPECT_EQ(away->Data().HttpKind, HttpFailureKind::Redirect);
    EXPECT_EQ(away->Data().HttpDetail, HttpFailureDetail::RedirectToOtherHost);
    EXPECT_STREQ(away->what(),
                 ("The redirect from " + server.url("/away") + " to " + other +
                  "/target is not followed: only the same host, or https:// of the same host, is followed.")
                     .c_str());
    // A redirect status without a Location has nowhere to go and is reported like any other failed
    // status.
    EXPECT_STREQ(failureOf(client, server.url("/no-location"))->what(), "HTTP/1.1 302 Found");
    // One request for /away and one for /no-location: the refused target was not asked.
    EXPECT_EQ(server.requests().size(), 2u);
}

TEST(HttpClientRedirects, NoFailureShowsTheSecret)
{
    // The secret as the service's id would be, in the places an answer can echo it:
    // a reason phrase, a Location to another host or an invalid one, in the path,
    // percent-encoded or as an "appid" parameter of any case.
    const std::string secret = "Kx9-secret/id";
    TestHttpServer server;
    server.setRoute("/echo", {{"status", 500}, {"reason", "Error at /echo?AppId=" + secret + "&x=1"}});
    // The secret contains a slash, which stands as %2F here, so masking the literal text alone
    // would miss it.
    server.setRoute("/echo-path", {{"status", 503}, {"reason", "no /s/Kx9-secret%2Fid/x"}});
    // The value is not the secret, yet must be masked too: an appid parameter is hidden whatever
    // it holds.
    server.setRoute("/away", {{"status", 302}, {"location", "http://elsewhere.example/s?appid=other-value&a=1"}});
    server.setRoute("/bad", {{"status", 302}, {"location", "http://[::1/" + secret}});
    HttpClient client({.FollowRedirects = true, .Secret = secret});
    std::vector<std::string> told;
    client.SetRetryListener([&](const Error &failure, int, double) { told.push_back(failure.what()); });
    for (const std::string path : {"/echo", "/echo-path", "/away", "/bad"}) {
        SCOPED_TRACE(path);
        const auto failure = failureOf(client, server.url(path + "?appid=" + secret));
        ASSERT_TRUE(failure.has_value());
        const std::string message = failure->what();
        // Looks for the first letters only, so a secret that is encoded or masked in part is
        // noticed as well.
        EXPECT_EQ(message.find("Kx9"), std::string::npos) << message;
        EXPECT_EQ(message.find("other-value"), std::string::npos) << message;
    }
    EXPECT_STREQ(failureOf(client, server.url("/echo"))->what(), "HTTP/1.1 500 Error at /echo?AppId=***&x=1");

    // Told to a retry listener the same way.
    HttpClient retrying({.Retries = 1, .RetryWaitSeconds = 0, .Secret = secret});
    retrying.SetRetryListener([&](const Error &failure, int, double) { told.push_back(failure.what()); });
    EXPECT_TRUE(failureOf(retrying, server.url("/echo")).has_value());
    // Both clients write to the same list. One entry means that the client without retries told
    // its listener nothing, and that the other told it of the one retry but not of the final
    // failure.
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0], "HTTP/1.1 500 Error at /echo?AppId=***&x=1");
}

TEST(HttpClientRedirects, RefusalsSayWhichTheyAre)
{
    const struct {
        std::string location;
        HttpFailureDetail detail;
    } cases[] = {
        {"http://[::1/x", HttpFailureDetail::RedirectNotValid},
        {"http://elsewhere.example/x", HttpFailureDetail::RedirectToOtherHost},
        {"https://b.example/x", HttpFailureDetail::RedirectToOtherHost},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.location);
        try {
            // Called directly, without a server. The third case shows that moving up to https does
            // not excuse a different host.
            RedirectTarget("http://a.example/from", c.location);
            ADD_FAILURE() << "followed";
        } catch (const Error &e) {
            EXPECT_EQ(e.Kind(), ErrorKind::Network);
            EXPECT_EQ(e.Data().HttpKind, HttpFailureKind::Redirect);
            EXPECT_EQ(e.Data().HttpDetail, c.detail);
        }
    }
    EXPECT_EQ(RedirectTarget("http://a.example/from", "https://a.example/to"), "https://a.example/to");
}

TEST(HttpClientRedirects, AtMostFiveInARow)
{
    TestHttpServer server;
    // Hops 1 to 4 lead to the next one and hop 5 to /end: exactly five redirects, the most
    // allowed, and so six requests.
    for (int i = 1; i <= 5; ++i)
        server.setRoute("/hop" + std::to_string(i),
                        {{"status", 302}, {"location", i < 5 ? "/hop" + std::to_string(i + 1) : "/end"}});
    server.setRoute("/end", {{"body", "end"}});
    server.setRoute("/loop", {{"status", 302}, {"location", "/loop"}});
    HttpClient client({.FollowRedirects = true});

    EXPECT_EQ(client.Get(server.url("/hop1")), "end");
    EXPECT_EQ(server.requests().size(), 6u);

    server.clearRequests();
    const auto loop = failureOf(client, server.url("/loop"));
    ASSERT_TRUE(loop.has_value());
    EXPECT_STREQ(loop->what(), "More than 5 redirects in a row.");
    EXPECT_EQ(loop->Data().HttpKind, HttpFailureKind::Redirect);
    EXPECT_EQ(loop->Data().HttpDetail, HttpFailureDetail::TooManyRedirects);
    // The first request and five followed redirects; the sixth answer redirects again and ends the
    // chain without a seventh request.
    EXPECT_EQ(server.requests().size(), 6u);
}

TEST(HttpClientRedirects, FromHttpToHttpsOfTheSameHostButNotBack)
{
    // The two servers have different ports, so "same host" leaves the port out of account.
    TestHttpServer secure({}, testCa().issue("both", "IP:127.0.0.1"));
    TestHttpServer plain;
    plain.setRoute("/old", {{"status", 301}, {"location", secure.url("/new")}});
    secure.setRoute("/new", {{"body", "secure page"}});
    secure.setRoute("/down", {{"status", 302}, {"location", plain.url("/old")}});

    // Scheme is left at http: it limits the URLs given to Get, but does not stop a redirect from
    // moving up to https.
    HttpClient client({.FollowRedirects = true, .CaFile = testCa().certificateFile().string()});
    EXPECT_EQ(client.Get(plain.url("/old")), "secure page");
    ASSERT_EQ(secure.requests().size(), 1u);
    EXPECT_EQ(secure.requests()[0].target(), "/new");

    HttpClient secureClient(
        {.Scheme = "https", .FollowRedirects = true, .CaFile = testCa().certificateFile().string()});
    const auto down = failureOf(secureClient, secure.url("/down"));
    ASSERT_TRUE(down.has_value());
    EXPECT_EQ(down->Data().HttpKind, HttpFailureKind::Redirect);
    EXPECT_NE(std::string(down->what()).find(plain.url("/old")), std::string::npos) << down->what();
    // Still the one request from the first half: the step back to http was refused before the
    // plain server was contacted.
    EXPECT_EQ(plain.requests().size(), 1u);
}

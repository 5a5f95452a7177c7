#pragma once
#include <cstddef>
#include <string>

namespace kestrel {

// How a client fetches, fixed for its life. The defaults are the client's
// behaviour when nobody asks otherwise: only http:// URLs, no redirects
// followed, no pause, no retries.
struct HttpSettings {
    // The longest a connection may take to stand.
    int ConnectTimeoutMs = 10000;
    // The longest the server may stay silent once the connection stands,
    // counted on every byte that arrives, head included; 0 or less: no limit.
    int ReadTimeoutMs = 10000;
    // The longest one request may take from start to end, however steadily the
    // server sends; 0 or less: no limit.
    int TotalTimeoutMs = 120000;
    // A larger body fails its page (tests use less).
    std::size_t MaxBodyBytes = 64u * 1024u * 1024u;

    // At least this long from the start of one request to the start of the
    // next, whatever the host; 0 or less: none.
    double DelaySeconds = 0;
    // A request that fails by a connection failure, a time-out, or status 429,
    // 489, 500, 502, 503 or 504 is made again up to Retries more times, after
    // RetryWaitSeconds doubled at each further try, or after the answer's
    // Retry-After; never more than MaxRetryWaitSeconds.
    int Retries = 0;
    double RetryWaitSeconds = 2;

    // "http" (only http:// URLs) or "https" (only https:// URLs, over TLS with
    // the server's certificate verified); the client refuses anything else.
    std::string Scheme = "http";
    // Off: a 3xx answer is a failure. On: 301, 302, 303, 307 and 308 with a
    // Location are followed to the same host, or from http:// to https:// of
    // the same host, at most HttpClient::MaxRedirects in a row.
    bool FollowRedirects = false;
    // One more certificate authority file trusted beside the system's store; empty: none.
    std::string CaFile{};
    // A text that no message of the client shows (the item search service's
    // application id): written "***" wherever an answer's status line, a Location,
    // a URL or libcurl's words would show it, as is the value of every "appid"
    // parameter. Never printed; empty: only the parameters are masked.
    std::string Secret{};
};

} // namespace kestrel

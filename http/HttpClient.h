#pragma once
#include "text/Error.h"
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

namespace kestrel {

// What went wrong with a GET, for the account of a run and for the retry rule.
enum class THttpFailureKind {
    Status,     // the server answered with a status other than 2xx (an unfollowed 3xx included)
    TimeOut,    // no connection in time, the server silent too long, or the total limit
    Connection, // no connection, or it broke off
    Size,       // a body over the limit, or a response header too large
    Tls,        // the TLS handshake or the server's certificate failed
    Redirect,   // a redirect that may not be followed, or too many in a row
    Other,      // a bad URL, another scheme, an answer that is not HTTP...
};

// Which of Kestrel's own failure messages an EHttpError carries, for a front
// end that tells it in its own language.
enum class THttpFailureDetail {
    None,
    HeaderTooLarge,      // "The response header is too large."
    TooManyRedirects,    // "More than 5 redirects in a row."
    RedirectNotValid,    // the redirect's location is not a valid URL
    RedirectToOtherHost, // the redirect leads off the host
};

// A failed GET: the status line as the server sent it ("HTTP/1.1 404 Not Found"),
// or a readable connection / time-out / size message.
class EHttpError : public TError {
public:
    explicit EHttpError(const std::string &message, THttpFailureKind kind = THttpFailureKind::Other, int status = 0,
                        std::optional<double> retryAfterSeconds = std::nullopt);

    EHttpError(const std::string &message, THttpFailureKind kind, THttpFailureDetail detail, int status = 0);

    THttpFailureKind Kind() const noexcept { return m_kind; }
    THttpFailureDetail Detail() const noexcept { return m_detail; }
    // The answer's status code; 0 when there was no answer.
    int Status() const noexcept { return m_status; }
    // The answer's Retry-After in seconds from when it arrived, when it had a valid one.
    std::optional<double> RetryAfterSeconds() const noexcept { return m_retryAfter; }

private:
    THttpFailureKind m_kind;
    int m_status;
    std::optional<double> m_retryAfter;
    THttpFailureDetail m_detail = THttpFailureDetail::None;
};

// A GET ended because the stop flag was set: not a failure of the page.
class EHttpStopped : public TError {
public:
    EHttpStopped();
};

// One client for every request of a run, so a kept-alive connection is reused.
// Plain HTTP GET with fixed headers (Host, Accept, Accept-Encoding: identity,
// User-Agent), no proxy, no cookies. Unless set otherwise: only http:// URLs,
// no redirects followed, no pause, no retries.
class THttpClient {
public:
    THttpClient();
    ~THttpClient();
    THttpClient(const THttpClient &) = delete;
    THttpClient &operator=(const THttpClient &) = delete;

    // Both default to 10000 ms. The read time-out is the longest the server
    // may stay silent once the connection stands, counted on every byte that
    // arrives, head included; 0 or less means no limit.
    void SetConnectTimeout(int milliseconds);
    void SetReadTimeout(int milliseconds);
    int ConnectTimeout() const;
    int ReadTimeout() const;

    // The longest one request may take from start to end, however steadily the
    // server sends: DefaultTotalTimeout unless set; 0 or less means no limit.
    void SetTotalTimeout(int milliseconds);
    int TotalTimeout() const;
    static constexpr int DefaultTotalTimeout = 120000;

    // A larger body fails its page; MaxBodyBytes unless set (tests use less).
    void SetMaxBodyBytes(std::size_t bytes);

    // When *stop turns true, a request under way is abandoned and a pause or a
    // wait before a retry ends; Get then throws EHttpStopped. nullptr: none.
    void SetStopFlag(const std::atomic_bool *stop);

    // At least this long from the start of one request to the start of the
    // next, whatever the host (default 0).
    void SetDelay(double seconds);
    double Delay() const;

    // A request that fails by a connection failure, a time-out, or status 429,
    // 489, 500, 502, 503 or 504 is made again up to `retries` more times (default 0),
    // after retryWait seconds (default 2) doubled at each further try, or after
    // the answer's Retry-After; never more than MaxRetryWaitSeconds.
    void SetRetries(int retries);
    void SetRetryWait(double seconds);
    int Retries() const;
    double RetryWait() const;

    // Told of each retry before its wait: the failure, the number of the try
    // that failed (1 for the first) and the seconds it waits.
    using TRetryListener = std::function<void(const EHttpError &failure, int attempt, double waitSeconds)>;
    void SetRetryListener(TRetryListener listener);

    // When a pace or retries are set, an answer 429 or 489 makes the pace
    // NextPaceSeconds of it for the rest of the client's life; told here each
    // time it changes, with the answer and the new pace.
    using TPaceListener = std::function<void(const EHttpError &failure, double paceSeconds)>;
    void SetPaceListener(TPaceListener listener);

    // The Content-Type of the last 2xx answer Get returned, "" when it had none.
    const std::string &ContentType() const;

    // Requests sent so far, retries and redirects included.
    std::uint64_t RequestCount() const;

    // "http" (the default: only http:// URLs) or "https" (only https:// URLs,
    // over TLS with the server's certificate verified). Throws std::invalid_argument otherwise.
    void SetScheme(const std::string &scheme);
    const std::string &Scheme() const;

    // One more certificate authority file trusted beside the system's store; empty: none.
    void SetCaFile(const std::string &path);

    // Off by default: a 3xx answer is a failure. On: 301, 302, 303, 307 and 308
    // with a Location are followed to the same host, or from http:// to https://
    // of the same host, at most MaxRedirects in a row.
    void SetFollowRedirects(bool follow);
    bool FollowRedirects() const;
    static constexpr int MaxRedirects = 5;

    // The body exactly as received (chunked coding undone) for a 2xx answer;
    // throws EHttpError otherwise, EHttpStopped when stopped.
    std::string Get(const std::string &url);

    static constexpr std::size_t MaxBodyBytes = 64u * 1024u * 1024u;

    // The Host header for a URL: its host, with ":port" only for a port
    // written in the URL other than the scheme's own (80, or 443 for https).
    // Throws EHttpError for a URL without host.
    static std::string HostHeader(const std::string &url);

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace kestrel

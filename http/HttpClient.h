#pragma once
#include "http/HttpSettings.h"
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

// A failed GET (kind Network): the status line as the server sent it
// ("HTTP/1.1 404 Not Found"), or a readable connection / time-out / size
// message; what went wrong, the status and the Retry-After in its data.
Error HttpFailure(const std::string &message, HttpFailureKind kind = HttpFailureKind::Other, int status = 0,
                  std::optional<double> retryAfterSeconds = std::nullopt);
// The same for one of Kestrel's own messages, told by its detail.
Error HttpFailure(const std::string &message, HttpFailureKind kind, HttpFailureDetail detail, int status = 0);

// A GET ended because the stop flag was set (kind Stopped): not a failure of the page.
Error HttpStopped();

// One client for every request of a run, so a kept-alive connection is reused.
// Plain HTTP GET with fixed headers (Host, Accept, Accept-Encoding: identity,
// User-Agent), no proxy, no cookies; the rest as its settings say.
class HttpClient {
public:
    // When *stop turns true, a request under way is abandoned and a pause or a
    // wait before a retry ends; Get then throws HttpStopped(). nullptr: none.
    // Throws std::invalid_argument for a scheme other than "http" or "https".
    explicit HttpClient(HttpSettings settings = {}, const std::atomic_bool *stop = nullptr);
    ~HttpClient();
    HttpClient(const HttpClient &) = delete;
    HttpClient &operator=(const HttpClient &) = delete;

    // The settings as given at construction, a negative pace, retry count or wait taken as 0.
    const HttpSettings &Settings() const;

    static constexpr int DefaultTotalTimeout = HttpSettings{}.TotalTimeoutMs;

    // The pace now: the settings' delay, or what the mall's 429 or 489 made of it.
    double Delay() const;

    // Told of each retry before its wait: the failure, the number of the try
    // that failed (1 for the first) and the seconds it waits.
    using RetryListener = std::function<void(const Error &failure, int attempt, double waitSeconds)>;
    void SetRetryListener(RetryListener listener);

    // When a pace or retries are set, an answer 429 or 489 makes the pace
    // NextPaceSeconds of it for the rest of the client's life; told here each
    // time it changes, with the answer and the new pace.
    using PaceListener = std::function<void(const Error &failure, double paceSeconds)>;
    void SetPaceListener(PaceListener listener);

    // Asked before each request is sent, retries and redirects included; what it
    // throws ends the Get as it is (a spent request budget, say).
    using RequestGate = std::function<void()>;
    void SetRequestGate(RequestGate gate);

    // The Content-Type of the last 2xx answer Get returned, "" when it had none.
    const std::string &ContentType() const;

    // Requests sent so far, retries and redirects included.
    std::uint64_t RequestCount() const;

    static constexpr int MaxRedirects = 5;

    // The body exactly as received (chunked coding undone) for a 2xx answer;
    // throws HttpFailure(...) otherwise, HttpStopped() when stopped. No failure
    // shows the settings' Secret or an "appid" parameter's value.
    std::string Get(const std::string &url);

    static constexpr std::size_t MaxBodyBytes = HttpSettings{}.MaxBodyBytes;

    // The Host header for a URL: its host, with ":port" only for a port
    // written in the URL other than the scheme's own (80, or 443 for https).
    // Throws HttpFailure(...) for a URL without host.
    static std::string HostHeader(const std::string &url);

private:
    std::string get(const std::string &url);

    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace kestrel

#pragma once
#include <cstddef>
#include <memory>
#include <stdexcept>
#include <string>

namespace kestrel {

// A failed GET: the status line as the server sent it ("HTTP/1.1 404 Not Found"),
// or a readable connection / time-out / size message.
class EHttpError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One client for every request of a run, so a kept-alive connection is reused.
// Plain HTTP GET with fixed headers (Host, Accept, Accept-Encoding: identity,
// User-Agent), no redirects, no proxy, no cookies; only http:// URLs.
class THttpClient {
public:
    THttpClient();
    ~THttpClient();
    THttpClient(const THttpClient&) = delete;
    THttpClient& operator=(const THttpClient&) = delete;

    // Both default to 10000 ms. The read time-out is the longest the server
    // may stay silent once the connection stands; 0 or less means no limit.
    void SetConnectTimeout(int milliseconds);
    void SetReadTimeout(int milliseconds);
    int ConnectTimeout() const;
    int ReadTimeout() const;

    // A larger body fails its page; MaxBodyBytes unless set (tests use less).
    void SetMaxBodyBytes(std::size_t bytes);

    // The body exactly as received (chunked coding undone) for a 2xx answer;
    // throws EHttpError otherwise.
    std::string Get(const std::string& url);

    static constexpr std::size_t MaxBodyBytes = 64u * 1024u * 1024u;

    // The Host header for a URL: its host, with ":port" only for a port
    // written in the URL other than 80. Throws EHttpError for a URL without host.
    static std::string HostHeader(const std::string& url);

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace kestrel

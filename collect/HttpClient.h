#pragma once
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

    void SetConnectTimeout(int milliseconds);
    void SetReadTimeout(int milliseconds);

    // The body exactly as received (chunked coding undone) for a 2xx answer;
    // throws EHttpError otherwise.
    std::string Get(const std::string& url);

    static constexpr std::size_t MaxBodyBytes = 64u * 1024u * 1024u;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace kestrel

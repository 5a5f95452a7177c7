#include "collect/HttpClient.h"

#include <curl/curl.h>

#include <chrono>
#include <cctype>
#include <charconv>
#include <cstdlib>
#include <string_view>
#include <utility>
#include <vector>
#include <string>

namespace kestrel {
namespace {

constexpr const char* AcceptHeader = "Accept: text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8";
constexpr const char* AcceptEncodingHeader = "Accept-Encoding: identity";
constexpr const char* UserAgentHeader = "User-Agent: Mozilla/3.0 (compatible; Indy Library)";
constexpr int DefaultTimeoutMs = 10000;

struct EasyDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct SlistDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// libcurl's process-wide set-up, done once before the first handle.
void initialiseCurl()
{
    static const bool done = [] {
        curl_global_init(CURL_GLOBAL_DEFAULT);
        return true;
    }();
    (void)done;
}

using Clock = std::chrono::steady_clock;

} // namespace

struct THttpClient::Impl {
    std::unique_ptr<CURL, EasyDeleter> easy;
    char errorBuffer[CURL_ERROR_SIZE] = {};
    int connectTimeoutMs = DefaultTimeoutMs;
    int readTimeoutMs = DefaultTimeoutMs;
    std::size_t maxBodyBytes = MaxBodyBytes;

    // State of the request under way.
    std::string body;
    std::string statusLine;
    bool bodyTooLarge = false;
    bool readTimedOut = false;
    bool awaitingServer = false; // connected, request on its way or answer coming in
    Clock::time_point lastData;

    static std::size_t onBody(char* data, std::size_t size, std::size_t count, void* user)
    {
        auto* self = static_cast<Impl*>(user);
        const std::size_t bytes = size * count;
        self->lastData = Clock::now();
        if (bytes > self->maxBodyBytes - self->body.size()) {
            self->bodyTooLarge = true;
            return 0; // makes libcurl stop with a write error
        }
        self->body.append(data, bytes);
        return bytes;
    }

    static std::size_t onHeader(char* data, std::size_t size, std::size_t count, void* user)
    {
        auto* self = static_cast<Impl*>(user);
        const std::size_t bytes = size * count;
        self->lastData = Clock::now();
        std::string_view line(data, bytes);
        // Every response (a 100 Continue included) starts with its status line:
        // keep only the latest one.
        if (line.substr(0, 5) == "HTTP/") {
            while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
                line.remove_suffix(1);
            self->statusLine.assign(line);
        }
        return bytes;
    }

    // Called once the connection stands (new or reused), before the request goes out.
    static int onConnected(void* user, char*, char*, int, int)
    {
        auto* self = static_cast<Impl*>(user);
        self->awaitingServer = true;
        self->lastData = Clock::now();
        return CURL_PREREQFUNC_OK;
    }

    // libcurl calls this at least once a second: the read time-out is the
    // longest silence of the server once the connection stands.
    static int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
    {
        auto* self = static_cast<Impl*>(user);
        if (!self->awaitingServer)
            return 0;
        if (self->readTimeoutMs > 0 &&
            Clock::now() - self->lastData >= std::chrono::milliseconds(self->readTimeoutMs)) {
            self->readTimedOut = true;
            return 1;
        }
        return 0;
    }

    void setUp()
    {
        CURL* h = easy.get();
        curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorBuffer);
        curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http");
        curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http");
        curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
        curl_easy_setopt(h, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
        curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
        // A proxy named in the environment is ignored: the connection is direct.
        curl_easy_setopt(h, CURLOPT_PROXY, "");
        curl_easy_setopt(h, CURLOPT_NOPROXY, "*");
        // The body as sent: chunked coding undone, no content coding undone.
        curl_easy_setopt(h, CURLOPT_HTTP_TRANSFER_DECODING, 1L);
        curl_easy_setopt(h, CURLOPT_HTTP_CONTENT_DECODING, 0L);
        curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &Impl::onBody);
        curl_easy_setopt(h, CURLOPT_WRITEDATA, this);
        curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &Impl::onHeader);
        curl_easy_setopt(h, CURLOPT_HEADERDATA, this);
        curl_easy_setopt(h, CURLOPT_PREREQFUNCTION, &Impl::onConnected);
        curl_easy_setopt(h, CURLOPT_PREREQDATA, this);
        curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &Impl::onProgress);
        curl_easy_setopt(h, CURLOPT_XFERINFODATA, this);
        curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    }

    // The header lists of the hosts asked so far (a run asks two).
    std::vector<std::pair<std::string, std::unique_ptr<curl_slist, SlistDeleter>>> headerLists;

    curl_slist* headersFor(const std::string& hostHeader)
    {
        for (const auto& [host, list] : headerLists)
            if (host == hostHeader)
                return list.get();
        std::unique_ptr<curl_slist, SlistDeleter> headers;
        for (const std::string& line : {"Host: " + hostHeader, std::string(AcceptHeader),
                                        std::string(AcceptEncodingHeader), std::string(UserAgentHeader)}) {
            curl_slist* extended = curl_slist_append(headers.get(), line.c_str());
            if (!extended)
                throw EHttpError("Out of memory.");
            (void)headers.release();
            headers.reset(extended);
        }
        if (headerLists.size() >= 8)
            headerLists.erase(headerLists.begin());
        headerLists.emplace_back(hostHeader, std::move(headers));
        return headerLists.back().second.get();
    }

    void resetRequestState()
    {
        body.clear();
        statusLine.clear();
        bodyTooLarge = false;
        readTimedOut = false;
        awaitingServer = false;
        errorBuffer[0] = '\0';
    }

    std::string failureMessage(CURLcode code) const
    {
        if (readTimedOut)
            return "Read timed out.";
        if (bodyTooLarge || code == CURLE_FILESIZE_EXCEEDED)
            return "The page is larger than " + std::to_string(maxBodyBytes) + " bytes.";
        if (errorBuffer[0] != '\0')
            return errorBuffer;
        return curl_easy_strerror(code);
    }
};

THttpClient::THttpClient() : m_impl(std::make_unique<Impl>())
{
    initialiseCurl();
    m_impl->easy.reset(curl_easy_init());
    if (!m_impl->easy)
        throw EHttpError("The HTTP client could not be created.");
    m_impl->setUp();
}

THttpClient::~THttpClient() = default;

void THttpClient::SetConnectTimeout(int milliseconds)
{
    m_impl->connectTimeoutMs = milliseconds;
}

void THttpClient::SetReadTimeout(int milliseconds)
{
    m_impl->readTimeoutMs = milliseconds;
}

int THttpClient::ConnectTimeout() const
{
    return m_impl->connectTimeoutMs;
}

int THttpClient::ReadTimeout() const
{
    return m_impl->readTimeoutMs;
}

void THttpClient::SetMaxBodyBytes(std::size_t bytes)
{
    m_impl->maxBodyBytes = bytes;
}

namespace {

struct ParsedUrl {
    std::string scheme;
    std::string hostHeader;
};

bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// Scheme and Host header of an absolute URL; throws EHttpError when it has
// neither. Runs for every request, so it only splits the text; libcurl parses
// the URL itself once more when it sends the request.
ParsedUrl parseUrl(std::string_view url)
{
    for (const char c : url)
        if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7F)
            throw EHttpError("Invalid URL: it holds a blank or a control character");
    const std::size_t schemeEnd = url.find("://");
    if (schemeEnd == std::string_view::npos || schemeEnd == 0)
        throw EHttpError("Invalid URL: no scheme");
    ParsedUrl result;
    result.scheme.assign(url.substr(0, schemeEnd));
    for (char& c : result.scheme)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    std::string_view authority = url.substr(schemeEnd + 3);
    authority = authority.substr(0, authority.find_first_of("/?#"));
    if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos)
        authority.remove_prefix(at + 1); // user information is never part of Host
    // A port is what follows the last colon outside an IPv6 literal's brackets.
    const std::size_t colon = authority.rfind(':');
    const std::size_t bracket = authority.rfind(']');
    if (colon != std::string_view::npos && (bracket == std::string_view::npos || colon > bracket)) {
        const std::string_view port = authority.substr(colon + 1);
        unsigned long number = 0;
        const auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), number);
        if (port.empty() || (error == std::errc() && end == port.data() + port.size() && number == 80))
            authority = authority.substr(0, colon);
    }
    result.hostHeader.assign(authority);
    return result;
}

} // namespace

std::string THttpClient::HostHeader(const std::string& url)
{
    ParsedUrl parsed = parseUrl(url);
    if (parsed.hostHeader.empty())
        throw EHttpError("Invalid URL: no host name");
    return parsed.hostHeader;
}

std::string THttpClient::Get(const std::string& url)
{
    Impl& impl = *m_impl;
    CURL* h = impl.easy.get();
    impl.resetRequestState();

    // Plain HTTP only; libcurl is told the same, this just says it clearly.
    const ParsedUrl parsed = parseUrl(url);
    if (!equalsIgnoringCase(parsed.scheme, "http"))
        throw EHttpError("Unsupported protocol \"" + parsed.scheme + "\": only http:// pages are fetched.");
    if (parsed.hostHeader.empty())
        throw EHttpError("Invalid URL: no host name");

    // The header list is ours alone: Host first, then Accept, Accept-Encoding,
    // User-Agent; libcurl adds none of its own when these are given. A run asks
    // two hosts in turn, so the list is kept per host.
    curl_slist* headers = impl.headersFor(parsed.hostHeader);

    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(impl.connectTimeoutMs));
    curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(impl.maxBodyBytes));

    const CURLcode code = curl_easy_perform(h);
    if (code != CURLE_OK) {
        std::string().swap(impl.body);
        throw EHttpError(impl.failureMessage(code));
    }

    long status = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    if (status < 200 || status > 299) {
        std::string().swap(impl.body);
        throw EHttpError(impl.statusLine.empty() ? "HTTP status " + std::to_string(status) : impl.statusLine);
    }
    std::string body;
    body.swap(impl.body);
    return body;
}

} // namespace kestrel

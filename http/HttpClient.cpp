#include "http/HttpClient.h"

#include "http/HttpRedirect.h"
#include "http/RetryPolicy.h"
#include "os/TcpBytes.h"
#include "text/SecretMask.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace kestrel {
namespace {

constexpr const char *AcceptHeader = "Accept: text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8";
constexpr const char *AcceptEncodingHeader = "Accept-Encoding: identity";
constexpr const char *UserAgentHeader = "User-Agent: Mozilla/3.0 (compatible; Indy Library)";
// How often a request under way or a pause looks at the stop flag and the clocks.
constexpr std::chrono::milliseconds Slice(50);

struct EasyDeleter {
    void operator()(CURL *handle) const { curl_easy_cleanup(handle); }
};
struct MultiDeleter {
    void operator()(CURLM *handle) const { curl_multi_cleanup(handle); }
};
struct SlistDeleter {
    void operator()(curl_slist *list) const { curl_slist_free_all(list); }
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

bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

bool startsWithIgnoringCase(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() && equalsIgnoringCase(text.substr(0, prefix.size()), prefix);
}

// "120 seconds", "1.5 seconds"
std::string secondsText(int milliseconds)
{
    std::string text = std::to_string(milliseconds / 1000);
    if (const int rest = milliseconds % 1000; rest != 0) {
        std::string fraction = std::to_string(1000 + rest).substr(1);
        while (fraction.back() == '0')
            fraction.pop_back();
        text += "." + fraction;
    }
    return text + (milliseconds == 1000 ? " second" : " seconds");
}

// The bytes the system has taken in on the socket so far; nothing where it cannot tell.
std::optional<std::uint64_t> bytesReceived(curl_socket_t socket)
{
    return os::TcpBytesReceived(static_cast<os::SocketHandle>(socket));
}

// The CA directory libcurl was built with, so that a CA file of our own adds to
// the system's store instead of replacing it.
const char *systemCaPath()
{
    const curl_version_info_data *info = curl_version_info(CURLVERSION_NOW);
    if (info && info->age >= CURLVERSION_SEVENTH && info->capath)
        return info->capath;
    return "/etc/ssl/certs";
}

struct ParsedUrl {
    std::string scheme;
    std::string hostHeader;
};

// Scheme and Host header of an absolute URL; throws HttpFailure(...) when it has
// neither. Runs for every request, so it only splits the text; libcurl parses
// the URL itself once more when it sends the request.
ParsedUrl parseUrl(std::string_view url)
{
    for (const char c : url)
        if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7F)
            throw HttpFailure("Invalid URL: it holds a blank or a control character");
    const std::size_t schemeEnd = url.find("://");
    if (schemeEnd == std::string_view::npos || schemeEnd == 0)
        throw HttpFailure("Invalid URL: no scheme");
    ParsedUrl result;
    result.scheme.assign(url.substr(0, schemeEnd));
    for (char &c : result.scheme)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const unsigned long defaultPort = result.scheme == "https" ? 443 : 80;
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
        if (port.empty() || (error == std::errc() && end == port.data() + port.size() && number == defaultPort))
            authority = authority.substr(0, colon);
    }
    result.hostHeader.assign(authority);
    return result;
}

// One answer as it came, before the client decides what it means.
struct Answer {
    long status = 0;
    std::string statusLine;
    std::string location;
    std::string retryAfter;
    std::string contentType;
    std::string body;
};

} // namespace

Error HttpFailure(const std::string &message, HttpFailureKind kind, int status, std::optional<double> retryAfterSeconds)
{
    ErrorData data;
    data.HttpKind = kind;
    data.Status = status;
    data.RetryAfterSeconds = retryAfterSeconds;
    return Error(ErrorKind::Network, message, std::move(data));
}

Error HttpFailure(const std::string &message, HttpFailureKind kind, HttpFailureDetail detail, int status)
{
    ErrorData data;
    data.HttpKind = kind;
    data.HttpDetail = detail;
    data.Status = status;
    return Error(ErrorKind::Network, message, std::move(data));
}

Error HttpStopped()
{
    return Error(ErrorKind::Stopped, "The request was stopped.");
}

struct HttpClient::Impl {
    // Declared before the handles: closing a cached connection, which the multi
    // handle does last of all, reports to this list.
    // Ports are looked up once per socket, the first time a request goes out on it.
    struct SocketOpener {
        curl_socket_t fd;
        int localPort = -1;
        int remotePort = -1;
    };
    std::vector<SocketOpener> sockets;
    std::unique_ptr<CURLM, MultiDeleter> multi;
    std::unique_ptr<CURL, EasyDeleter> easy;
    char errorBuffer[CURL_ERROR_SIZE] = {};

    Impl(HttpSettings given, const std::atomic_bool *stopFlag)
        : settings(std::move(given)), stop(stopFlag), delaySeconds(settings.DelaySeconds)
    {
    }

    const HttpSettings settings;
    const std::atomic_bool *const stop;
    double delaySeconds; // the pace: a 429 or 489 may slow it
    RetryListener retryListener;
    PaceListener paceListener;
    RequestGate requestGate;
    std::string lastContentType;
    std::uint64_t requestCount = 0;
    std::optional<Clock::time_point> lastStart;

    // State of the request under way.
    Answer answer;
    bool bodyTooLarge = false;
    bool headComplete = false;
    bool awaitingServer = false; // connected, request on its way or answer coming in
    Clock::time_point lastData;
    curl_socket_t socket = CURL_SOCKET_BAD;
    std::uint64_t socketBytes = 0;

    static std::size_t onBody(char *data, std::size_t size, std::size_t count, void *user)
    {
        auto *self = static_cast<Impl *>(user);
        const std::size_t bytes = size * count;
        self->lastData = Clock::now();
        std::string &body = self->answer.body;
        if (bytes > self->settings.MaxBodyBytes - body.size()) {
            self->bodyTooLarge = true;
            return 0; // makes libcurl stop with a write error
        }
        body.append(data, bytes);
        return bytes;
    }

    static std::size_t onHeader(char *data, std::size_t size, std::size_t count, void *user)
    {
        auto *self = static_cast<Impl *>(user);
        const std::size_t bytes = size * count;
        self->lastData = Clock::now();
        std::string_view line(data, bytes);
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
            line.remove_suffix(1);
        Answer &answer = self->answer;
        // Every response (a 100 Continue included) starts with its status line:
        // keep only what belongs to the latest one.
        if (line.substr(0, 5) == "HTTP/") {
            answer.statusLine.assign(line);
            answer.location.clear();
            answer.retryAfter.clear();
            answer.contentType.clear();
            self->headComplete = false;
        } else if (line.empty()) {
            const std::size_t space = answer.statusLine.find(' ');
            self->headComplete = space != std::string::npos && answer.statusLine.compare(space + 1, 1, "1") != 0;
        } else if (startsWithIgnoringCase(line, "Location:")) {
            answer.location = trimmedValue(line.substr(9));
        } else if (startsWithIgnoringCase(line, "Retry-After:")) {
            answer.retryAfter = trimmedValue(line.substr(12));
        } else if (startsWithIgnoringCase(line, "Content-Type:")) {
            answer.contentType = trimmedValue(line.substr(13));
        }
        return bytes;
    }

    static std::string trimmedValue(std::string_view value)
    {
        while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
            value.remove_prefix(1);
        while (!value.empty() && (value.back() == ' ' || value.back() == '\t'))
            value.remove_suffix(1);
        return std::string(value);
    }

    // libcurl opens and closes its sockets through these two, so that the bytes
    // arriving on the connection in use can be counted before libcurl parses them.
    static curl_socket_t onOpenSocket(void *user, curlsocktype, curl_sockaddr *address)
    {
        auto *self = static_cast<Impl *>(user);
        const auto fd =
            static_cast<curl_socket_t>(os::OpenSocket(address->family, address->socktype, address->protocol));
        if (fd == CURL_SOCKET_BAD)
            return fd;
        try {
            self->sockets.push_back({fd});
        } catch (...) {
            os::CloseSocket(static_cast<os::SocketHandle>(fd));
            return CURL_SOCKET_BAD;
        }
        return fd;
    }

    static int onCloseSocket(void *user, curl_socket_t fd)
    {
        auto *self = static_cast<Impl *>(user);
        std::erase_if(self->sockets, [fd](const SocketOpener &open) { return open.fd == fd; });
        if (self->socket == fd)
            self->socket = CURL_SOCKET_BAD;
        return os::CloseSocket(static_cast<os::SocketHandle>(fd));
    }

    // Called once the connection stands (new or reused), before the request goes out.
    static int onConnected(void *user, char *, char *, int remotePort, int localPort)
    {
        auto *self = static_cast<Impl *>(user);
        self->awaitingServer = true;
        self->lastData = Clock::now();
        self->socket = CURL_SOCKET_BAD;
        for (SocketOpener &open : self->sockets) {
            if (open.localPort < 0 &&
                !os::SocketPorts(static_cast<os::SocketHandle>(open.fd), open.localPort, open.remotePort))
                continue;
            if (open.localPort == localPort && open.remotePort == remotePort) {
                self->socket = open.fd;
                break;
            }
        }
        if (self->socket != CURL_SOCKET_BAD)
            self->socketBytes = bytesReceived(self->socket).value_or(0);
        return CURL_PREREQFUNC_OK;
    }

    // Any byte that reached the socket is a sign of life, also one that libcurl
    // keeps to itself until a header line or a chunk is whole.
    void noteArrivals(Clock::time_point now)
    {
        if (socket == CURL_SOCKET_BAD)
            return;
        if (const auto bytes = bytesReceived(socket); bytes && *bytes != socketBytes) {
            socketBytes = *bytes;
            lastData = now;
        }
    }

    void setUp()
    {
        CURL *h = easy.get();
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
        // Never without verification; there is no setting to turn it off.
        curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
        if (!settings.CaFile.empty()) {
            curl_easy_setopt(h, CURLOPT_CAINFO, settings.CaFile.c_str());
            curl_easy_setopt(h, CURLOPT_CAPATH, systemCaPath());
        }
        curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &Impl::onBody);
        curl_easy_setopt(h, CURLOPT_WRITEDATA, this);
        curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &Impl::onHeader);
        curl_easy_setopt(h, CURLOPT_HEADERDATA, this);
        curl_easy_setopt(h, CURLOPT_PREREQFUNCTION, &Impl::onConnected);
        curl_easy_setopt(h, CURLOPT_PREREQDATA, this);
        curl_easy_setopt(h, CURLOPT_OPENSOCKETFUNCTION, &Impl::onOpenSocket);
        curl_easy_setopt(h, CURLOPT_OPENSOCKETDATA, this);
        curl_easy_setopt(h, CURLOPT_CLOSESOCKETFUNCTION, &Impl::onCloseSocket);
        curl_easy_setopt(h, CURLOPT_CLOSESOCKETDATA, this);
    }

    // The header lists of the hosts asked so far (a run asks two).
    std::vector<std::pair<std::string, std::unique_ptr<curl_slist, SlistDeleter>>> headerLists;

    curl_slist *headersFor(const std::string &hostHeader)
    {
        for (const auto &[host, list] : headerLists)
            if (host == hostHeader)
                return list.get();
        std::unique_ptr<curl_slist, SlistDeleter> headers;
        for (const std::string &line : {"Host: " + hostHeader, std::string(AcceptHeader),
                                        std::string(AcceptEncodingHeader), std::string(UserAgentHeader)}) {
            curl_slist *extended = curl_slist_append(headers.get(), line.c_str());
            if (!extended)
                throw HttpFailure("Out of memory.");
            (void)headers.release();
            headers.reset(extended);
        }
        if (headerLists.size() >= 8)
            headerLists.erase(headerLists.begin());
        headerLists.emplace_back(hostHeader, std::move(headers));
        return headerLists.back().second.get();
    }

    bool stopRequested() const { return stop && stop->load(); }

    void throwIfStopped() const
    {
        if (stopRequested())
            throw HttpStopped();
    }

    // Sleeps until `until`, or throws HttpStopped() as soon as stop is set.
    void pauseUntil(Clock::time_point until) const
    {
        for (;;) {
            throwIfStopped();
            const auto left = until - Clock::now();
            if (left <= Clock::duration::zero())
                return;
            std::this_thread::sleep_for(stop ? std::min<Clock::duration>(left, Slice) : left);
        }
    }

    void resetRequestState()
    {
        answer = Answer();
        bodyTooLarge = false;
        headComplete = false;
        awaitingServer = false;
        socket = CURL_SOCKET_BAD;
        errorBuffer[0] = '\0';
    }

    static HttpFailureKind kindOf(CURLcode code)
    {
        switch (code) {
        case CURLE_OPERATION_TIMEDOUT:
            return HttpFailureKind::TimeOut;
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_CONNECT:
        case CURLE_SEND_ERROR:
        case CURLE_RECV_ERROR:
        case CURLE_GOT_NOTHING:
        case CURLE_PARTIAL_FILE:
            return HttpFailureKind::Connection;
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CIPHER:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_ISSUER_ERROR:
        case CURLE_SSL_CRL_BADFILE:
        case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
        case CURLE_SSL_INVALIDCERTSTATUS:
        case CURLE_SSL_SHUTDOWN_FAILED:
        case CURLE_SSL_ENGINE_NOTFOUND:
        case CURLE_SSL_ENGINE_SETFAILED:
        case CURLE_SSL_ENGINE_INITFAILED:
        case CURLE_USE_SSL_FAILED:
            return HttpFailureKind::Tls;
        default:
            return HttpFailureKind::Other;
        }
    }

    // libcurl keeps a head line in a buffer of limited size and tells of a
    // longer one as "out of memory" or, in later versions, "too large".
    bool headTooLarge(CURLcode code) const
    {
        if (headComplete)
            return false;
        if (code == CURLE_OUT_OF_MEMORY)
            return true;
#if LIBCURL_VERSION_NUM >= 0x080600
        if (code == CURLE_TOO_LARGE)
            return true;
#endif
        return code == CURLE_RECV_ERROR && std::strstr(errorBuffer, "oo large") != nullptr;
    }

    Error failure(CURLcode code) const
    {
        if (bodyTooLarge || code == CURLE_FILESIZE_EXCEEDED)
            return HttpFailure("The page is larger than " + std::to_string(settings.MaxBodyBytes) + " bytes.",
                               HttpFailureKind::Size, HttpFailureDetail::BodyTooLarge);
        if (headTooLarge(code))
            return HttpFailure("The response header is too large.", HttpFailureKind::Size,
                               HttpFailureDetail::HeaderTooLarge);
        return HttpFailure(errorBuffer[0] != '\0' ? errorBuffer : curl_easy_strerror(code), kindOf(code));
    }

    static Error statusFailure(const Answer &answer)
    {
        const long status = answer.status;
        std::optional<double> retryAfter;
        if (!answer.retryAfter.empty())
            retryAfter = ParseRetryAfter(answer.retryAfter, std::chrono::system_clock::now());
        return HttpFailure(answer.statusLine.empty() ? "HTTP status " + std::to_string(status) : answer.statusLine,
                           HttpFailureKind::Status, static_cast<int>(status), retryAfter);
    }

    // A failed request gives back the memory of a partial body at once.
    struct ReleaseOnFailure {
        std::string &body;
        int uncaught = std::uncaught_exceptions();
        ~ReleaseOnFailure()
        {
            if (std::uncaught_exceptions() > uncaught)
                std::string().swap(body);
        }
    };

    // Takes the easy handle out of the multi handle whichever way a request ends;
    // a request left unfinished closes its connection.
    struct Attachment {
        CURLM *multi;
        CURL *easy;
        ~Attachment() { curl_multi_remove_handle(multi, easy); }
    };

    // One request and its answer, whatever the status. Throws HttpFailure(...)
    // when no whole answer came, HttpStopped() when stopped.
    Answer exchange(const std::string &url, const std::string &urlScheme, const std::string &hostHeader)
    {
        if (delaySeconds > 0 && lastStart)
            pauseUntil(*lastStart +
                       std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(delaySeconds)));
        throwIfStopped();
        if (requestGate)
            requestGate();

        CURL *h = easy.get();
        resetRequestState();
        // The header list is ours alone: Host first, then Accept, Accept-Encoding,
        // User-Agent; libcurl adds none of its own when these are given. A run asks
        // two hosts in turn, so the list is kept per host.
        curl_easy_setopt(h, CURLOPT_URL, url.c_str());
        curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, urlScheme.c_str());
        curl_easy_setopt(h, CURLOPT_HTTPHEADER, headersFor(hostHeader));
        curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(settings.ConnectTimeoutMs));
        curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(settings.MaxBodyBytes));

        const Clock::time_point start = Clock::now();
        lastStart = start;
        ++requestCount;
        if (const CURLMcode added = curl_multi_add_handle(multi.get(), h); added != CURLM_OK)
            throw HttpFailure(curl_multi_strerror(added));
        const Attachment attached{multi.get(), h};
        const ReleaseOnFailure release{answer.body};

        CURLcode result = CURLE_OK;
        for (;;) {
            int running = 0;
            if (const CURLMcode performed = curl_multi_perform(multi.get(), &running); performed != CURLM_OK)
                throw HttpFailure(curl_multi_strerror(performed));
            if (running == 0) {
                int left = 0;
                while (const CURLMsg *message = curl_multi_info_read(multi.get(), &left))
                    if (message->msg == CURLMSG_DONE && message->easy_handle == h)
                        result = message->data.result;
                break;
            }
            throwIfStopped();
            const Clock::time_point now = Clock::now();
            if (awaitingServer && settings.ReadTimeoutMs > 0) {
                // Asking the kernel costs a system call: only once libcurl has been
                // quiet for a tenth of the time-out (at most 10 ms), which keeps a
                // time-out's end at most that much late.
                const auto quiet = std::min<Clock::duration>(std::chrono::milliseconds(10),
                                                             std::chrono::milliseconds(settings.ReadTimeoutMs) / 10);
                if (now - lastData >= quiet)
                    noteArrivals(now);
                if (now - lastData >= std::chrono::milliseconds(settings.ReadTimeoutMs))
                    throw HttpFailure("Read timed out.", HttpFailureKind::TimeOut);
            }
            if (settings.TotalTimeoutMs > 0 && now - start >= std::chrono::milliseconds(settings.TotalTimeoutMs))
                throw HttpFailure("The request took longer than " + secondsText(settings.TotalTimeoutMs) + ".",
                                  HttpFailureKind::TimeOut);
            curl_multi_poll(multi.get(), nullptr, 0, static_cast<int>(Slice.count()), nullptr);
        }
        if (result != CURLE_OK)
            throw failure(result);
        curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &answer.status);
        return std::move(answer);
    }

    // A mall that says "too many" keeps saying it at the same pace: a run that
    // chose a pace or retries slows down for good. Without either, nothing changes.
    void slowDownAfter(const Error &e)
    {
        if (!IsTooManyRequests(e) || (delaySeconds <= 0 && settings.Retries <= 0))
            return;
        const double slower = NextPaceSeconds(delaySeconds);
        if (slower == delaySeconds)
            return;
        delaySeconds = slower;
        if (paceListener)
            paceListener(e, slower);
    }

    // The failure as it may leave the client: a status line, a Location or
    // libcurl's words may echo the request, and with it the secret.
    Error masked(const Error &e) const
    {
        ErrorData data = e.Data();
        data.Url = MaskSecret(data.Url, settings.Secret);
        return Error(e.Kind(), MaskSecret(e.what(), settings.Secret), std::move(data));
    }

    // A 2xx answer, or a redirect to follow; made again as the retry rule says.
    Answer fetch(const std::string &url, const std::string &urlScheme, const std::string &hostHeader)
    {
        for (int attempt = 1;; ++attempt) {
            try {
                Answer got = exchange(url, urlScheme, hostHeader);
                if (got.status >= 200 && got.status <= 299)
                    return got;
                if (settings.FollowRedirects && IsFollowedRedirectStatus(got.status) && !got.location.empty())
                    return got;
                throw statusFailure(got);
            } catch (const Error &caught) {
                if (caught.Kind() != ErrorKind::Network)
                    throw;
                const Error e = masked(caught);
                slowDownAfter(e);
                if (attempt > settings.Retries || !IsRetryable(e))
                    throw e;
                const double wait = RetryWaitSeconds(attempt, settings.RetryWaitSeconds, e.Data().RetryAfterSeconds);
                if (retryListener)
                    retryListener(e, attempt, wait);
                pauseUntil(Clock::now() +
                           std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(wait)));
            }
        }
    }
};

HttpClient::HttpClient(HttpSettings settings, const std::atomic_bool *stop)
{
    if (settings.Scheme != "http" && settings.Scheme != "https")
        throw std::invalid_argument("The scheme must be \"http\" or \"https\", not \"" + settings.Scheme + "\".");
    settings.DelaySeconds = std::max(0.0, settings.DelaySeconds);
    settings.Retries = std::max(0, settings.Retries);
    settings.RetryWaitSeconds = std::max(0.0, settings.RetryWaitSeconds);
    m_impl = std::make_unique<Impl>(std::move(settings), stop);
    initialiseCurl();
    m_impl->multi.reset(curl_multi_init());
    m_impl->easy.reset(curl_easy_init());
    if (!m_impl->multi || !m_impl->easy)
        throw HttpFailure("The HTTP client could not be created.");
    m_impl->setUp();
}

HttpClient::~HttpClient() = default;

const HttpSettings &HttpClient::Settings() const
{
    return m_impl->settings;
}

double HttpClient::Delay() const
{
    return m_impl->delaySeconds;
}

void HttpClient::SetRetryListener(RetryListener listener)
{
    m_impl->retryListener = std::move(listener);
}

void HttpClient::SetRequestGate(RequestGate gate)
{
    m_impl->requestGate = std::move(gate);
}

void HttpClient::SetPaceListener(PaceListener listener)
{
    m_impl->paceListener = std::move(listener);
}

const std::string &HttpClient::ContentType() const
{
    return m_impl->lastContentType;
}

std::uint64_t HttpClient::RequestCount() const
{
    return m_impl->requestCount;
}

std::string HttpClient::HostHeader(const std::string &url)
{
    ParsedUrl parsed = parseUrl(url);
    if (parsed.hostHeader.empty())
        throw HttpFailure("Invalid URL: no host name");
    return parsed.hostHeader;
}

std::string HttpClient::Get(const std::string &url)
{
    try {
        return get(url);
    } catch (const Error &e) {
        if (e.Kind() != ErrorKind::Network)
            throw;
        throw m_impl->masked(e);
    }
}

std::string HttpClient::get(const std::string &url)
{
    Impl &impl = *m_impl;
    impl.throwIfStopped();

    // One scheme only; libcurl is told the same, this just says it clearly.
    ParsedUrl parsed = parseUrl(url);
    if (parsed.scheme != impl.settings.Scheme)
        throw HttpFailure("Unsupported protocol \"" + parsed.scheme + "\": only " + impl.settings.Scheme +
                          ":// pages are fetched.");
    if (parsed.hostHeader.empty())
        throw HttpFailure("Invalid URL: no host name");

    std::string current = url;
    for (int redirects = 0;; ++redirects) {
        Answer got = impl.fetch(current, parsed.scheme, parsed.hostHeader);
        if (got.status >= 200 && got.status <= 299) {
            impl.lastContentType = std::move(got.contentType);
            return std::move(got.body);
        }
        if (redirects == MaxRedirects)
            throw HttpFailure("More than " + std::to_string(MaxRedirects) + " redirects in a row.",
                              HttpFailureKind::Redirect, HttpFailureDetail::TooManyRedirects,
                              static_cast<int>(got.status));
        current = RedirectTarget(current, got.location);
        parsed = parseUrl(current);
    }
}

} // namespace kestrel

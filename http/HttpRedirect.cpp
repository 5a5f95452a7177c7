/*
 * Decides whether a redirect may be followed and to which absolute URL. RedirectTarget parses the
 * asked URL into a libcurl URL handle, notes its origin, resolves the Location on that same
 * handle, and compares the two origins before it returns the new URL. The handle and the strings
 * libcurl allocates are held by owning pointers, so the throwing paths release them too.
 */
#include "http/HttpRedirect.h"

#include "http/HttpClient.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <memory>

namespace kestrel {
namespace {

struct UrlDeleter {
    void operator()(CURLU *url) const { curl_url_cleanup(url); }
};
struct CurlStringDeleter {
    void operator()(char *text) const { curl_free(text); }
};

using UrlHandle = std::unique_ptr<CURLU, UrlDeleter>;

struct Origin {
    std::string scheme;
    std::string host;
    std::string port;
};

// Returns an empty string when libcurl has no such part or fails, so callers test for empty
// instead of an error code.
std::string part(CURLU *url, CURLUPart which, unsigned int flags = 0)
{
    char *text = nullptr;
    if (curl_url_get(url, which, &text, flags) != CURLUE_OK || !text)
        return {};
    const std::unique_ptr<char, CurlStringDeleter> owned(text);
    std::string result(text);
    // Scheme and host compare without regard to case; other parts, such as the path, must keep
    // theirs.
    if (which == CURLUPART_SCHEME || which == CURLUPART_HOST)
        std::transform(result.begin(), result.end(), result.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return result;
}

Origin originOf(CURLU *url)
{
    return {part(url, CURLUPART_SCHEME), part(url, CURLUPART_HOST), part(url, CURLUPART_PORT, CURLU_DEFAULT_PORT)};
}

} // namespace

bool IsFollowedRedirectStatus(long status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

std::string RedirectTarget(const std::string &from, const std::string &location)
{
    UrlHandle url(curl_url());
    if (!url)
        throw HttpFailure("Out of memory.");
    if (curl_url_set(url.get(), CURLUPART_URL, from.c_str(), 0) != CURLUE_OK)
        throw HttpFailure("Invalid URL: " + from);
    // Must be read before the Location is set, because that overwrites the URL in this handle.
    const Origin source = originOf(url.get());
    // Relative to the URL asked, as a browser reads it.
    if (curl_url_set(url.get(), CURLUPART_URL, location.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
        throw HttpFailure("The redirect from " + from + " to \"" + location +
                              "\" is not followed: the location is not a valid URL.",
                          HttpFailureKind::Redirect, HttpFailureDetail::RedirectNotValid);
    // Credentials in a Location would make libcurl send an Authorization header.
    curl_url_set(url.get(), CURLUPART_USER, nullptr, 0);
    curl_url_set(url.get(), CURLUPART_PASSWORD, nullptr, 0);
    curl_url_set(url.get(), CURLUPART_OPTIONS, nullptr, 0);
    const Origin target = originOf(url.get());
    // Taken after the credentials are cleared, so the returned URL has none.
    std::string to = part(url.get(), CURLUPART_URL);

    const bool sameOrigin = target.scheme == source.scheme && target.host == source.host && target.port == source.port;
    // Ports are not compared here, since a plain upgrade already moves from 80 to 443.
    const bool upgrade = source.scheme == "http" && target.scheme == "https" && target.host == source.host;
    if (to.empty() || target.host.empty() || !(sameOrigin || upgrade))
        throw HttpFailure("The redirect from " + from + " to " + (to.empty() ? location : to) +
                              " is not followed: only the same host, or https:// of the same host, is followed.",
                          HttpFailureKind::Redirect, HttpFailureDetail::RedirectToOtherHost);
    return to;
}

} // namespace kestrel

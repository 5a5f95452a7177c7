#pragma once

namespace kestrel {

// What went wrong with a GET, for the account of a run and for the retry rule.
enum class HttpFailureKind {
    Status,     // the server answered with a status other than 2xx (an unfollowed 3xx included)
    TimeOut,    // no connection in time, the server silent too long, or the total limit
    Connection, // no connection, or it broke off
    Size,       // a body over the limit, or a response header too large
    Tls,        // the TLS handshake or the server's certificate failed
    Redirect,   // a redirect that may not be followed, or too many in a row
    Other,      // a bad URL, another scheme, an answer that is not HTTP...
};

// Which of Kestrel's own failure messages a failed GET carries, for a front
// end that tells it in its own language.
enum class HttpFailureDetail {
    None,
    HeaderTooLarge,      // "The response header is too large."
    TooManyRedirects,    // "More than 5 redirects in a row."
    RedirectNotValid,    // the redirect's location is not a valid URL
    RedirectToOtherHost, // the redirect leads off the host
    BodyTooLarge,        // "The page is larger than N bytes."
};

} // namespace kestrel

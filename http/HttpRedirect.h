#pragma once
#include <string>

namespace kestrel {

// Whether a status is a redirect that a client following redirects takes.
bool IsFollowedRedirectStatus(long status);

// The absolute URL that a redirect from `from` with this Location leads to, when
// it may be followed: to the same scheme, host and port, or from http:// to
// https:// of the same host. Throws HttpFailure(...) (HttpFailureKind::Redirect) naming both URLs
// otherwise.
std::string RedirectTarget(const std::string &from, const std::string &location);

} // namespace kestrel

#pragma once
#include <string>
#include <string_view>

namespace kestrel {

// The text with the value of every "appid" parameter (after "?", "&" or any other
// character that cannot be part of a longer name, in any case) written "***":
// what logs, the journal and messages show of a request to the item search service.
std::string MaskAppIdParameters(std::string_view text);

// The value as a query carries it: every byte but the unreserved ones written as %XX.
std::string PercentEncoded(std::string_view value);

// The same, and with every occurrence of the secret, as given and percent-encoded,
// written "***" wherever it stands (a path, a reason phrase that echoes the
// request). An empty secret masks only the parameters.
std::string MaskSecret(std::string_view text, std::string_view secret);

} // namespace kestrel

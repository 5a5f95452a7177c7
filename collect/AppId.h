#pragma once
#include <optional>
#include <string>

namespace kestrel {

// The item search service's application id: the environment's KESTREL_APP_ID,
// else the first line of idFile, else fromSettings; each trimmed of spaces and
// tabs; "" when none gives one. Never written anywhere. Throws Error (Option)
// for an id file that cannot be read or holds no id.
std::string ApplicationId(const std::optional<std::string>& idFile, const std::string& fromSettings);

// The first line of the text without the spaces and tabs around it.
std::string TrimmedAppId(std::string text);

} // namespace kestrel

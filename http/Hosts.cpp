/*
 * Chooses host names, letting an environment variable win over the caller's or the build's value.
 * Each variable is looked up on first use and kept in a function-local static, so later changes to
 * the environment go unnoticed.
 */
#include "http/Hosts.h"

#include "BuildConfig.h"

#include <cstdlib>
#include <optional>

namespace kestrel {
namespace {

std::optional<std::string> environmentHost(const char* name)
{
    const char* value = std::getenv(name);
    // A variable set to nothing counts as unset, so value_or falls back to the configured host.
    if (value == nullptr || *value == '\0')
        return std::nullopt;
    // Copied, since a later setenv or putenv may invalidate getenv's pointer.
    return std::string(value);
}

const std::optional<std::string>& mallHostFromEnvironment()
{
    static const std::optional<std::string> host = environmentHost("KESTREL_MALL_HOST");
    return host;
}

const std::optional<std::string>& storeHostFromEnvironment()
{
    static const std::optional<std::string> host = environmentHost("KESTREL_STORE_HOST");
    return host;
}

const std::optional<std::string>& searchHostFromEnvironment()
{
    static const std::optional<std::string> host = environmentHost("KESTREL_SEARCH_HOST");
    return host;
}

} // namespace

std::string SearchHostOr(const std::string& configured)
{
    return searchHostFromEnvironment().value_or(configured);
}

std::string MallHostOr(const std::string& configured)
{
    return mallHostFromEnvironment().value_or(configured);
}

std::string StoreHostOr(const std::string& configured)
{
    return storeHostFromEnvironment().value_or(configured);
}

const std::string& MallHost()
{
    // Static because callers get a reference, which stays valid after the return.
    static const std::string host = MallHostOr(KESTREL_DEFAULT_MALL_HOST);
    return host;
}

const std::string& StoreHost()
{
    static const std::string host = StoreHostOr(KESTREL_DEFAULT_STORE_HOST);
    return host;
}

} // namespace kestrel

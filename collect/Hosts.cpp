/*
 * Supplies the mall and store host names, each read from its environment variable, or from the
 * build's default when that is unset or empty, and fixed for the process at its first call.
 */
#include "collect/Hosts.h"

#include "BuildConfig.h"

#include <cstdlib>

namespace kestrel {
namespace {

std::string fromEnvironment(const char* name, const char* fallback)
{
    const char* value = std::getenv(name);
    return (value != nullptr && *value != '\0') ? std::string(value) : std::string(fallback);
}

} // namespace

const std::string& MallHost()
{
    static const std::string host = fromEnvironment("KESTREL_MALL_HOST", KESTREL_DEFAULT_MALL_HOST);
    return host;
}

const std::string& StoreHost()
{
    static const std::string host = fromEnvironment("KESTREL_STORE_HOST", KESTREL_DEFAULT_STORE_HOST);
    return host;
}

} // namespace kestrel

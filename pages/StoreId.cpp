#include "pages/CompiledRules.h"
#include "pages/StorePage.h"

namespace kestrel {

std::string StoreIdFromUrl(const TStorePage& page)
{
    return StoreIdFromUrl(page, DefaultRules());
}

std::string StoreIdFromUrl(const TStorePage& page, const TCompiledRules& rules)
{
    return rules.StoreIdPattern().FirstGroup(page.StoreUrl);
}

} // namespace kestrel

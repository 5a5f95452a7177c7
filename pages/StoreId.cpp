/*
 * Takes a store's id from its URL with the rules' id pattern, using DefaultRules when none are
 * given.
 */
#include "pages/CompiledRules.h"
#include "pages/StorePage.h"

namespace kestrel {

std::string StoreIdFromUrl(const StoreRecord& page)
{
    return StoreIdFromUrl(page, DefaultRules());
}

std::string StoreIdFromUrl(const StoreRecord& page, const CompiledRules& rules)
{
    return rules.StoreIdPattern().FirstGroup(page.StoreUrl);
}

} // namespace kestrel

/*
 * Reads a store's id out of its address with a pattern compiled once, on the first call.
 */
#include "collect/Hosts.h"
#include "collect/Pattern.h"
#include "collect/StorePage.h"

namespace kestrel {

std::string StoreIdFromUrl(const TStorePage& page)
{
    // Escaped, a dot in the host matches only a dot.
    static const TPattern pattern("http://" + TPattern::Escape(StoreHost()) + "/([^/]+)/");
    return pattern.FirstGroup(page.StoreUrl);
}

} // namespace kestrel

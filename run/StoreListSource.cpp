/*
 * Feeds a fixed list of stores to the taker, committing after each full chunk: 250 ids bring
 * EndPage after 100 and 200.
 */
#include "run/StoreListSource.h"

#include "pages/CompiledRules.h"

namespace kestrel {

void StoreListSource::Walk(const Category&, IStoreTaker& taker)
{
    taker.Tell(ListingStarted{1, 1});
    int taken = 0;
    for (const std::string& id : m_storeIds) {
        if (taker.Stopped())
            return;
        taker.Take(m_rules.StoreUrl(id));
        if (++taken % StoresPerChunk == 0)
            taker.EndPage();
    }
}

} // namespace kestrel

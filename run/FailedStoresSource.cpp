/*
 * Hands the taker the store links kept as failed for the sub-category, ending a page after each
 * full chunk of StoresPerChunk.
 */
#include "run/FailedStoresSource.h"

#include "run/StoreSink.h"

namespace kestrel {

void FailedStoresSource::Walk(const Category& subCategory, IStoreTaker& taker)
{
    int taken = 0;
    for (const std::string& storeUrl : m_store.FailedStoreUrls(subCategory.SubCategoryId)) {
        if (taker.Stopped())
            return;
        taker.Take(storeUrl);
        if (++taken % StoresPerChunk == 0)
            taker.EndPage();
    }
}

} // namespace kestrel

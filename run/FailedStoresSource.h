#pragma once
#include "run/StoreSource.h"

namespace kestrel {

class IStoreSink;

// The store pages that failed in the last run of the sub-category, and nothing
// else: a failure stays journalled until its store is stored or fails again.
class FailedStoresSource final : public IStoreSource {
public:
    explicit FailedStoresSource(IStoreSink& store) : m_store(store) {}

    void Walk(const Category& subCategory, IStoreTaker& taker) override;

private:
    IStoreSink& m_store;
};

} // namespace kestrel

#pragma once
#include "pages/StoreIdList.h"
#include "run/StoreSource.h"

#include <utility>

namespace kestrel {

class CompiledRules;

// A list of store ids instead of listings: its stores are the stores of each
// sub-category asked, committed a chunk at a time.
class StoreListSource final : public IStoreSource {
public:
    StoreListSource(StoreIdList storeIds, const CompiledRules& rules) : m_storeIds(std::move(storeIds)), m_rules(rules)
    {
    }

    void Walk(const Category& subCategory, IStoreTaker& taker) override;

private:
    StoreIdList m_storeIds;
    const CompiledRules& m_rules;
};

} // namespace kestrel

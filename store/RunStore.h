#pragma once
#include "collect/RunStore.h"

namespace kestrel {

class TDM;

// The collection run's store on a database session: one statement per call,
// each under the session's lock, so the check-list editor can work beside a run.
class TDMRunStore final : public IRunStore {
public:
    explicit TDMRunStore(TDM& dm) : m_dm(dm) {}

    void CategoryNames(std::int32_t subCategoryId, std::string& categoryName,
                       std::string& subCategoryName) override;
    void DeleteStores(std::int32_t subCategoryId) override;
    void FindCategory(std::int32_t subCategoryId, TCategory& category) override;
    bool StoreExists(std::int32_t subCategoryId, const std::string& storeUrl) override;
    void InsertStore(const TStorePage& storePage, std::int32_t subCategoryId) override;

private:
    TDM& m_dm;
};

} // namespace kestrel

#include "store/RunStore.h"

#include "store/Catalogue.h"
#include "store/StoreTables.h"
#include "store/UnitDM.h"

namespace kestrel {

void TDMRunStore::CategoryNames(std::int32_t subCategoryId, std::string& categoryName,
                                std::string& subCategoryName)
{
    FindCategoryNames(m_dm.Session().Query(), subCategoryId, categoryName, subCategoryName);
}

void TDMRunStore::DeleteStores(std::int32_t subCategoryId)
{
    kestrel::DeleteStores(m_dm.Session().Query(), subCategoryId);
}

void TDMRunStore::FindCategory(std::int32_t subCategoryId, TCategory& category)
{
    kestrel::FindCategory(m_dm.Session().Query(), subCategoryId, category);
}

bool TDMRunStore::StoreExists(std::int32_t subCategoryId, const std::string& storeUrl)
{
    return kestrel::StoreExists(m_dm.Session().Query(), subCategoryId, storeUrl);
}

void TDMRunStore::InsertStore(const TStorePage& storePage, std::int32_t subCategoryId)
{
    kestrel::InsertStore(m_dm.Session().Query(), storePage, subCategoryId);
}

} // namespace kestrel

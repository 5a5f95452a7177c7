#pragma once
#include "collect/Category.h"

#include <cstdint>
#include <string>

namespace kestrel {

struct TStorePage;

// What the collection run needs of the place it keeps stores. The database
// implements it; the run knows no SQL.
class IRunStore {
public:
    virtual ~IRunStore() = default;
    // The two names of a sub-category; both empty when the catalogue has no such row.
    virtual void CategoryNames(std::int32_t subCategoryId, std::string& categoryName,
                               std::string& subCategoryName) = 0;
    virtual void DeleteStores(std::int32_t subCategoryId) = 0;
    // Fills the row of that sub-category; leaves it untouched when there is none.
    virtual void FindCategory(std::int32_t subCategoryId, TCategory& category) = 0;
    virtual bool StoreExists(std::int32_t subCategoryId, const std::string& storeUrl) = 0;
    virtual void InsertStore(const TStorePage& storePage, std::int32_t subCategoryId) = 0;
};

} // namespace kestrel

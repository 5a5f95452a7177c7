#include "pages/Category.h"
#include "pages/CompiledRules.h"

#include <string>

namespace kestrel {

std::string TCategory::Url() const
{
    return Url(DefaultRules());
}

std::string TCategory::Url(const TCompiledRules& rules) const
{
    return rules.ListingUrl(CategoryId, SubCategoryId);
}

} // namespace kestrel

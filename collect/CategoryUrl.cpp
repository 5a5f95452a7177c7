/*
 * Both forms take the listing URL from a rule set's ListingUrl, the short one from DefaultRules.
 */
#include "collect/Category.h"
#include "collect/CompiledRules.h"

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

/*
 * Builds a category's listing address from its two ids, with the built-in rules unless others are
 * passed.
 */
#include "pages/Category.h"
#include "pages/CompiledRules.h"

#include <string>

namespace kestrel {

std::string Category::Url() const
{
    return Url(DefaultRules());
}

std::string Category::Url(const CompiledRules& rules) const
{
    return rules.ListingUrl(CategoryId, SubCategoryId);
}

} // namespace kestrel

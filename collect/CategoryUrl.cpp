#include "collect/Hosts.h"
#include "collect/Category.h"

#include <string>

namespace kestrel {

std::string TCategory::Url() const
{
    return "http://" + MallHost() + "/category/" + std::to_string(CategoryId) + "/" +
           std::to_string(SubCategoryId) + "/stores/";
}

} // namespace kestrel

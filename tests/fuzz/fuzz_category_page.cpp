// Any bytes as a listing page: no crash, no hang; every store URL has the
// promised shape.
#include "http/Hosts.h"
#include "pages/CategoryPage.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    kestrel::CategoryPage page;
    page.ReadPage(std::string_view(reinterpret_cast<const char*>(data), size));
    const std::string prefix = "http://" + kestrel::StoreHost() + "/";
    for (const std::string& url : page.StoreUrls)
        if (url.compare(0, prefix.size(), prefix) != 0 || url.size() <= prefix.size() + 1 || url.back() != '/' ||
            url.find('/', prefix.size()) != url.size() - 1)
            std::abort();
    (void)page.GetCategoryName(" > ");
    return 0;
}

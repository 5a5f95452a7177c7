// Any bytes as a store profile page: no crash, no hang, and the two inquiry
// fields that share a pattern always agree with theirs.
#include "pages/StorePage.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    kestrel::StoreRecord page;
    page.StoreUrl = "http://store.shopping.yahoo.co.jp/x/";
    page.ReadPage(std::string_view(reinterpret_cast<const char*>(data), size));
    if (page.InquiryZipCode != page.ZipCode || page.InquiryAddress != page.Address ||
        page.StoreUrl != "http://store.shopping.yahoo.co.jp/x/")
        std::abort();
    return 0;
}

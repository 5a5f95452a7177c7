// Any bytes as a rules file: a clear rules error, or rules that write out and
// read back the same; and the bytes as a page read by the embedded-JSON and
// explain paths: no crash, no hang.
#include "pages/CompiledRules.h"
#include "pages/Explain.h"
#include "pages/ReadingRules.h"
#include "pages/StorePage.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

const kestrel::CompiledRules& jsonRules()
{
    static const kestrel::CompiledRules rules([] {
        kestrel::ReadingRules r = kestrel::BuiltInReadingRules();
        r.Store.Fields[0] = {kestrel::FieldRule::Kind::JsonPointer, {}, 1, "d", "/a/0/b"};
        return r;
    }());
    return rules;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    try {
        const kestrel::ReadingRules rules = kestrel::ReadRulesJson(bytes);
        if (kestrel::ReadRulesJson(kestrel::WriteRulesJson(rules)) != rules)
            std::abort();
    } catch (const kestrel::Error& e) {
        if (e.Kind() != kestrel::ErrorKind::Rules)
            throw;
    }
    kestrel::StoreRecord page;
    page.ReadPage("<script id=\"d\">" + std::string(bytes) + "</script>", jsonRules());
    kestrel::ExplainStorePage(bytes, kestrel::DefaultRules());
    kestrel::ExplainListingPage(bytes, kestrel::DefaultRules());
    return 0;
}

#include "pages/StorePage.h"

#include "pages/CompiledRules.h"
#include "pages/MatchBudget.h"
#include "pages/Pattern.h"
#include "text/Decode.h"

namespace kestrel {
void TStorePage::ParsePage(std::string_view responseContent)
{
    ParsePage(responseContent, DefaultRules());
}

std::vector<std::string> TStorePage::ParsePage(std::string_view responseContent, const TCompiledRules& rules,
                                               std::string_view contentType, const TMatchBudget* budget)
{
    const std::string text = DecodeHtml(responseContent, rules.StoreCodePage(contentType, responseContent));
    // The page's budget starts once the page is decoded: decoding a large page is not a pattern's work.
    TMatchBudget page = budget ? budget->ForPage() : TMatchBudget().ForPage();
    std::vector<std::size_t> bounded;
    std::array<std::string, StorePageFieldCount> values = rules.ReadStoreFields(text, page, bounded);
    for (std::size_t i = 0; i < StorePageFieldCount; ++i)
        this->*StorePageFields[i].Member = std::move(values[i]);
    Gone = rules.StoreGone(text, page);
    std::vector<std::string> names;
    for (const std::size_t i : bounded)
        names.emplace_back(StorePageFields[i].Name);
    return names;
}

bool YieldedNoField(const TStorePage& page)
{
    for (std::size_t i = 0; i < StorePageFieldCount; ++i)
        if (!(page.*StorePageFields[i].Member).empty())
            return false;
    return true;
}

std::string TStorePage::GetText(std::string_view input, std::string_view pattern)
{
    return TPattern(pattern).FirstGroup(input);
}

} // namespace kestrel

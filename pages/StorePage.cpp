/*
 * Fills a StoreRecord from the bytes of a downloaded profile page. ReadPage decodes them to text
 * first, has the compiled rules read the sixteen page fields and the gone mark from it under one
 * shared budget, and returns the names of the fields that hit a bound.
 */
#include "pages/StorePage.h"

#include "pages/CompiledRules.h"
#include "pages/MatchBudget.h"
#include "pages/Pattern.h"
#include "text/Decode.h"

namespace kestrel {
void StoreRecord::ReadPage(std::string_view responseContent)
{
    ReadPage(responseContent, DefaultRules());
}

std::vector<std::string> StoreRecord::ReadPage(std::string_view responseContent, const CompiledRules& rules,
                                               std::string_view contentType, const MatchBudget* budget)
{
    const std::string text = DecodeHtml(responseContent, rules.StoreCodePage(contentType, responseContent));
    // The page's budget starts once the page is decoded: decoding a large page is not a pattern's work.
    MatchBudget page = budget ? budget->ForPage() : MatchBudget().ForPage();
    std::vector<std::size_t> bounded;
    std::array<std::string, StorePageFieldCount> values = rules.ReadStoreFields(text, page, bounded);
    // values[i] belongs to StorePageFields[i], so that table and the rules' fields must keep the
    // same order. Empty values are written too, so a reused record keeps no field of an earlier
    // page.
    for (std::size_t i = 0; i < StorePageFieldCount; ++i)
        this->*StorePageFields[i].Member = std::move(values[i]);
    Gone = rules.StoreGone(text, page);
    std::vector<std::string> names;
    for (const std::size_t i : bounded)
        names.emplace_back(StorePageFields[i].Name);
    return names;
}

bool YieldedNoField(const StoreRecord& page)
{
    for (std::size_t i = 0; i < StorePageFieldCount; ++i)
        if (!(page.*StorePageFields[i].Member).empty())
            return false;
    return true;
}

std::string StoreRecord::GetText(std::string_view input, std::string_view pattern)
{
    return Pattern(pattern).FirstGroup(input);
}

} // namespace kestrel

/*
 * Compiles a set of reading rules once, then uses the result to build listing URLs and to pull the
 * store fields out of a page's text. The constructor settles the host names before anything is
 * compiled, because the patterns are expanded with them, and turns a bad pattern or JSON pointer
 * into an ERulesError that names its key. When a page is read, a field with a compiled pattern is
 * searched for in the text; a field without one is looked up by pointer in the JSON of a script
 * element.
 */
#include "collect/CompiledRules.h"

#include "collect/EmbeddedJson.h"
#include "collect/Hosts.h"
#include "collect/MatchBudget.h"
#include "collect/StorePage.h"

#include <map>
#include <optional>
#include <stdexcept>

namespace kestrel {
namespace {

// Only std::invalid_argument is translated, so the message carries the rule's key; anything else,
// such as running out of memory, passes through unchanged.
std::unique_ptr<TPattern> compile(const std::string& key, const std::string& pattern, const TReadingRules& rules)
{
    try {
        return std::make_unique<TPattern>(ExpandHostPlaceholders(pattern, rules.MallHost, rules.StoreHost));
    } catch (const std::invalid_argument& e) {
        throw ERulesError("rules: \"" + key + "\": " + e.what());
    }
}

std::string key(std::size_t field)
{
    // StoreFields has one entry ahead of the rule fields, so field 0 takes its name from
    // StoreFields[1].
    return std::string("store.fields.") + StoreFields[field + 1].Name;
}

void replaceAll(std::string& text, std::string_view placeholder, const std::string& value)
{
    // The search resumes after the inserted value, so a value that itself contains the placeholder
    // is not expanded again and cannot loop forever.
    for (std::size_t at = text.find(placeholder); at != std::string::npos;
         at = text.find(placeholder, at + value.size()))
        text.replace(at, placeholder.size(), value);
}

} // namespace

TCompiledRules::TCompiledRules(TReadingRules rules) : m_rules(std::move(rules))
{
    // Must come before the compile calls below, which read both hosts from m_rules; ListingUrl
    // uses the settled mall host too.
    m_rules.MallHost = MallHostOr(m_rules.MallHost);
    m_rules.StoreHost = StoreHostOr(m_rules.StoreHost);
    const TListingRules& l = m_rules.Listing;
    m_nextPage = compile("listing.next_page_pattern", l.NextPagePattern, m_rules);
    m_storeLink = compile("listing.store_link_pattern", l.StoreLinkPattern, m_rules);
    m_subCategoryLink = compile("listing.sub_category_link_pattern", l.SubCategoryLinkPattern, m_rules);
    m_categoryName = compile("listing.category_name_pattern", l.CategoryNamePattern, m_rules);
    m_storeId = compile("store.id_pattern", m_rules.Store.IdPattern, m_rules);
    for (std::size_t i = 0; i < StorePageFieldCount; ++i) {
        const TFieldRule& field = m_rules.Store.Fields[i];
        if (field.Source == TFieldRule::Kind::Pattern) {
            m_fields[i] = compile(key(i) + ".pattern", field.Pattern, m_rules);
            continue;
        }
        // The pointer is built only to check its syntax at load time and is then dropped.
        // m_fields[i] stays null, which is how ReadStoreFields recognises a pointer field.
        try {
            nlohmann::json::json_pointer pointer(field.Pointer);
        } catch (const nlohmann::json::exception& e) {
            throw ERulesError("rules: \"" + key(i) + ".pointer\": not a JSON pointer: " + e.what());
        }
    }
}

TCompiledRules::~TCompiledRules() = default;

std::string TCompiledRules::ListingUrl(std::int32_t categoryId, std::int32_t subCategoryId) const
{
    std::string url = m_rules.Listing.Url;
    replaceAll(url, "{scheme}", m_rules.Scheme);
    replaceAll(url, "{mall_host}", m_rules.MallHost);
    replaceAll(url, "{category_id}", std::to_string(categoryId));
    replaceAll(url, "{sub_category_id}", std::to_string(subCategoryId));
    return url;
}

std::array<std::string, StorePageFieldCount> TCompiledRules::ReadStoreFields(std::string_view text) const
{
    // Starts a fresh budget and discards the list of fields that hit a limit; callers that need
    // either use the other overload.
    TMatchBudget budget;
    std::vector<std::size_t> bounded;
    return ReadStoreFields(text, budget, bounded);
}

std::array<std::string, StorePageFieldCount>
TCompiledRules::ReadStoreFields(std::string_view text, TMatchBudget& budget, std::vector<std::size_t>& bounded) const
{
    std::array<std::string, StorePageFieldCount> values;
    // Each embedded document is parsed once per page, however many fields read it.
    std::map<std::string, std::optional<nlohmann::json>, std::less<>> documents;
    for (std::size_t i = 0; i < StorePageFieldCount; ++i) {
        const TFieldRule& field = m_rules.Store.Fields[i];
        if (const TPattern* pattern = m_fields[i].get()) {
            // Each field is searched over the whole page on its own.
            // Each field within an allowance of its own: one pattern gone wrong
            // leaves the others their time. A stop ends them all.
            TMatchBudget fieldBudget = budget.Anew();
            if (pattern->NthMatch(text, field.Match, values[i], &fieldBudget) == TMatchResult::LimitExceeded)
                bounded.push_back(i);
            continue;
        }
        auto found = documents.find(field.ScriptId);
        if (found == documents.end()) {
            std::optional<nlohmann::json> document;
            if (const auto script = FindScriptElement(text, field.ScriptId))
                document = ParseEmbeddedJson(script->Text);
            // A script element that was not found is stored as an empty optional, so later fields
            // with the same id do not search the page again.
            found = documents.emplace(field.ScriptId, std::move(document)).first;
        }
        // Without a document the field keeps its empty string.
        if (found->second)
            values[i] = ScalarAt(*found->second, nlohmann::json::json_pointer(field.Pointer));
    }
    return values;
}

const TCompiledRules& DefaultRules()
{
    // Built on the first call and shared from then on; if construction throws, the next call tries
    // again.
    static const TCompiledRules rules(BuiltInReadingRules());
    return rules;
}

std::shared_ptr<const TCompiledRules> LoadCompiledRules(const std::string& path)
{
    return std::make_shared<const TCompiledRules>(LoadRulesFile(path));
}

} // namespace kestrel

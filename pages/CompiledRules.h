#pragma once
#include "pages/Pattern.h"
#include "pages/ReadingRules.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kestrel {

// Reading rules ready for the readers: hosts as the environment variables
// override them, every pattern compiled once. Immutable, so one object can
// serve every page of a run on any thread.
class CompiledRules {
public:
    // Throws Error (Rules) naming the key of a pattern that does not compile.
    explicit CompiledRules(ReadingRules rules);
    ~CompiledRules();
    CompiledRules(const CompiledRules&) = delete;
    CompiledRules& operator=(const CompiledRules&) = delete;

    // The rules with the hosts in effect.
    const ReadingRules& Rules() const { return m_rules; }
    // The store host as the rules name it, before an environment variable overrides it.
    const std::string& NamedStoreHost() const { return m_namedStoreHost; }

    // The store URL of a store id: "{scheme}://{store_host}/ID/".
    std::string StoreUrl(std::string_view storeId) const;
    // The URL of a store's profile page: its store URL and the rules' profile page.
    std::string ProfilePageUrl(const std::string& storeUrl) const { return storeUrl + m_rules.Store.ProfilePage; }

    const Pattern& NextPagePattern() const { return *m_nextPage; }
    const Pattern& StoreLinkPattern() const { return *m_storeLink; }
    const Pattern& SubCategoryLinkPattern() const { return *m_subCategoryLink; }
    const Pattern& CategoryNamePattern() const { return *m_categoryName; }
    const Pattern& StoreIdPattern() const { return *m_storeId; }
    // The field's pattern; nullptr for a field read from embedded JSON or from several rules.
    const Pattern* FieldPattern(std::size_t field) const { return m_fields[field].Pattern.get(); }

    // The first listing page of a category.
    std::string ListingUrl(std::int32_t categoryId, std::int32_t subCategoryId) const;

    // The sixteen fields, CompanyName..BusinessDay, from a decoded profile page.
    std::array<std::string, StorePageFieldCount> ReadStoreFields(std::string_view text) const;
    // The same, the fields sharing the budget (a page's, MatchBudget::ForPage), each
    // within a part of it and its stop; bounded gets the fields (0 for CompanyName)
    // whose pattern hit a bound: they are empty.
    std::array<std::string, StorePageFieldCount> ReadStoreFields(std::string_view text, MatchBudget& budget,
                                                                 std::vector<std::size_t>& bounded) const;

    // What one field's rule gives, for --explain.
    std::string ReadStoreField(std::size_t field, std::string_view text) const;

    // The page says the store is no longer in the mall (never without a "gone" rule).
    bool StoreGone(std::string_view text) const;
    // The same within a part of the page's budget.
    bool StoreGone(std::string_view text, const MatchBudget& budget) const;

    // The code page a profile page is read with: the rules' own, or for "auto"
    // the charset of the Content-Type, then of the page's <meta>, else UTF-8.
    int StoreCodePage(std::string_view contentType, std::string_view page) const;

    // The item search service's host, as KESTREL_SEARCH_HOST overrides it; "" without the service.
    const std::string& SearchHost() const { return m_searchHost; }
    // One request of the item search service: appId in clear text, so the URL is never logged as is.
    std::string ItemSearchUrl(const std::string& appId, std::int32_t subCategoryId, long start, long priceFrom,
                              long priceTo, long results = 100) const;
    // Whether the service's URL names how many hits it asks for ("{results}").
    bool ItemSearchAsksResults() const
    {
        return m_rules.ItemSearch && m_rules.ItemSearch->Url.find("{results}") != std::string::npos;
    }
    // A failed store page whose status says the store has left the mall.
    bool StoreGoneStatus(int status) const
    {
        return m_rules.Store.Gone && m_rules.Store.Gone->Status && *m_rules.Store.Gone->Status == status;
    }

    // A compiled field rule: the pattern of a pattern rule, the parts of a joined or first-of rule.
    struct CompiledField {
        std::unique_ptr<kestrel::Pattern> Pattern;
        std::vector<CompiledField> Parts;
    };

private:
    ReadingRules m_rules;
    std::string m_namedStoreHost;
    std::unique_ptr<Pattern> m_nextPage;
    std::unique_ptr<Pattern> m_storeLink;
    std::unique_ptr<Pattern> m_subCategoryLink;
    std::unique_ptr<Pattern> m_categoryName;
    std::unique_ptr<Pattern> m_storeId;
    std::array<CompiledField, StorePageFieldCount> m_fields;
    CompiledField m_gone;
    std::string m_searchHost;
};

// The built-in rules, compiled on first use (hosts from the build and the
// environment, as MallHost() and StoreHost() give them).
const CompiledRules& DefaultRules();

// A rules file read, checked and compiled; throws Error (Rules).
std::shared_ptr<const CompiledRules> LoadCompiledRules(const std::string& path);

// The rules given, or the built-in rules when none are: the one place that
// decides what "no rules file" means.
std::shared_ptr<const CompiledRules> RulesOrBuiltIn(std::shared_ptr<const CompiledRules> given);

} // namespace kestrel

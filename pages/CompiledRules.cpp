/*
 * Compiles a set of reading rules once, then uses them to build URLs, read the fields of a store
 * page and tell whether the store is gone. The constructor settles the hosts before it compiles,
 * because a pattern may hold host placeholders. Field rules can nest, and the compiled tree
 * mirrors the rule tree index for index, so that readField walks both together. During one read
 * the fields share their parsed JSON documents, and a match budget limits the work of the
 * patterns.
 */
#include "pages/CompiledRules.h"

#include "http/Hosts.h"
#include "pages/EmbeddedJson.h"
#include "pages/Explain.h"
#include "pages/MatchBudget.h"
#include "pages/StorePage.h"
#include "text/Decode.h"
#include "text/SecretMask.h"

#include <cctype>
#include <map>
#include <optional>
#include <stdexcept>

namespace kestrel {
namespace {

// The rules passed must already carry the hosts in effect, since they are written into the pattern
// before it compiles. A pattern that is refused with std::invalid_argument becomes an Error naming
// the key, so the user can find the entry in the rules.
std::unique_ptr<Pattern> compile(const std::string& key, const std::string& pattern, const ReadingRules& rules)
{
    try {
        return std::make_unique<Pattern>(ExpandHostPlaceholders(pattern, rules.MallHost, rules.StoreHost));
    } catch (const std::invalid_argument& e) {
        throw Error(ErrorKind::Rules, "rules: \"" + key + "\": " + e.what());
    }
}

std::string key(std::size_t field)
{
    return std::string("store.fields.") + StorePageFields[field].Name;
}

using Documents = std::map<std::string, std::optional<nlohmann::json>, std::less<>>;
using CompiledField = CompiledRules::CompiledField;

// Calls itself for the parts of a joined or first-of rule and lengthens the key on the way down: a
// bad pattern in the second part of a joined field is reported under a key ending in
// ".join.1.pattern".
CompiledField compileField(const std::string& where, const FieldRule& rule, const ReadingRules& rules)
{
    CompiledField compiled;
    if (rule.Source == FieldRule::Kind::Pattern)
        compiled.Pattern = compile(where + ".pattern", rule.Pattern, rules);
    if (rule.Source == FieldRule::Kind::JsonPointer) {
        try {
            // Built only to be checked, then dropped: a malformed pointer fails when the rules are
            // loaded, not when readField builds it again for a page.
            nlohmann::json::json_pointer pointer(rule.Pointer);
        } catch (const nlohmann::json::exception& e) {
            throw Error(ErrorKind::Rules, "rules: \"" + where + ".pointer\": not a JSON pointer: " + e.what());
        }
    }
    const char* key = rule.Source == FieldRule::Kind::Join ? ".join." : ".first.";
    // Parts are added in rule order, one for one, because readField uses the same index for the
    // rule and for its compiled part.
    for (std::size_t i = 0; i < rule.Parts.size(); ++i)
        compiled.Parts.push_back(compileField(where + key + std::to_string(i), rule.Parts[i], rules));
    return compiled;
}

// Each embedded document is parsed once per page, however many fields read it.
const std::optional<nlohmann::json>& document(Documents& documents, const std::string& scriptId, std::string_view text)
{
    // A failure is kept too: an empty optional is stored for a missing or unreadable script, so
    // later fields do not search for it again. The key is the script id alone, so one map must
    // serve one page text only. References into a std::map stay valid when entries are added.
    auto found = documents.find(scriptId);
    if (found == documents.end()) {
        std::optional<nlohmann::json> parsed;
        if (const auto script = FindScriptElement(text, scriptId))
            parsed = ParseEmbeddedJson(script->Text);
        found = documents.emplace(scriptId, std::move(parsed)).first;
    }
    return found->second;
}

// An empty result means the rule gave nothing. The compiled field must come from this same rule,
// as its pattern is used without a null check. hitBound is set but not cleared here, so the caller
// starts it at false; it stays set even if a later part of a first-of rule supplies the text.
std::string readField(const FieldRule& rule, const CompiledField& compiled, std::string_view text, Documents& documents,
                      MatchBudget& budget, bool& hitBound)
{
    switch (rule.Source) {
    case FieldRule::Kind::Pattern: {
        // Each field is searched over the whole page on its own.
        std::string group;
        // The flag lets the caller tell a search that was cut short from a pattern that is not in
        // the page.
        if (compiled.Pattern->NthMatch(text, rule.Match, group, &budget) == MatchResult::LimitExceeded)
            hitBound = true;
        return group;
    }
    case FieldRule::Kind::JsonPointer: {
        const auto& json = document(documents, rule.ScriptId, text);
        return json ? ScalarAt(*json, nlohmann::json::json_pointer(rule.Pointer)) : std::string();
    }
    case FieldRule::Kind::Join: {
        std::string joined;
        bool first = true;
        for (std::size_t i = 0; i < rule.Parts.size(); ++i) {
            std::string part = readField(rule.Parts[i], compiled.Parts[i], text, documents, budget, hitBound);
            // Empty parts are left out together with their separator: "A", "" and "B" joined by
            // "-" give "A-B", not "A--B".
            if (part.empty())
                continue;
            if (!first)
                joined += rule.Separator;
            joined += part;
            first = false;
        }
        return joined;
    }
    case FieldRule::Kind::First:
        // Stops at the first part that gives text, so the parts after it use none of the budget.
        for (std::size_t i = 0; i < rule.Parts.size(); ++i)
            if (std::string part = readField(rule.Parts[i], compiled.Parts[i], text, documents, budget, hitBound);
                !part.empty())
                return part;
        return {};
    }
    return {};
}

// A charset name the decoder reads, as a code page; 0 for any other.
int codePageOfCharset(std::string_view name)
{
    // "x-euc-jp" becomes "XEUCJP" here. The cast to unsigned char is needed because std::toupper
    // is undefined for negative values.
    std::string key;
    for (const char c : name)
        if (c != '-' && c != '_')
            key += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (key == "UTF8")
        return CodePageUtf8;
    if (key == "EUCJP" || key == "XEUCJP")
        return CodePageEucJp;
    return 0;
}

// The charset parameter of a Content-Type value, "" when it has none.
std::string charsetParameter(std::string_view contentType)
{
    // Needs a semicolon before the parameter: "text/html; charset=EUC-JP" gives "EUC-JP". The
    // pattern is compiled on the first call and kept.
    static const Pattern pattern(R"re((?i);\s*charset\s*=\s*"?([A-Za-z0-9_.:\-]+))re");
    return pattern.FirstGroup(contentType);
}

// The search goes on after the inserted value, so a value that contains the placeholder is not
// expanded again. The placeholder must not be empty, or the loop would find it at each step and
// never end.
void replaceAll(std::string& text, std::string_view placeholder, const std::string& value)
{
    for (std::size_t at = text.find(placeholder); at != std::string::npos;
         at = text.find(placeholder, at + value.size()))
        text.replace(at, placeholder.size(), value);
}

} // namespace

// m_namedStoreHost is copied from m_rules, not from the parameter, which has been moved from by
// then. This relies on m_rules being declared first, and it keeps the host as it was before the
// override below.
CompiledRules::CompiledRules(ReadingRules rules) : m_rules(std::move(rules)), m_namedStoreHost(m_rules.StoreHost)
{
    // Must come before the first compile call: the patterns take their hosts from m_rules and are
    // not compiled again.
    m_rules.MallHost = MallHostOr(m_rules.MallHost);
    m_rules.StoreHost = StoreHostOr(m_rules.StoreHost);
    const ListingRules& l = m_rules.Listing;
    m_nextPage = compile("listing.next_page_pattern", l.NextPagePattern, m_rules);
    m_storeLink = compile("listing.store_link_pattern", l.StoreLinkPattern, m_rules);
    m_subCategoryLink = compile("listing.sub_category_link_pattern", l.SubCategoryLinkPattern, m_rules);
    m_categoryName = compile("listing.category_name_pattern", l.CategoryNamePattern, m_rules);
    m_storeId = compile("store.id_pattern", m_rules.Store.IdPattern, m_rules);
    for (std::size_t i = 0; i < StorePageFieldCount; ++i)
        m_fields[i] = compileField(key(i), m_rules.Store.Fields[i], m_rules);
    // A "gone" rule may have no page rule, for instance when it goes by status alone. m_gone then
    // stays empty, and StoreGone tests the same condition before it uses it.
    if (m_rules.Store.Gone && m_rules.Store.Gone->HasPageRule)
        m_gone = compileField("store.gone", m_rules.Store.Gone->Rule, m_rules);
    if (m_rules.ItemSearch)
        m_searchHost = SearchHostOr(m_rules.ItemSearch->Host);
}

CompiledRules::~CompiledRules() = default;

std::string CompiledRules::StoreUrl(std::string_view storeId) const
{
    return m_rules.Scheme + "://" + m_rules.StoreHost + "/" + std::string(storeId) + "/";
}

std::string CompiledRules::ListingUrl(std::int32_t categoryId, std::int32_t subCategoryId) const
{
    // Works on a copy of the template. A placeholder the template lacks is skipped without an
    // error.
    std::string url = m_rules.Listing.Url;
    replaceAll(url, "{scheme}", m_rules.Scheme);
    replaceAll(url, "{mall_host}", m_rules.MallHost);
    replaceAll(url, "{category_id}", std::to_string(categoryId));
    replaceAll(url, "{sub_category_id}", std::to_string(subCategoryId));
    return url;
}

// Gives the fields a fresh page budget and drops the list of bounded fields, so the caller cannot
// tell a field that hit a bound from one the page lacks.
std::array<std::string, StorePageFieldCount> CompiledRules::ReadStoreFields(std::string_view text) const
{
    MatchBudget page = MatchBudget().ForPage();
    std::vector<std::size_t> bounded;
    return ReadStoreFields(text, page, bounded);
}

std::array<std::string, StorePageFieldCount> CompiledRules::ReadStoreFields(std::string_view text, MatchBudget& budget,
                                                                            std::vector<std::size_t>& bounded) const
{
    std::array<std::string, StorePageFieldCount> values;
    // Lives for this one call, so fields that read the same script share one parse and nothing
    // carries over to the next page.
    Documents documents;
    for (std::size_t i = 0; i < StorePageFieldCount; ++i) {
        // Each field within a part of the page's budget: one pattern gone wrong
        // leaves the others time, and the page's end or a stop ends them all.
        MatchBudget fieldBudget = budget.Part();
        bool hitBound = false;
        values[i] = readField(m_rules.Store.Fields[i], m_fields[i], text, documents, fieldBudget, hitBound);
        // Indexes are appended in ascending order, and whatever the caller's vector already holds
        // is kept.
        if (hitBound)
            bounded.push_back(i);
    }
    return values;
}

// Reads one field with a new budget and no documents from earlier calls. Whether a bound was hit
// is not passed on. The index must be below StorePageFieldCount.
std::string CompiledRules::ReadStoreField(std::size_t field, std::string_view text) const
{
    Documents documents;
    MatchBudget budget;
    bool hitBound = false;
    return readField(m_rules.Store.Fields[field], m_fields[field], text, documents, budget, hitBound);
}

bool CompiledRules::StoreGone(std::string_view text) const
{
    MatchBudget budget;
    return StoreGone(text, budget);
}

bool CompiledRules::StoreGone(std::string_view text, const MatchBudget& budget) const
{
    // Without a page rule m_gone holds no pattern, so readField must not be reached.
    if (!m_rules.Store.Gone || !m_rules.Store.Gone->HasPageRule)
        return false;
    Documents documents;
    MatchBudget part = budget.Part();
    bool hitBound = false;
    // The text must equal the rule's value exactly: case and surrounding spaces count.
    return readField(m_rules.Store.Gone->Rule, m_gone, text, documents, part, hitBound) == m_rules.Store.Gone->Value;
}

// A code page fixed by the rules wins without a look at the header or the page. With "auto", a
// header naming "Shift_JIS" maps to 0 and is skipped, so a meta element naming "euc-jp" decides.
int CompiledRules::StoreCodePage(std::string_view contentType, std::string_view page) const
{
    if (m_rules.Store.CodePage != CodePageAuto)
        return m_rules.Store.CodePage;
    // A charset the decoder cannot read is passed over for the next source.
    if (const int fromHeader = codePageOfCharset(charsetParameter(contentType)))
        return fromHeader;
    if (const int fromMeta = codePageOfCharset(DeclaredCharset(page)))
        return fromMeta;
    return CodePageUtf8;
}

// Returns an empty string when the rules have no item search. The application id is put in last,
// so the other replacements do not touch its text, and percent-encoded, so its characters cannot
// break up the query.
std::string CompiledRules::ItemSearchUrl(const std::string& appId, std::int32_t subCategoryId, long start,
                                         long priceFrom, long priceTo, long results) const
{
    if (!m_rules.ItemSearch)
        return {};
    std::string url = m_rules.ItemSearch->Url;
    replaceAll(url, "{scheme}", m_rules.Scheme);
    replaceAll(url, "{search_host}", m_searchHost);
    replaceAll(url, "{sub_category_id}", std::to_string(subCategoryId));
    replaceAll(url, "{start}", std::to_string(start));
    replaceAll(url, "{results}", std::to_string(results));
    replaceAll(url, "{price_from}", std::to_string(priceFrom));
    replaceAll(url, "{price_to}", std::to_string(priceTo));
    replaceAll(url, "{app_id}", PercentEncoded(appId));
    return url;
}

const CompiledRules& DefaultRules()
{
    // C++ initialises a local static once, even when threads race for it. Hosts are read at that
    // moment, so a later change to the environment has no effect on these rules.
    static const CompiledRules rules(BuiltInReadingRules());
    return rules;
}

// For the built-in rules the pointer returned is not null but shares no ownership: its use_count()
// is 0, and dropping it deletes nothing. They are compiled here only if no rules are given and
// none were needed before.
std::shared_ptr<const CompiledRules> RulesOrBuiltIn(std::shared_ptr<const CompiledRules> given)
{
    if (given)
        return given;
    // The built-in rules live as long as the program: nothing to own.
    return std::shared_ptr<const CompiledRules>(std::shared_ptr<const CompiledRules>(), &DefaultRules());
}

std::shared_ptr<const CompiledRules> LoadCompiledRules(const std::string& path)
{
    return std::make_shared<const CompiledRules>(LoadRulesFile(path));
}

} // namespace kestrel

/*
 * Turns a JSON rules file into ReadingRules and back, and supplies the built-in rules.
 * LoadRulesFile reads the bytes and hands them to ReadRulesJson, which checks size, encoding and
 * nesting, parses, and passes the document to fromJson; that walks the sections and throws at the
 * first problem, naming its dotted key. Hosts are read before patterns, because a pattern is
 * compiled with the hosts put in. WriteRulesJson emits the same keys in a fixed order and leaves
 * out optional values that are not set.
 */
#include "pages/ReadingRules.h"

#include "BuildConfig.h"
#include "os/Paths.h"
#include "pages/EmbeddedJson.h"
#include "pages/Pattern.h"
#include "pages/StorePage.h"
#include "text/Decode.h"
#include "text/TextCodec.h"

#include <nlohmann/json.hpp>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <set>

namespace kestrel {

// A rules file names exactly the fields that a profile page yields.
static_assert(StorePageFields.size() == StorePageFieldCount);

namespace {

using nlohmann::json;
using nlohmann::ordered_json;

// The row pattern of the profile table, for a label.
std::string row(const char* label)
{
    // The label goes into the pattern unescaped, so it must hold no pattern characters; the
    // full-width parentheses in the labels below are ordinary characters to PCRE2. The value ends
    // at the first "<", so a cell with a tag inside does not match.
    return std::string("<tr><th>") + label + "</th><td>([^<]+)</td></tr>";
}

FieldRule patternRule(std::string pattern)
{
    return {FieldRule::Kind::Pattern, std::move(pattern), 1, {}, {}};
}

// ---- reading ---------------------------------------------------------------

[[noreturn]] void fail(const std::string& key, const std::string& problem)
{
    // The key goes into the message and, separately, into the error's data, where a caller can use
    // it without parsing text. As this never returns, functions such as codePage() can end with
    // it.
    ErrorData data;
    data.Key = key;
    throw Error(ErrorKind::Rules, "rules: \"" + key + "\": " + problem, std::move(data));
}

// Where the byte at offset lies, as a reader counts lines and characters.
ErrorData positionOf(std::string_view bytes, std::size_t offset)
{
    ErrorData data;
    data.Line = 1;
    data.Column = 1;
    for (std::size_t i = 0; i < offset && i < bytes.size(); ++i) {
        if (bytes[i] == '\n') {
            ++data.Line;
            data.Column = 1;
        } else if ((static_cast<unsigned char>(bytes[i]) & 0xC0) != 0x80) {
            // UTF-8 continuation bytes (10xxxxxx) do not count, so a column is a character. In a
            // second line of "é" in quotes, a space and x, the x is the seventh byte's neighbour
            // but stands in column 5.
            ++data.Column;
        }
    }
    return data;
}

std::string join(const std::string& parent, const std::string& key)
{
    // An empty parent is the top level: "delay" stays "delay", while "store" and "gone" give
    // "store.gone".
    return parent.empty() ? key : parent + "." + key;
}

// Checks that the object has exactly the keys named (the optional ones may be missing).
void checkKeys(const json& object, const std::string& where, std::initializer_list<const char*> required,
               std::initializer_list<const char*> optional = {})
{
    // Comes first because the key lookups that follow need an object.
    if (!object.is_object())
        fail(where.empty() ? "(top level)" : where, "must be an object");
    // Unknown keys first: a misspelt key is also a missing one, and its own name tells more.
    std::set<std::string> known(required.begin(), required.end());
    known.insert(optional.begin(), optional.end());
    for (const auto& item : object.items())
        if (known.count(item.key()) == 0)
            fail(join(where, item.key()), "unknown key");
    for (const char* key : required)
        if (!object.contains(key))
            fail(join(where, key), "missing key");
}

std::string text(const json& object, const std::string& where, const char* key)
{
    // at() throws nlohmann's own exception for a missing key, so the callers make sure of the key
    // first, through checkKeys() or contains().
    const json& value = object.at(key);
    if (!value.is_string())
        fail(join(where, key), "must be a string");
    return value.get<std::string>();
}

int codePage(const json& object, const std::string& where, bool automatic = false)
{
    const json& value = object.at("code_page");
    if (value.is_string()) {
        const std::string name = value.get<std::string>();
        // "auto" is accepted only where the caller allows it; elsewhere it falls through to the
        // error, whose list of known values leaves it out as well.
        if (automatic && name == "auto")
            return CodePageAuto;
        if (name == "UTF-8")
            return CodePageUtf8;
        if (name == "EUC-JP")
            return CodePageEucJp;
    } else if (value.is_number_integer()) {
        // Compared as long long before narrowing: 4295032297 is 2^32 + 65001 and could otherwise
        // pass for 65001 as an int.
        const auto number = value.get<long long>();
        if (number == CodePageUtf8 || number == CodePageEucJp)
            return static_cast<int>(number);
    }
    fail(join(where, "code_page"), "unknown code page " + value.dump() +
                                       " (known: \"UTF-8\" or 65001, \"EUC-JP\" or 51932" +
                                       (automatic ? ", \"auto\")" : ")"));
}

std::string host(const json& object, const char* key, const std::string& parent = {})
{
    const std::string where = join(parent, key);
    const std::string value = text(object, parent, key);
    // These characters would end the host part of a URL or put something else in its place, such
    // as a path, a query or a user name. A colon stays allowed for the port.
    if (value.empty() || value.find_first_of("/\\?#@ \t\r\n\"") != std::string::npos)
        fail(where, "must be a host name, optionally with \":port\"");
    return value;
}

// Compiles the pattern as the readers will; the message carries PCRE2's.
void checkPattern(const std::string& key, const std::string& pattern, const ReadingRules& rules)
{
    if (pattern.empty())
        fail(key, "empty pattern");
    try {
        // Compiled with the hosts put in, so rules.MallHost and rules.StoreHost must be filled
        // before the first call. The compiled pattern is thrown away; the rules keep the text with
        // its placeholders.
        const Pattern compiled(ExpandHostPlaceholders(pattern, rules.MallHost, rules.StoreHost));
        // A pattern's result is its group 1, so one without a capture could never yield a value.
        if (compiled.CaptureCount() < 1)
            fail(key, "the pattern has no group 1");
    } catch (const std::invalid_argument& e) {
        fail(key, e.what());
    }
}

void checkListingUrl(const std::string& url)
{
    static const std::set<std::string> known = {"scheme", "mall_host", "category_id", "sub_category_id"};
    for (std::size_t open = url.find('{'); open != std::string::npos; open = url.find('{', open + 1)) {
        const std::size_t close = url.find('}', open);
        // An opening brace that is never closed gives the name "", which is not in the known set,
        // so it is refused like a misspelt placeholder.
        const std::string name = close == std::string::npos ? "" : url.substr(open + 1, close - open - 1);
        if (known.count(name) == 0)
            fail("listing.url", "unknown placeholder at " + std::to_string(open) +
                                    " (known: {scheme}, {mall_host}, {category_id}, {sub_category_id})");
    }
}

// The listing URL reaches the HTTP client as it stands: only http and https,
// and no byte that could end a request line or a log line.
void checkListingUrlScheme(const std::string& url)
{
    for (std::size_t i = 0; i < url.size(); ++i) {
        const auto byte = static_cast<unsigned char>(url[i]);
        if (byte < 0x20 || byte == 0x7F)
            fail("listing.url", "control character at " + std::to_string(i));
    }
    // The prefix {scheme}:// is as narrow as the other two, since fromJson limits the scheme to
    // http or https before this runs. The comparison is case-sensitive.
    for (const char* start : {"{scheme}://", "http://", "https://"})
        if (url.compare(0, std::strlen(start), start) == 0)
            return;
    fail("listing.url", "must start with {scheme}://, http:// or https://");
}

// The profile page's path goes after the store's URL into the request line:
// no byte that would end it, start a fragment or read as another URL.
std::string profilePage(const json& store)
{
    const std::string page = text(store, "store", "profile_page");
    for (const char c : page) {
        const auto byte = static_cast<unsigned char>(c);
        // The lower bound covers the space, tabs and line ends; the upper one covers DEL and each
        // byte of a non-ASCII character, which therefore has to be written percent-encoded. An
        // empty text passes.
        if (byte <= 0x20 || byte >= 0x7F || c == '#' || c == '\\')
            fail("store.profile_page", "must be a path of printable ASCII characters without spaces, \"#\" or \"\\\"");
    }
    if (!page.empty() && page.front() == '/')
        fail("store.profile_page", "must not start with \"/\": the store's URL ends with one");
    return page;
}

// Rules within rules are bounded: a field that nests deeper is a mistake.
constexpr int MaxFieldRuleDepth = 8;

FieldRule fieldRule(const json& entry, const std::string& where, int depth = 0)
{
    if (!entry.is_object())
        fail(where, "must be an object");
    // The first telling key found picks the form, and checkKeys() then refuses keys of another
    // form: an entry with both "pattern" and "pointer" fails on "pointer" as an unknown key.
    FieldRule rule;
    if (entry.contains("pattern")) {
        checkKeys(entry, where, {"pattern"}, {"match"});
        rule.Source = FieldRule::Kind::Pattern;
        rule.Pattern = text(entry, where, "pattern");
        if (entry.contains("match")) {
            const json& match = entry.at("match");
            // Read as long long so that a huge number fails the range test instead of wrapping
            // into it. 2.0 is refused too, because JSON with a decimal point is not an integer
            // here.
            if (!match.is_number_integer() || match.get<long long>() < 1 || match.get<long long>() > 1000)
                fail(where + ".match", "must be a whole number from 1 to 1000");
            rule.Match = match.get<int>();
        }
        return rule;
    }
    if (entry.contains("script_id") || entry.contains("pointer")) {
        checkKeys(entry, where, {"script_id", "pointer"});
        rule.Source = FieldRule::Kind::JsonPointer;
        rule.ScriptId = text(entry, where, "script_id");
        if (rule.ScriptId.empty())
            fail(where + ".script_id", "must not be empty");
        rule.Pointer = text(entry, where, "pointer");
        try {
            // Built only to validate the syntax, for example that a non-empty pointer starts with
            // "/". The rule keeps the text.
            json::json_pointer pointer(rule.Pointer);
        } catch (const json::exception& e) {
            fail(where + ".pointer", "not a JSON pointer: " + std::string(e.what()));
        }
        return rule;
    }
    if (entry.contains("join") || entry.contains("first")) {
        const bool joined = entry.contains("join");
        const char* key = joined ? "join" : "first";
        if (joined)
            checkKeys(entry, where, {"join", "separator"});
        else
            checkKeys(entry, where, {"first"});
        rule.Source = joined ? FieldRule::Kind::Join : FieldRule::Kind::First;
        if (joined)
            rule.Separator = text(entry, where, "separator");
        const json& parts = entry.at(key);
        const std::string partsKey = where + "." + key;
        if (!parts.is_array() || parts.empty())
            fail(partsKey, "must be a list of one or more rules");
        // The outermost rule has depth 0, so combining rules may stand at depths 0 to 7. One at
        // depth 8 is refused, while a plain pattern there is still accepted.
        if (depth >= MaxFieldRuleDepth)
            fail(partsKey, "nested deeper than " + std::to_string(MaxFieldRuleDepth) + " levels");
        // The index becomes part of the key, so an error deep inside reads like
        // "store.fields.CompanyName.first.1.pattern". Order is kept, as it matters to both forms.
        for (std::size_t i = 0; i < parts.size(); ++i)
            rule.Parts.push_back(fieldRule(parts[i], partsKey + "." + std::to_string(i), depth + 1));
        return rule;
    }
    fail(where, "needs \"pattern\" (with an optional \"match\"), \"script_id\" and \"pointer\", \"join\" and "
                "\"separator\", or \"first\"");
}

// Every pattern of the rule and of the rules within it.
void checkFieldPatterns(const FieldRule& rule, const std::string& where, const ReadingRules& rules)
{
    if (rule.Source == FieldRule::Kind::Pattern)
        checkPattern(where + ".pattern", rule.Pattern, rules);
    // Only join and first rules have parts, so the key chosen for other kinds is never used.
    const char* key = rule.Source == FieldRule::Kind::Join ? ".join." : ".first.";
    for (std::size_t i = 0; i < rule.Parts.size(); ++i)
        checkFieldPatterns(rule.Parts[i], where + key + std::to_string(i), rules);
}

GoneRule goneRule(const json& entry, const ReadingRules& rules)
{
    if (!entry.is_object())
        fail("store.gone", "must be an object");
    GoneRule gone;
    // A copy, from which "status" and "value" are taken out. What remains must be a plain field
    // rule, because fieldRule() refuses keys it does not know. {"status": 410, "pattern": "p(.)",
    // "value": "x"} leaves {"pattern": "p(.)"}.
    json rule = entry;
    if (entry.contains("status")) {
        const json& status = entry.at("status");
        if (!status.is_number_integer() || status.get<long long>() < 400 || status.get<long long>() > 599)
            fail("store.gone.status", "must be a status from 400 to 599");
        gone.Status = status.get<int>();
        rule.erase("status");
        // A status alone: no page is read for it.
        if (rule.empty()) {
            // Tells WriteRulesJson, too, that there is no page rule to write: {"status": 404} is
            // written back as just that.
            gone.HasPageRule = false;
            return gone;
        }
    }
    // Tested by hand because the other keys depend on the form of the field rule. An entry with
    // neither status nor value also ends here.
    if (!entry.contains("value"))
        fail("store.gone.value", "missing key");
    gone.Value = text(entry, "store.gone", "value");
    // A field that cannot be read is empty: every such page would count as gone.
    if (gone.Value.empty())
        fail("store.gone.value", "must not be empty");
    rule.erase("value");
    gone.Rule = fieldRule(rule, "store.gone");
    checkFieldPatterns(gone.Rule, "store.gone", rules);
    return gone;
}

double delaySeconds(const json& value, const std::string& key = "delay")
{
    // Fractions and 0 are accepted. The key is a parameter because the item search has a delay of
    // its own, reported as "item_search.delay".
    if (!value.is_number() || value.get<double>() < 0 || value.get<double>() > 60)
        fail(key, "must be a number of seconds from 0 to 60");
    return value.get<double>();
}

int retryCount(const json& value)
{
    // 3.0 is refused, as it is not an integer in JSON terms; the value is range-checked before it
    // is narrowed to int.
    if (!value.is_number_integer() || value.get<long long>() < 0 || value.get<long long>() > 100)
        fail("retries", "must be a whole number from 0 to 100");
    return value.get<int>();
}

double retryWaitSeconds(const json& value)
{
    if (!value.is_number() || value.get<double>() < 0 || value.get<double>() > 600)
        fail("retry_wait", "must be a number of seconds from 0 to 600");
    return value.get<double>();
}

void checkItemSearchUrl(const std::string& url)
{
    static const std::set<std::string> known = {"scheme", "search_host", "app_id",     "sub_category_id",
                                                "start",  "results",     "price_from", "price_to"};
    if (url.rfind("{scheme}://", 0) != 0 && url.rfind("https://", 0) != 0 && url.rfind("http://", 0) != 0)
        fail("item_search.url", "must start with {scheme}://, https:// or http://");
    // Collects the placeholders met, so that the needed ones can be checked afterwards. {results},
    // {scheme} and {search_host} may be left out, their values then being written in the URL
    // itself.
    std::set<std::string> seen;
    for (std::size_t open = url.find('{'); open != std::string::npos; open = url.find('{', open + 1)) {
        const std::size_t close = url.find('}', open);
        const std::string name = close == std::string::npos ? "" : url.substr(open + 1, close - open - 1);
        if (known.count(name) == 0)
            fail("item_search.url", "unknown placeholder at " + std::to_string(open) +
                                        " (known: {scheme}, {search_host}, {app_id}, {sub_category_id}, {start}, "
                                        "{results}, {price_from}, {price_to})");
        seen.insert(name);
    }
    for (const char* needed : {"app_id", "sub_category_id", "start", "price_from", "price_to"})
        if (seen.count(needed) == 0)
            fail("item_search.url", std::string("needs the placeholder {") + needed + "}");
    // The id is a secret that lines show as "appid=***": anywhere else it would be shown.
    const std::size_t query = url.find('?');
    for (std::size_t at = url.find("{app_id}"); at != std::string::npos; at = url.find("{app_id}", at + 1)) {
        // 8 is the length of "{app_id}", 7 that of "?appid=" or "&appid=".
        const std::size_t end = at + 8;
        // find() returns npos, the largest value, when nothing is found: without a "?" the first
        // test fails, and without a "#" the second passes. at >= 7 must come before the
        // comparisons, since at - 7 would wrap around. "?appid={app_id}&start={start}" passes;
        // "?appid=x{app_id}" does not.
        const bool parameter = query < at && url.find('#') > at && at >= 7 &&
                               (url.compare(at - 7, 7, "?appid=") == 0 || url.compare(at - 7, 7, "&appid=") == 0) &&
                               (end == url.size() || url[end] == '&' || url[end] == '#');
        if (!parameter)
            fail("item_search.url", "{app_id} must be the whole value of the query parameter appid ("
                                    "\"?appid={app_id}\" or \"&appid={app_id}\"), so that no line shows it");
    }
}

ItemSearchRules itemSearch(const json& entry)
{
    checkKeys(entry, "item_search", {"host", "url"}, {"delay"});
    ItemSearchRules search;
    search.Host = host(entry, "host", "item_search");
    search.Url = text(entry, "item_search", "url");
    checkItemSearchUrl(search.Url);
    // Without the key, Delay keeps its default and WriteRulesJson tests it before writing.
    if (entry.contains("delay"))
        search.Delay = delaySeconds(entry.at("delay"), "item_search.delay");
    return search;
}

ReadingRules fromJson(const json& document)
{
    ReadingRules rules;
    // Checks the top-level names before any value is looked at, so the at() calls below find the
    // required keys.
    checkKeys(document, "", {"scheme", "mall_host", "store_host", "follow_redirects", "listing", "store"},
              {"description", "delay", "retries", "retry_wait", "item_search"});
    if (document.contains("description")) {
        const json& lines = document.at("description");
        if (!lines.is_array())
            fail("description", "must be a list of texts");
        for (const json& line : lines) {
            if (!line.is_string())
                fail("description", "must be a list of texts");
            rules.Description.push_back(line.get<std::string>());
        }
    }
    rules.Scheme = text(document, "", "scheme");
    if (rules.Scheme != "http" && rules.Scheme != "https")
        fail("scheme", "must be \"http\" or \"https\"");
    // Both hosts must be set before the first checkPattern() below, which puts them into the
    // patterns.
    rules.MallHost = host(document, "mall_host");
    rules.StoreHost = host(document, "store_host");
    if (!document.at("follow_redirects").is_boolean())
        fail("follow_redirects", "must be true or false");
    rules.FollowRedirects = document.at("follow_redirects").get<bool>();

    const json& listing = document.at("listing");
    checkKeys(listing, "listing",
              {"url", "code_page", "read_end_marker", "narrowing_section_marker", "category_section_marker",
               "section_end_marker", "next_page_pattern", "store_link_pattern", "sub_category_link_pattern",
               "category_name_pattern"});
    ListingRules& l = rules.Listing;
    l.Url = text(listing, "listing", "url");
    checkListingUrl(l.Url);
    checkListingUrlScheme(l.Url);
    l.CodePage = codePage(listing, "listing");
    l.ReadEndMarker = text(listing, "listing", "read_end_marker");
    l.NarrowingSectionMarker = text(listing, "listing", "narrowing_section_marker");
    l.CategorySectionMarker = text(listing, "listing", "category_section_marker");
    l.SectionEndMarker = text(listing, "listing", "section_end_marker");
    // Ties each key to the member it fills, so a pattern cannot be stored without being checked. A
    // new listing pattern needs an entry here, one in the checkKeys() list above and one in
    // WriteRulesJson.
    const std::pair<const char*, std::string*> listingPatterns[] = {
        {"next_page_pattern", &l.NextPagePattern},
        {"store_link_pattern", &l.StoreLinkPattern},
        {"sub_category_link_pattern", &l.SubCategoryLinkPattern},
        {"category_name_pattern", &l.CategoryNamePattern},
    };
    for (const auto& [key, target] : listingPatterns) {
        *target = text(listing, "listing", key);
        checkPattern(join("listing", key), *target, rules);
    }

    const json& store = document.at("store");
    checkKeys(store, "store", {"code_page", "id_pattern", "fields"}, {"profile_page", "gone"});
    // Only the store's code page may be "auto"; the listing's call above leaves that out.
    rules.Store.CodePage = codePage(store, "store", true);
    rules.Store.IdPattern = text(store, "store", "id_pattern");
    checkPattern("store.id_pattern", rules.Store.IdPattern, rules);
    if (store.contains("profile_page"))
        rules.Store.ProfilePage = profilePage(store);
    const json& fields = store.at("fields");
    if (!fields.is_object())
        fail("store.fields", "must be an object");
    // Does the work of checkKeys() against StorePageFields, whose names are not a fixed list in
    // this function. Unknown names are again looked for before missing ones.
    for (const auto& item : fields.items()) {
        bool known = false;
        for (std::size_t i = 0; i < StorePageFieldCount; ++i)
            known = known || item.key() == StorePageFields[i].Name;
        if (!known)
            fail("store.fields." + item.key(), "unknown key (the fields are CompanyName ... BusinessDay)");
    }
    // Fields[i] belongs to StorePageFields[i], so the order of the keys in the file does not
    // matter.
    for (std::size_t i = 0; i < StorePageFieldCount; ++i) {
        const std::string key = std::string("store.fields.") + StorePageFields[i].Name;
        if (!fields.contains(StorePageFields[i].Name))
            fail(key, "missing key");
        FieldRule rule = fieldRule(fields.at(StorePageFields[i].Name), key);
        checkFieldPatterns(rule, key, rules);
        rules.Store.Fields[i] = std::move(rule);
    }
    // Needs the hosts as well, since the gone rule may hold patterns.
    if (store.contains("gone"))
        rules.Store.Gone = goneRule(store.at("gone"), rules);
    // The optional values are touched only when their key is present; an absent one stays unset
    // and is not replaced by a number here.
    if (document.contains("delay"))
        rules.Delay = delaySeconds(document.at("delay"));
    if (document.contains("retries"))
        rules.Retries = retryCount(document.at("retries"));
    if (document.contains("retry_wait"))
        rules.RetryWait = retryWaitSeconds(document.at("retry_wait"));
    if (document.contains("item_search"))
        rules.ItemSearch = itemSearch(document.at("item_search"));
    return rules;
}

ordered_json fieldJson(const FieldRule& rule)
{
    // The inverse of fieldRule(): it writes just the keys that function accepts for the kind.
    // ordered_json keeps them in the order they are added.
    ordered_json entry;
    switch (rule.Source) {
    case FieldRule::Kind::Pattern:
        entry["pattern"] = rule.Pattern;
        // Written even when it is 1, so a file that left it out gains the key when it is written
        // back.
        entry["match"] = rule.Match;
        break;
    case FieldRule::Kind::JsonPointer:
        entry["script_id"] = rule.ScriptId;
        entry["pointer"] = rule.Pointer;
        break;
    case FieldRule::Kind::Join:
    case FieldRule::Kind::First: {
        ordered_json parts = ordered_json::array();
        // Recurses in list order; the depth is that of the rule itself, which fieldRule() bounds
        // for rules read from a file.
        for (const FieldRule& part : rule.Parts)
            parts.push_back(fieldJson(part));
        if (rule.Source == FieldRule::Kind::Join) {
            entry["join"] = std::move(parts);
            entry["separator"] = rule.Separator;
        } else {
            entry["first"] = std::move(parts);
        }
        break;
    }
    }
    return entry;
}

} // namespace

ReadingRules BuiltInReadingRules()
{
    // Filled in directly, without the checks of fromJson(), so an edit here has to keep those
    // rules itself: a group 1 in each pattern, known placeholders and an allowed scheme.
    ReadingRules rules;
    rules.Scheme = "http";
    rules.MallHost = KESTREL_DEFAULT_MALL_HOST;
    rules.StoreHost = KESTREL_DEFAULT_STORE_HOST;
    rules.FollowRedirects = false;

    ListingRules& l = rules.Listing;
    l.Url = "{scheme}://{mall_host}/category/{category_id}/{sub_category_id}/stores/";
    l.CodePage = CodePageUtf8;
    l.ReadEndMarker = "<!-- /gd2ColumnB2 -->";
    l.NarrowingSectionMarker = "<dt><span>カテゴリで絞る</span></dt>";
    l.CategorySectionMarker = "<dt>カテゴリ</dt>";
    l.SectionEndMarker = "</ul>";
    // The "re" delimiter is needed: this pattern and the next contain a closing parenthesis
    // followed by a quote, which would end a plain raw string.
    l.NextPagePattern = R"re(<li class="elNext"><a href="([^"]+)" rel="next"><span>次へ</span></a></li>)re";
    l.StoreLinkPattern = R"re(<a href="(http://{store_host}/[^/]+/)")re";
    l.SubCategoryLinkPattern = R"re(<a href="(http://{mall_host}/category/\d+/\d+/\d+/stores/))re";
    l.CategoryNamePattern = "<li>([^<]+)</li>";

    // The list given to s.Fields is positional, in the order of StorePageFields: a rule inserted
    // or dropped in the middle moves each later one to the wrong field.
    StoreRules& s = rules.Store;
    s.CodePage = CodePageEucJp;
    s.IdPattern = "http://{store_host}/([^/]+)/";
    // The inquiry desk's postal code and address are read with the very
    // patterns of the store's own.
    s.Fields = {
        patternRule("<tr><th>会社名（商号）</th><td>([^<]+)</td>"),
        patternRule("</tr><tr><th>ストア名</th><td>([^<]+)</td></tr>"),
        patternRule(row("ストア名（カタカナ）")),
        patternRule(row("ストア紹介")),
        patternRule(row("郵便番号")),
        patternRule(row("住所")),
        patternRule(row("電話番号")),
        patternRule(row("ファックス番号")),
        patternRule(row("販売責任者")),
        patternRule(row("お問い合わせ窓口")),
        patternRule(row("郵便番号")),
        patternRule(row("住所")),
        patternRule(row("お問い合わせ電話番号")),
        patternRule(row("お問い合わせファックス番号")),
        patternRule(row("お問い合わせメールアドレス")),
        patternRule(row("ストア営業日/時間")),
    };
    return rules;
}

std::string ExpandHostPlaceholders(std::string_view pattern, const std::string& mallHost, const std::string& storeHost)
{
    static constexpr std::string_view Mall = "{mall_host}";
    static constexpr std::string_view Store = "{store_host}";
    std::string expanded;
    expanded.reserve(pattern.size());
    std::size_t i = 0;
    // One pass from left to right, so text that came from a host is not searched for placeholders
    // again. Hosts are escaped: with the store host "a.b", "{store_host}/(.+)" becomes
    // "a\.b/(.+)", whose dot matches only a dot.
    while (i < pattern.size()) {
        if (pattern.substr(i, Mall.size()) == Mall) {
            expanded += Pattern::Escape(mallHost);
            i += Mall.size();
        } else if (pattern.substr(i, Store.size()) == Store) {
            expanded += Pattern::Escape(storeHost);
            i += Store.size();
        } else {
            // Other braces are copied unchanged, so a quantifier such as \d{3} survives. substr()
            // shortens near the end of the text, so the comparisons above need no length test.
            expanded += pattern[i++];
        }
    }
    return expanded;
}

ReadingRules ReadRulesJson(std::string_view bytes)
{
    // Size comes first, as it limits the work of the checks after it. UTF-8 is checked before
    // parsing, so positionOf() can count characters by their lead bytes.
    if (bytes.size() > MaxRulesFileSize)
        throw Error(ErrorKind::Rules, "rules: the file is larger than 1 MiB");
    if (!IsValidUtf8(bytes))
        throw Error(ErrorKind::Rules, "rules: the file is not UTF-8");
    if (JsonNestedDeeperThan(bytes, MaxEmbeddedJsonDepth))
        throw Error(ErrorKind::Rules, "rules: not JSON: nested too deeply");
    json document;
    try {
        document = json::parse(bytes);
    } catch (const json::parse_error& e) {
        // nlohmann counts the byte it stopped at from 1.
        throw Error(ErrorKind::Rules, std::string("rules: not JSON: ") + e.what(),
                    positionOf(bytes, e.byte > 0 ? e.byte - 1 : 0));
    } catch (const json::exception& e) {
        // Some failures are no parse_error: a number such as 1e999 is nlohmann's out_of_range.
        // These carry no byte position, so no line is given.
        throw Error(ErrorKind::Rules, std::string("rules: not JSON: ") + e.what());
    }
    return fromJson(document);
}

ReadingRules LoadRulesFile(const std::string& path)
{
    // Cleared so that the message cannot show an error left over from some earlier call.
    errno = 0;
    std::ifstream in(os::PathFromUtf8(path), std::ios::binary);
    if (!in)
        throw Error(ErrorKind::Rules, "rules file " + path + " cannot be read: " + std::strerror(errno));
    // One byte more than allowed tells a file that is too large without reading all of it.
    std::string bytes(MaxRulesFileSize + 1, '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // A file shorter than the buffer sets the end and fail bits, which is the normal case; only
    // the bad bit means a read error.
    if (in.bad())
        throw Error(ErrorKind::Rules, "rules file " + path + " cannot be read: " + std::strerror(errno));
    // Cuts the buffer to what was read. A file over the limit leaves MaxRulesFileSize + 1 bytes,
    // which ReadRulesJson refuses.
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    try {
        return ReadRulesJson(bytes);
    } catch (const Error& e) {
        // Errors of another kind pass on unchanged; only those about the rules get the path.
        if (e.Kind() != ErrorKind::Rules)
            throw;
        // Copied so that the key, line and column already found survive next to the path.
        ErrorData data = e.Data();
        data.Path = path;
        throw Error(ErrorKind::Rules, path + ": " + e.what(), std::move(data));
    }
}

std::string WriteRulesJson(const ReadingRules& rules)
{
    // Ordered, so that the output follows the sequence of the statements below; plain json would
    // sort the keys.
    ordered_json document;
    if (!rules.Description.empty())
        document["description"] = rules.Description;
    document["scheme"] = rules.Scheme;
    document["mall_host"] = rules.MallHost;
    document["store_host"] = rules.StoreHost;
    document["follow_redirects"] = rules.FollowRedirects;
    const ListingRules& l = rules.Listing;
    ordered_json listing;
    listing["url"] = l.Url;
    listing["code_page"] = CodePageName(l.CodePage);
    listing["read_end_marker"] = l.ReadEndMarker;
    listing["narrowing_section_marker"] = l.NarrowingSectionMarker;
    listing["category_section_marker"] = l.CategorySectionMarker;
    listing["section_end_marker"] = l.SectionEndMarker;
    listing["next_page_pattern"] = l.NextPagePattern;
    listing["store_link_pattern"] = l.StoreLinkPattern;
    listing["sub_category_link_pattern"] = l.SubCategoryLinkPattern;
    listing["category_name_pattern"] = l.CategoryNamePattern;
    document["listing"] = std::move(listing);
    ordered_json store;
    // May be "auto", which fromJson() reads back for the store.
    store["code_page"] = CodePageName(rules.Store.CodePage);
    store["id_pattern"] = rules.Store.IdPattern;
    // Only a page other than the default is written: the shipped files leave it out.
    if (rules.Store.ProfilePage != DefaultProfilePage)
        store["profile_page"] = rules.Store.ProfilePage;
    ordered_json fields = ordered_json::object();
    // Writes each field, so the result has the complete set that fromJson() demands.
    for (std::size_t i = 0; i < StorePageFieldCount; ++i)
        fields[StorePageFields[i].Name] = fieldJson(rules.Store.Fields[i]);
    store["fields"] = std::move(fields);
    if (rules.Store.Gone) {
        // The field rule's own keys come first and are joined by "value" and "status" in the same
        // object, the flat form that goneRule() takes apart again.
        ordered_json gone = rules.Store.Gone->HasPageRule ? fieldJson(rules.Store.Gone->Rule) : ordered_json::object();
        if (rules.Store.Gone->HasPageRule)
            gone["value"] = rules.Store.Gone->Value;
        if (rules.Store.Gone->Status)
            gone["status"] = *rules.Store.Gone->Status;
        store["gone"] = std::move(gone);
    }
    document["store"] = std::move(store);
    // Tested for being set, not for being non-zero: a delay of 0 is written.
    if (rules.Delay)
        document["delay"] = *rules.Delay;
    if (rules.Retries)
        document["retries"] = *rules.Retries;
    if (rules.RetryWait)
        document["retry_wait"] = *rules.RetryWait;
    if (rules.ItemSearch) {
        document["item_search"] = ordered_json{{"host", rules.ItemSearch->Host}, {"url", rules.ItemSearch->Url}};
        if (rules.ItemSearch->Delay)
            document["item_search"]["delay"] = *rules.ItemSearch->Delay;
    }
    return document.dump(2, ' ', false) + "\n";
}

std::string CodePageName(int codePage)
{
    // The names returned here are those codePage() reads. Another number comes back as its decimal
    // digits.
    switch (codePage) {
    case CodePageUtf8:
        return "UTF-8";
    case CodePageEucJp:
        return "EUC-JP";
    case CodePageAuto:
        return "auto";
    default:
        return std::to_string(codePage);
    }
}

} // namespace kestrel

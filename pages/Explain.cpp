/*
 * Runs the rules over one page and records what each one matched, where, and why it gave nothing.
 * Both entry points decode the bytes first and then collect items, so offsets count in the decoded
 * text, not in the bytes passed in. A store page also gets a list of label and value pairs found
 * by general patterns, independent of the rules. Joined and first-of fields are read through
 * CompiledRules itself, so their explanation shows what its readers would find.
 */
#include "pages/Explain.h"

#include "pages/CategoryPage.h"
#include "pages/CompiledRules.h"
#include "pages/EmbeddedJson.h"
#include "pages/StorePage.h"
#include "text/Decode.h"

#include <algorithm>
#include <cctype>

namespace kestrel {
namespace {

// One limit for the whole list: forms searched later get only the room that earlier ones left.
constexpr std::size_t MaxPairs = 2000;

// Upper case without "-" and "_", so "euc-jp", "EUC_JP" and "EUCJP" compare equal.
std::string charsetKey(std::string_view name)
{
    std::string key;
    for (char c : name)
        if (c != '-' && c != '_')
            key += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // Further names of EUC-JP share its key, so a page that uses one of them is not reported as
    // differing.
    if (key == "XEUCJP" || key == "CSEUCPKDFMTJAPANESE")
        return "EUCJP";
    return key;
}

// The match that gives the field: the n-th of the non-overlapping matches.
ExplainItem findPattern(std::string name, const std::string& rule, const Pattern& pattern, std::string_view text,
                        std::size_t base, int n, bool count)
{
    // Base is where text starts in the page, so the offset reported is a page offset. With count
    // set, the search runs on after the n-th match to count the rest: of three matches with n = 2,
    // Count ends at 3 with it and at 2 without.
    ExplainItem item;
    item.Name = std::move(name);
    item.Source = ExplainItem::Kind::Pattern;
    item.Rule = rule;
    item.Match = n;
    Match match;
    std::size_t from = 0;
    while (true) {
        const MatchResult result = pattern.Find(text, from, match);
        // When counting, this can happen after the n-th match was found. The item is then both
        // matched and marked as limited, and Count covers just the matches up to that point.
        if (result == MatchResult::LimitExceeded) {
            item.LimitExceeded = true;
            item.Note = "PCRE2's match limit was reached; the pattern backtracks too much";
            break;
        }
        if (result == MatchResult::NoMatch)
            break;
        ++item.Count;
        if (static_cast<int>(item.Count) == n) {
            item.Matched = true;
            item.Text = match.Group;
            item.Offset = base + match.Offset;
            if (!count)
                break;
        }
        from = match.End;
    }
    // Covers too few matches. A pattern without any match gets no note here; a section adds its
    // own when its body is empty.
    if (!item.Matched && !item.LimitExceeded && item.Count > 0)
        item.Note = "only " + std::to_string(item.Count) + " match(es), match " + std::to_string(n) + " asked for";
    return item;
}

ExplainItem findMarker(std::string name, const std::string& marker, std::string_view text)
{
    ExplainItem item;
    item.Name = std::move(name);
    item.Source = ExplainItem::Kind::Marker;
    item.Rule = marker;
    const std::size_t at = text.find(marker);
    item.Matched = at != std::string_view::npos;
    // Zero stands for a missing marker as well as for one at the very start, so Matched has to be
    // looked at first.
    item.Offset = item.Matched ? at : 0;
    return item;
}

// Drops what stands between angle brackets and trims both ends. Text on either side of a tag is
// joined without a space, character references stay undecoded, and an opening bracket that is
// never closed swallows the rest.
std::string stripTags(std::string_view html)
{
    std::string text;
    bool inTag = false;
    for (char c : html) {
        if (c == '<')
            inTag = true;
        else if (c == '>')
            inTag = false;
        else if (!inTag)
            text += c;
    }
    const auto notSpace = [](unsigned char c) { return !std::isspace(c); };
    text.erase(text.begin(), std::find_if(text.begin(), text.end(), notSpace));
    // base() of the reverse iterator points just past the last character that is not a space, so
    // this erases the trailing spaces only.
    text.erase(std::find_if(text.rbegin(), text.rend(), notSpace).base(), text.end());
    return text;
}

// Label and value are group numbers counted from 1 as in the pattern, while Groups starts at index
// 0, hence the "- 1" below.
void addPairs(std::vector<LabelValue>& pairs, const char* form, const char* pattern, std::size_t label,
              std::size_t value, std::string_view text)
{
    const Pattern compiled(pattern);
    Match match;
    // A match limit ends the loop just as a missing match does, and the pairs found so far are
    // kept.
    for (std::size_t from = 0; pairs.size() < MaxPairs && compiled.Find(text, from, match) == MatchResult::Matched;
         from = match.End) {
        std::string l = stripTags(match.Groups[label - 1]);
        // A pair without label text is dropped, but one with an empty value stays in the list.
        if (!l.empty())
            pairs.push_back({form, std::move(l), stripTags(match.Groups[value - 1]), match.Offset});
    }
}

// Walks the document depth first and labels each scalar with its JSON pointer; null gives no pair.
// The depth limit of ParseEmbeddedJson also bounds this recursion. The parsed document holds no
// text positions, so the pairs of one script share its offset.
void addJsonScalars(std::vector<LabelValue>& pairs, const nlohmann::json& node, const std::string& pointer,
                    std::size_t offset)
{
    if (pairs.size() >= MaxPairs)
        return;
    if (node.is_object()) {
        for (const auto& item : node.items()) {
            std::string key = item.key();
            std::string escaped;
            // Escapes a key as JSON pointers require: "a/b" becomes "a~1b" and "a~b" becomes
            // "a~0b". Going character by character keeps the "~" of a new "~1" from being escaped
            // again, and the label can serve as a rule's pointer.
            for (char c : key)
                escaped += c == '~' ? std::string("~0") : c == '/' ? std::string("~1") : std::string(1, c);
            addJsonScalars(pairs, item.value(), pointer + "/" + escaped, offset);
        }
    } else if (node.is_array()) {
        for (std::size_t i = 0; i < node.size(); ++i)
            addJsonScalars(pairs, node[i], pointer + "/" + std::to_string(i), offset);
    } else if (node.is_string()) {
        pairs.push_back({"json", pointer, node.get<std::string>(), offset});
    } else if (node.is_number() || node.is_boolean()) {
        pairs.push_back({"json", pointer, node.dump(), offset});
    }
}

// Label and value pairs in the forms profile pages have used.
std::vector<LabelValue> labelValuePairs(std::string_view text)
{
    std::vector<LabelValue> pairs;
    addPairs(pairs, "th/td", R"re((?s)<th\b[^>]*>(.*?)</th>\s*<td\b[^>]*>(.*?)</td>)re", 1, 2, text);
    addPairs(pairs, "dt/dd", R"re((?s)<dt\b[^>]*>(.*?)</dt>\s*<dd\b[^>]*>(.*?)</dd>)re", 1, 2, text);
    // Groups 1 and 3 hold the tag names, which \1 and \3 require again in the closing tags, so the
    // label is group 2 and the value group 4.
    addPairs(
        pairs, "label/value",
        R"re((?s)<([a-zA-Z][a-zA-Z0-9]*)\b[^>]*\bclass="[^"]*(?i:label|key|term|name|title|head)[^"]*"[^>]*>(.*?)</\1>\s*)re"
        R"re(<([a-zA-Z][a-zA-Z0-9]*)\b[^>]*\bclass="[^"]*(?i:value|data|body|content|desc)[^"]*"[^>]*>(.*?)</\3>)re",
        2, 4, text);
    // Keys have 1 to 200 characters, an escaped pair counting as one. Escapes in keys and values
    // are shown as the script writes them.
    const Pattern keyValue(R"re("((?:[^"\\]|\\.){1,200})"\s*:\s*"((?:[^"\\]|\\.)*)")re");
    for (const ScriptElement& script : ScriptElements(text)) {
        // Where the script's text starts in the page, while script.Offset is where its opening tag
        // starts. The subtraction is valid because Text is a view into the same page text.
        const std::size_t offset = static_cast<std::size_t>(script.Text.data() - text.data());
        std::string prefix = script.Id.empty() ? std::string() : "#" + std::string(script.Id) + " ";
        if (const auto document = ParseEmbeddedJson(script.Text)) {
            // Remembers where this script's pairs begin, so the prefix goes on those alone: in a
            // script with the id "state", "/shop/name" becomes "#state /shop/name".
            const std::size_t first = pairs.size();
            addJsonScalars(pairs, *document, "", script.Offset);
            for (std::size_t i = first; i < pairs.size(); ++i)
                pairs[i].Label = prefix + pairs[i].Label;
            continue;
        }
        // Not a JSON document of its own: "key":"value" wherever the script has them.
        Match match;
        for (std::size_t from = 0;
             pairs.size() < MaxPairs && keyValue.Find(script.Text, from, match) == MatchResult::Matched;
             from = match.End)
            pairs.push_back({"json", prefix + match.Groups[0], match.Groups[1], offset + match.Offset});
    }
    return pairs;
}

// Takes the same steps as the field reader but stops at the first that fails and notes which it
// was. The offset is that of the script element, not of the value inside it.
ExplainItem findJson(std::string name, const FieldRule& rule, std::string_view text)
{
    ExplainItem item;
    item.Name = std::move(name);
    item.Source = ExplainItem::Kind::JsonPointer;
    item.Rule = rule.Pointer;
    item.ScriptId = rule.ScriptId;
    const auto script = FindScriptElement(text, rule.ScriptId);
    if (!script) {
        item.Note = "the page has no <script id=\"" + rule.ScriptId + "\"> element";
        return item;
    }
    item.Offset = script->Offset;
    const auto document = ParseEmbeddedJson(script->Text);
    if (!document) {
        item.Note = "the script's text is not JSON (malformed, nested too deeply or too large)";
        return item;
    }
    item.Text = ScalarAt(*document, nlohmann::json::json_pointer(rule.Pointer));
    // An empty string at the pointer counts as no match, just as readers treat an empty field as
    // missing.
    item.Matched = !item.Text.empty();
    if (!item.Matched)
        item.Note = "no text, number or true/false at the pointer";
    return item;
}

// A field read from several rules: what they give together, and the rule as the file writes it.
ExplainItem findCombined(std::string name, const CompiledRules& rules, std::size_t field, std::string_view text)
{
    ExplainItem item;
    item.Name = std::move(name);
    item.Source = ExplainItem::Kind::Combined;
    const std::string document = WriteRulesJson(rules.Rules());
    // The item's name doubles as the key into the written rules, so it must be the field's own
    // name; operator[] would answer an unknown key with null.
    item.Rule = nlohmann::json::parse(document)["store"]["fields"][item.Name].dump();
    item.Text = rules.ReadStoreField(field, text);
    item.Matched = !item.Text.empty();
    if (!item.Matched)
        item.Note = "none of its rules gives a text";
    return item;
}

Explanation begin(std::string_view text, int codePage)
{
    Explanation explanation;
    explanation.CodePage = codePage;
    explanation.DeclaredCharset = DeclaredCharset(text);
    // A page that declares no charset is not counted as differing.
    explanation.CharsetDiffers = !explanation.DeclaredCharset.empty() &&
                                 charsetKey(explanation.DeclaredCharset) != charsetKey(CodePageName(codePage));
    return explanation;
}

} // namespace

// Markers are left out because they only delimit where to search: a page on which nothing but
// markers was found has given no data.
bool Explanation::AnythingMatched() const
{
    return std::any_of(Items.begin(), Items.end(), [](const ExplainItem& item) {
        return item.Matched && item.Source != ExplainItem::Kind::Marker;
    });
}

// Matches both a charset attribute and a charset inside a content attribute, with or without
// quotes. StoreCodePage runs it on the page before decoding, since the result decides how to
// decode.
std::string DeclaredCharset(std::string_view text)
{
    static const Pattern pattern(R"re((?i)<meta\b[^>]*?charset\s*=\s*["']?\s*([A-Za-z0-9_.:\-]+))re");
    return pattern.FirstGroup(text);
}

Explanation ExplainStorePage(std::string_view bytes, const CompiledRules& rules)
{
    const StoreRules& store = rules.Rules().Store;
    // There is no Content-Type here, so with an "auto" code page the meta element decides, or else
    // UTF-8.
    const int codePage = rules.StoreCodePage({}, bytes);
    const std::string text = DecodeHtml(bytes, codePage);
    Explanation explanation = begin(text, codePage);
    for (std::size_t i = 0; i < StorePageFieldCount; ++i) {
        const FieldRule& rule = store.Fields[i];
        const char* name = StorePageFields[i].Name;
        // A pattern exists for pattern rules only. What is neither that nor a JSON pointer is a
        // joined or first-of rule and goes to findCombined.
        if (const Pattern* pattern = rules.FieldPattern(i))
            explanation.Items.push_back(findPattern(name, rule.Pattern, *pattern, text, 0, rule.Match, false));
        else if (rule.Source == FieldRule::Kind::JsonPointer)
            explanation.Items.push_back(findJson(name, rule, text));
        else
            explanation.Items.push_back(findCombined(name, rules, i, text));
    }
    // Stays false for a "gone" rule that goes by status alone, as a page's text cannot show a
    // status.
    explanation.HasGoneRule = store.Gone.has_value() && store.Gone->HasPageRule;
    explanation.Gone = rules.StoreGone(text);
    explanation.Pairs = labelValuePairs(text);
    return explanation;
}

// The code page comes from the rules alone; a different charset declared by the page is reported
// but not used for decoding.
Explanation ExplainListingPage(std::string_view bytes, const CompiledRules& rules)
{
    const ListingRules& listing = rules.Rules().Listing;
    const std::string decoded = DecodeHtml(bytes, listing.CodePage);
    Explanation explanation = begin(decoded, listing.CodePage);
    const std::string_view text = ListingReadPart(decoded, listing.ReadEndMarker);
    auto& items = explanation.Items;

    // Searched in the whole decoded page, whereas the other rules see just the part that
    // ListingReadPart leaves.
    ExplainItem end = findMarker("read_end_marker", listing.ReadEndMarker, decoded);
    if (!end.Matched)
        end.Note = "not in the page: the whole page is read";
    else if (end.Offset == 0)
        end.Note = "opens the page: the whole page is read";
    items.push_back(std::move(end));

    // A section's patterns are searched between its marker and the end marker after it.
    const auto section = [&](const char* markerName, const std::string& marker, const char* patternName,
                             const std::string& rule, const Pattern& pattern) {
        ExplainItem start = findMarker(markerName, marker, text);
        std::string_view body;
        std::size_t base = 0;
        if (start.Matched) {
            // With a 20-character marker at 100 the body starts at 120. If the end marker is at
            // 300, the body is 180 characters long, and a match 15 into it is reported at 135.
            base = start.Offset + marker.size();
            const std::size_t close = text.find(listing.SectionEndMarker, base);
            if (close == std::string_view::npos)
                start.Note = "no section_end_marker after it: the section is empty";
            else
                body = text.substr(base, close - base);
        }
        items.push_back(std::move(start));
        // Runs even on an empty body, so each section adds exactly two items, the marker first and
        // then its pattern.
        ExplainItem found = findPattern(patternName, rule, pattern, body, base, 1, true);
        if (body.empty() && found.Note.empty())
            found.Note = "searched in the section only, and the section is empty";
        items.push_back(std::move(found));
    };
    section("narrowing_section_marker", listing.NarrowingSectionMarker, "sub_category_link_pattern",
            listing.SubCategoryLinkPattern, rules.SubCategoryLinkPattern());
    section("category_section_marker", listing.CategorySectionMarker, "category_name_pattern",
            listing.CategoryNamePattern, rules.CategoryNamePattern());
    // The first match is enough for the next page, so counting stops there. For store links below,
    // the total is counted too, as a listing normally holds many.
    items.push_back(
        findPattern("next_page_pattern", listing.NextPagePattern, rules.NextPagePattern(), text, 0, 1, false));
    items.push_back(
        findPattern("store_link_pattern", listing.StoreLinkPattern, rules.StoreLinkPattern(), text, 0, 1, true));
    return explanation;
}

} // namespace kestrel

/*
 * Finds the script elements of a page by plain text search, without building an HTML tree, and
 * reads the JSON they hold. An element found by its id passes its text to ParseEmbeddedJson, which
 * checks size and depth before parsing, and ScalarAt then takes a single value out of the
 * document. Elements are views into the page text, so that text must outlive them.
 */
#include "pages/EmbeddedJson.h"

namespace kestrel {
namespace {

constexpr std::string_view ScriptOpen = "<script";
constexpr std::string_view ScriptClose = "</script>";

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

// The value of the id attribute in an opening tag's attribute text, quoted or not.
std::string_view idAttribute(std::string_view attributes)
{
    std::size_t at = 0;
    while ((at = attributes.find("id", at)) != std::string_view::npos) {
        // Rejects an "id" that ends another name, as in data-id or inside width. A longer name
        // such as idx fails further down, where "=" is expected.
        const bool starts = at == 0 || isSpace(attributes[at - 1]);
        std::size_t i = at + 2;
        // Moved on before any continue, so each pass makes progress.
        at = i;
        if (!starts)
            continue;
        while (i < attributes.size() && isSpace(attributes[i]))
            ++i;
        if (i >= attributes.size() || attributes[i] != '=')
            continue;
        ++i;
        while (i < attributes.size() && isSpace(attributes[i]))
            ++i;
        if (i >= attributes.size())
            return {};
        const char quote = attributes[i];
        if (quote == '"' || quote == '\'') {
            const std::size_t end = attributes.find(quote, i + 1);
            return end == std::string_view::npos ? std::string_view{} : attributes.substr(i + 1, end - i - 1);
        }
        std::size_t end = i;
        // An unquoted value also ends at a slash, so id=state/ gives "state".
        while (end < attributes.size() && !isSpace(attributes[end]) && attributes[end] != '/')
            ++end;
        return attributes.substr(i, end - i);
    }
    return {};
}

} // namespace

// Counts open brackets in one pass without recursion: {"a":[1]} reaches depth 2, so it is deeper
// than 1 but not deeper than 2. Brackets inside strings do not count, and whether they balance is
// left to the parser.
bool JsonNestedDeeperThan(std::string_view text, int maxDepth)
{
    int depth = 0;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            // Skips the escaped character, so that \" does not end the string.
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > maxDepth)
                return true;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return false;
}

std::vector<ScriptElement> ScriptElements(std::string_view html)
{
    std::vector<ScriptElement> scripts;
    std::size_t at = 0;
    while ((at = html.find(ScriptOpen, at)) != std::string_view::npos) {
        const std::size_t nameEnd = at + ScriptOpen.size();
        if (nameEnd >= html.size())
            break;
        // The tag name must end here; otherwise a longer name that begins the same way would be
        // taken for a script element.
        if (html[nameEnd] != '>' && !isSpace(html[nameEnd])) {
            at = nameEnd;
            continue;
        }
        const std::size_t tagEnd = html.find('>', nameEnd);
        if (tagEnd == std::string_view::npos)
            break;
        const std::size_t close = html.find(ScriptClose, tagEnd + 1);
        // An element that is never closed ends the search, and those found before it are still
        // returned.
        if (close == std::string_view::npos)
            break;
        scripts.push_back(
            {idAttribute(html.substr(nameEnd, tagEnd - nameEnd)), html.substr(tagEnd + 1, close - tagEnd - 1), at});
        // Goes on after the closing tag, so an opening tag quoted inside a script's text does not
        // count as an element.
        at = close + ScriptClose.size();
    }
    return scripts;
}

// When several elements share the id, the first in page order wins. The copy returned stays valid
// after the list is gone, since its views point into the page.
std::optional<ScriptElement> FindScriptElement(std::string_view html, std::string_view id)
{
    for (const ScriptElement& script : ScriptElements(html))
        if (script.Id == id)
            return script;
    return std::nullopt;
}

std::optional<nlohmann::json> ParseEmbeddedJson(std::string_view text)
{
    if (text.size() > MaxEmbeddedJsonSize || JsonNestedDeeperThan(text, MaxEmbeddedJsonDepth))
        return std::nullopt;
    // The last argument turns exceptions off, so malformed text gives a discarded value instead. A
    // document that is just null is not discarded and is returned.
    nlohmann::json document = nlohmann::json::parse(text, nullptr, false);
    if (document.is_discarded())
        return std::nullopt;
    return document;
}

std::string ScalarAt(const nlohmann::json& document, const nlohmann::json::json_pointer& pointer)
{
    try {
        if (!document.contains(pointer))
            return {};
        const nlohmann::json& value = document.at(pointer);
        if (value.is_string())
            return value.get<std::string>();
        // Written anew from the parsed value, so 1.50 in the page comes out as "1.5".
        if (value.is_number() || value.is_boolean())
            return value.dump();
    } catch (const nlohmann::json::exception&) {
        // an array index that is not a number, "-", ...: no such value
    }
    return {};
}

} // namespace kestrel

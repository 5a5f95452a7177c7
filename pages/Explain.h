#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kestrel {

class CompiledRules;

// What one field, marker or pattern of the rules finds in a page.
struct ExplainItem {
    enum class Kind { Marker, Pattern, JsonPointer, Combined };
    std::string Name; // the field's or the rule's key
    Kind Source = Kind::Pattern;
    std::string Rule; // the pattern or marker as the rules write it; for JSON, the pointer; else the rule's JSON
    std::string ScriptId;
    int Match = 1; // which match gives the field
    bool Matched = false;
    bool LimitExceeded = false; // the pattern gave up at PCRE2's match limit
    std::string Text;           // group 1 of that match, the JSON value, or "" for a marker
    std::size_t Offset = 0;     // byte offset in the page decoded to UTF-8
    std::size_t Count = 0;      // matches in all (listing patterns)
    std::string Note;           // why nothing was found, where the reason is not plain
};

// A label and its value as the page holds them, tags stripped.
struct LabelValue {
    std::string Form; // "th/td", "dt/dd", "label/value", "json"
    std::string Label;
    std::string Value;
    std::size_t Offset = 0;
};

struct Explanation {
    int CodePage = 0;
    std::string DeclaredCharset; // from the page's <meta>, "" when it names none
    bool CharsetDiffers = false; // the declared charset is not the code page used
    std::vector<ExplainItem> Items;
    std::vector<LabelValue> Pairs; // store profile pages only
    bool HasGoneRule = false;
    bool Gone = false; // the rules' "gone" rule says the store left the mall

    // True when any field or pattern (markers aside) matched.
    bool AnythingMatched() const;
};

// Throw Error (Decoding) when the page cannot be decoded, as the readers do.
// A saved page has no Content-Type: a rules file's "auto" reads its <meta>.
Explanation ExplainStorePage(std::string_view bytes, const CompiledRules& rules);
Explanation ExplainListingPage(std::string_view bytes, const CompiledRules& rules);

// The charset a page names in <meta charset> or <meta http-equiv ... content="...; charset=">.
std::string DeclaredCharset(std::string_view text);

} // namespace kestrel

/*
 * Writes an explanation of how a page was read in two forms, indented text for a person and a JSON
 * document for a program. Both printers walk the items in their given order and branch on each
 * item's source to choose the label and the details shown with it. The page kind arrives as a
 * string and its exact text, "listing" or "store profile", also decides which counts and sections
 * appear. The text form tallies its own matches, while the JSON form reports the explanation's own
 * verdict.
 */
#include "app/cli/ExplainOutput.h"

#include "pages/ReadingRules.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace kestrel::cli {
namespace {

// One line per value: line breaks and tabs shown as escapes.
std::string oneLine(const std::string& text)
{
    // Only these three ASCII characters are replaced. The bytes of a multi-byte UTF-8 character
    // are all 0x80 or above, so going byte by byte cannot split one.
    std::string line;
    for (char c : text) {
        if (c == '\n')
            line += "\\n";
        else if (c == '\r')
            line += "\\r";
        else if (c == '\t')
            line += "\\t";
        else
            line += c;
    }
    return line;
}

const char* kindName(ExplainItem::Kind kind)
{
    switch (kind) {
    case ExplainItem::Kind::Marker:
        return "marker";
    case ExplainItem::Kind::Pattern:
        return "pattern";
    case ExplainItem::Kind::JsonPointer:
        return "json";
    case ExplainItem::Kind::Combined:
        return "rules";
    }
    // Reached only by a value outside the listed kinds. With no default label, a compiler that
    // checks enum switches can point out a kind that was added but not named here.
    return "";
}

} // namespace

void PrintExplanation(std::ostream& out, const Explanation& e, const char* pageKind)
{
    out << "page: " << pageKind << "\n"
        << "code page: " << CodePageName(e.CodePage) << " (" << e.CodePage << ")\n"
        << "declared charset: " << (e.DeclaredCharset.empty() ? "(none)" : e.DeclaredCharset) << "\n";
    if (e.CharsetDiffers)
        out << "note: the page declares " << e.DeclaredCharset << " but is read as " << CodePageName(e.CodePage)
            << "\n";
    out << "\n";
    // Markers stay out of both tallies: one marker and three patterns, two of them matching, end
    // in "2 of 3 matched."
    std::size_t matched = 0;
    std::size_t counted = 0;
    for (const ExplainItem& item : e.Items) {
        const bool marker = item.Source == ExplainItem::Kind::Marker;
        if (!marker) {
            ++counted;
            matched += item.Matched ? 1 : 0;
        }
        out << item.Name << ": ";
        if (marker)
            out << (item.Matched ? "found at byte " + std::to_string(item.Offset) : std::string("not found"));
        else if (item.Matched)
            out << "matched at byte " << item.Offset;
        else
            out << "no match";
        // Match number 1 is taken as the usual case and left unsaid.
        if (item.Match != 1)
            out << " (match " << item.Match << ")";
        // The string_view makes this compare characters; two plain char pointers would compare
        // addresses.
        if (std::string_view(pageKind) == "listing" && item.Source == ExplainItem::Kind::Pattern)
            out << " (" << item.Count << " matches)";
        out << "\n";
        if (item.Source == ExplainItem::Kind::JsonPointer)
            out << "  script_id: " << item.ScriptId << "\n  pointer: " << item.Rule << "\n";
        else
            out << "  " << kindName(item.Source) << ": " << oneLine(item.Rule) << "\n";
        if (item.Matched && !marker)
            out << "  text: " << oneLine(item.Text) << "\n";
        if (!item.Note.empty())
            out << "  " << item.Note << "\n";
    }
    // Without a gone rule the line is left out, so "no" means that a rule was there and did not
    // apply.
    if (e.HasGoneRule)
        out << "\nstore gone: " << (e.Gone ? "yes, the page would not be stored" : "no") << "\n";
    if (!e.Pairs.empty()) {
        out << "\nlabels and values on the page:\n";
        for (const LabelValue& pair : e.Pairs)
            out << "  " << pair.Form << " at byte " << pair.Offset << ": " << oneLine(pair.Label) << " = "
                << oneLine(pair.Value) << "\n";
    }
    out << "\n" << matched << " of " << counted << " matched.\n";
}

void PrintExplanationJson(std::ostream& out, const Explanation& e, const char* pageKind)
{
    // The ordered variant keeps keys as they are inserted; the plain json type would sort them.
    nlohmann::ordered_json json;
    json["page"] = pageKind;
    json["code_page"] = CodePageName(e.CodePage);
    json["declared_charset"] = e.DeclaredCharset;
    json["charset_differs"] = e.CharsetDiffers;
    nlohmann::ordered_json items = nlohmann::ordered_json::array();
    for (const ExplainItem& item : e.Items) {
        nlohmann::ordered_json entry;
        entry["name"] = item.Name;
        entry["kind"] = kindName(item.Source);
        if (item.Source == ExplainItem::Kind::JsonPointer) {
            entry["script_id"] = item.ScriptId;
            entry["pointer"] = item.Rule;
        } else if (item.Source == ExplainItem::Kind::Combined) {
            // A combined item carries its rules as JSON text. Parsing it nests them as a value
            // instead of one escaped string, and throws if the text is not valid JSON.
            entry["rules"] = nlohmann::ordered_json::parse(item.Rule);
        } else {
            entry[item.Source == ExplainItem::Kind::Marker ? "marker" : "pattern"] = item.Rule;
        }
        const bool listing = std::string_view(pageKind) == "listing";
        // A pattern gets "count" on a listing and "match" on other pages. The cast gives both
        // branches one type.
        if (item.Source == ExplainItem::Kind::Pattern)
            entry[listing ? "count" : "match"] = listing ? item.Count : static_cast<std::size_t>(item.Match);
        entry["matched"] = item.Matched;
        entry["text"] = item.Text;
        // A default-built value is null, which keeps "no match" apart from a match at byte 0.
        entry["offset"] = item.Matched ? nlohmann::ordered_json(item.Offset) : nlohmann::ordered_json();
        if (item.LimitExceeded)
            entry["limit_exceeded"] = true;
        if (!item.Note.empty())
            entry["note"] = item.Note;
        items.push_back(std::move(entry));
    }
    json["items"] = std::move(items);
    // A store profile has "pairs" even when there are none, as an empty array; the text form drops
    // the heading instead.
    if (std::string_view(pageKind) == "store profile") {
        nlohmann::ordered_json pairs = nlohmann::ordered_json::array();
        for (const LabelValue& pair : e.Pairs)
            pairs.push_back(
                {{"form", pair.Form}, {"label", pair.Label}, {"value", pair.Value}, {"offset", pair.Offset}});
        json["pairs"] = std::move(pairs);
    }
    if (e.HasGoneRule)
        json["store_gone"] = e.Gone;
    json["anything_matched"] = e.AnythingMatched();
    // With the replace handler, bytes that are not valid UTF-8 come out as U+FFFD; the default
    // handler would throw.
    out << json.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
}

} // namespace kestrel::cli

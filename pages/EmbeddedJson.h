#pragma once
#include <nlohmann/json.hpp>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrel {

// The content of one <script> element and where it starts in the page.
struct ScriptElement {
    std::string_view Id;
    std::string_view Text;
    std::size_t Offset = 0;
};

// The first <script> element whose id attribute is exactly id.
std::optional<ScriptElement> FindScriptElement(std::string_view html, std::string_view id);

// Every <script> element of the page in page order, with or without an id.
std::vector<ScriptElement> ScriptElements(std::string_view html);

// A page's embedded JSON is outside input: over MaxEmbeddedJsonSize bytes,
// nested deeper than MaxEmbeddedJsonDepth, or malformed, it gives nothing.
inline constexpr std::size_t MaxEmbeddedJsonSize = 4 * 1024 * 1024;
inline constexpr int MaxEmbeddedJsonDepth = 128;
std::optional<nlohmann::json> ParseEmbeddedJson(std::string_view text);

// Brackets nested deeper than maxDepth: found before a parser recurses into them.
bool JsonNestedDeeperThan(std::string_view text, int maxDepth);

// The value at the pointer as a field's text: a string decoded, a number or
// boolean as its JSON text, anything else (missing, null, object, array) "".
std::string ScalarAt(const nlohmann::json& document, const nlohmann::json::json_pointer& pointer);

} // namespace kestrel

/*
 * Replaces secrets in text with three asterisks. MaskSecret first replaces the secret itself, raw
 * and percent-encoded, then hands the result to MaskAppIdParameters, which finds keys by name and
 * drops the value after them. The functions share no state and return new strings.
 */
#include "text/SecretMask.h"

#include <cctype>

namespace kestrel {
namespace {

bool isNameCharacter(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.';
}

// Where an "appid=" parameter starts at or after `from`, npos when none does.
std::size_t findKey(std::string_view text, std::size_t from)
{
    constexpr std::string_view key = "appid=";
    for (std::size_t at = from; at + key.size() <= text.size(); ++at) {
        bool same = true;
        for (std::size_t i = 0; i < key.size() && same; ++i)
            same = std::tolower(static_cast<unsigned char>(text[at + i])) == key[i];
        // The character before the key decides: "&appid=" matches, "myappid=" does not. At
        // position 0 there is none to look at.
        if (same && (at == 0 || !isNameCharacter(text[at - 1])))
            return at;
    }
    return std::string_view::npos;
}

// A value in a URL ends where its query part does; in other text (a reason
// phrase) also at a blank or a quote.
bool endsValue(char c)
{
    return c == '&' || c == '#' || c == '"' || c == '\'' || c == '<' || c == '>' ||
           static_cast<unsigned char>(c) <= 0x20 || c == 0x7F;
}

void replaceAll(std::string& text, std::string_view secret)
{
    if (secret.empty())
        return;
    // The search resumes after the asterisks just written; otherwise a secret such as "*" would be
    // found in them again and the loop would never end.
    for (std::size_t at = text.find(secret); at != std::string::npos; at = text.find(secret, at + 3))
        text.replace(at, secret.size(), "***");
}

} // namespace

std::string PercentEncoded(std::string_view value)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string encoded;
    for (const char c : value) {
        const auto byte = static_cast<unsigned char>(c);
        if (std::isalnum(byte) || c == '-' || c == '.' || c == '_' || c == '~') {
            encoded += c;
        } else {
            encoded += '%';
            encoded += hex[byte >> 4];
            encoded += hex[byte & 0x0F];
        }
    }
    return encoded;
}

std::string MaskAppIdParameters(std::string_view text)
{
    std::string masked;
    masked.reserve(text.size());
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t key = findKey(text, at);
        if (key == std::string_view::npos) {
            masked.append(text.substr(at));
            break;
        }
        // The 6 is the length of the key in findKey and must change with it. In "?appid=ab&x=1"
        // the key is at 1, so "?appid=" is copied, the cursor goes from 7 to the "&" at 9, and the
        // result is "?appid=***&x=1".
        masked.append(text.substr(at, key + 6 - at));
        masked += "***";
        at = key + 6;
        while (at < text.size() && !endsValue(text[at]))
            ++at;
    }
    return masked;
}

std::string MaskSecret(std::string_view text, std::string_view secret)
{
    std::string masked(text);
    replaceAll(masked, secret);
    const std::string encoded = PercentEncoded(secret);
    if (encoded != secret)
        replaceAll(masked, encoded);
    // A value masked above comes out the same, since an asterisk does not end a value.
    return MaskAppIdParameters(masked);
}

} // namespace kestrel

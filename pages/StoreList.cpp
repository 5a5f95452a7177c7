#include "pages/StoreList.h"

#include "pages/CompiledRules.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <numeric>

namespace kestrel {
namespace {

bool isIdCharacter(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '_' || c == '-';
}

// "." and ".." would name a folder of the store host, not a store.
bool isStoreId(std::string_view text)
{
    return !text.empty() && text != "." && text != ".." && std::all_of(text.begin(), text.end(), isIdCharacter);
}

bool sameHost(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

std::string_view trimmed(std::string_view text)
{
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\f' || c == '\v'; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    return text;
}

// Far beyond any store's id, far below what a URL may hold: a longer one is a
// file that is not a store list (or a line break lost), never a store.
constexpr std::size_t MaxStoreIdBytes = 255;

TError tooLong()
{
    return TError(TErrorKind::StoreList, "a store id longer than " + std::to_string(MaxStoreIdBytes) + " bytes");
}

} // namespace

std::string StoreIdOfLine(std::string_view line, const TCompiledRules& rules)
{
    line = trimmed(line);
    if (line.empty())
        return {};
    if (line.find('\0') != std::string_view::npos)
        throw TError(TErrorKind::StoreList, "a NUL byte: not a text file");
    if (isStoreId(line)) {
        if (line.size() > MaxStoreIdBytes)
            throw tooLong();
        return std::string(line);
    }
    std::string_view rest = line;
    if (rest.substr(0, 8) == "https://")
        rest.remove_prefix(8);
    else if (rest.substr(0, 7) == "http://")
        rest.remove_prefix(7);
    else
        throw TError(TErrorKind::StoreList,
                     "neither a store id (letters, digits, \".\", \"_\", \"-\") nor a store URL");
    const std::size_t slash = rest.find('/');
    const std::string_view host = rest.substr(0, slash);
    if (!sameHost(host, rules.Rules().StoreHost) && !sameHost(host, rules.NamedStoreHost()))
        throw TError(TErrorKind::StoreList, "a URL on another host than the store host " + rules.Rules().StoreHost);
    const std::string_view path = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
    const std::string_view id = path.substr(0, path.find('/'));
    if (!isStoreId(id))
        throw TError(TErrorKind::StoreList, "a store URL without a store id as its first path segment");
    if (id.size() > MaxStoreIdBytes)
        throw tooLong();
    return std::string(id);
}

std::vector<std::string> StoreIdsOfText(std::string_view text, const TCompiledRules& rules)
{
    std::vector<std::string> ids;
    std::size_t lineNumber = 0;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = std::min(text.find_first_of("\r\n", at), text.size());
        ++lineNumber;
        try {
            std::string id = StoreIdOfLine(text.substr(at, end - at), rules);
            if (!id.empty())
                ids.push_back(std::move(id));
        } catch (const TError& e) {
            if (e.Kind() != TErrorKind::StoreList)
                throw;
            throw TError(TErrorKind::StoreList, "line " + std::to_string(lineNumber) + ": " + e.what(), e.Data());
        }
        at = end;
        if (at < text.size() && text[at] == '\r') {
            ++at;
            if (at < text.size() && text[at] == '\n')
                ++at;
        } else if (at < text.size()) {
            ++at;
        }
    }
    // Repeats go, the first of each staying where it was: one index per id
    // instead of a set of copies keeps a list of millions small.
    std::vector<std::uint32_t> order(ids.size());
    std::iota(order.begin(), order.end(), 0u);
    std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) { return ids[a] < ids[b]; });
    std::vector<bool> repeat(ids.size(), false);
    for (std::size_t i = 1; i < order.size(); ++i)
        if (ids[order[i]] == ids[order[i - 1]])
            repeat[order[i]] = true;
    std::size_t kept = 0;
    for (std::size_t i = 0; i < ids.size(); ++i) {
        if (repeat[i])
            continue;
        if (kept != i)
            ids[kept] = std::move(ids[i]);
        ++kept;
    }
    ids.resize(kept);
    return ids;
}

} // namespace kestrel

/*
 * Turns the text of a store list into store ids, whether it comes whole or in pieces.
 * StoreListReader::Add cuts the pieces at line ends and keeps an unfinished line for the next
 * call, line() counts each line and has StoreIdOfLine check it, and Finish takes a last line that
 * had no line end before it hands the ids over. A line that names no store stops the reading with
 * an Error that carries the line's number and its start.
 */
#include "pages/StoreList.h"

#include "pages/CompiledRules.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <utility>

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

constexpr std::size_t MaxLineTextBytes = 200;

Error tooLong()
{
    ErrorData data = DetailData(ErrorDetail::StoreIdTooLong);
    data.Limit = MaxStoreIdBytes;
    return Error(ErrorKind::StoreList, std::move(data));
}

} // namespace

std::string StoreIdOfLine(std::string_view line, const CompiledRules& rules)
{
    line = trimmed(line);
    if (line.empty())
        return {};
    if (line.find('\0') != std::string_view::npos)
        throw Error(ErrorKind::StoreList, DetailData(ErrorDetail::NulInLine));
    // A bare id is tried before the URL forms. One cannot be mistaken for the other, since ':' and
    // '/' are no id characters.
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
        throw Error(ErrorKind::StoreList, DetailData(ErrorDetail::NotAStoreLine));
    const std::size_t slash = rest.find('/');
    // Without a slash find gives npos, and substr then takes the whole rest as the host; the path
    // below is empty and the line fails as having no id.
    const std::string_view host = rest.substr(0, slash);
    if (!sameHost(host, rules.Rules().StoreHost) && !sameHost(host, rules.NamedStoreHost())) {
        ErrorData data = DetailData(ErrorDetail::OtherStoreHost);
        data.Host = rules.Rules().StoreHost;
        throw Error(ErrorKind::StoreList, std::move(data));
    }
    const std::string_view path = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
    // The segment must be an id as a whole: "abc/info.html" gives abc, while "abc?x=1" is refused
    // for its '?' and '='.
    const std::string_view id = path.substr(0, path.find('/'));
    if (!isStoreId(id))
        throw Error(ErrorKind::StoreList, DetailData(ErrorDetail::NoStoreIdInUrl));
    if (id.size() > MaxStoreIdBytes)
        throw tooLong();
    return std::string(id);
}

void StoreListReader::line(std::string_view text)
{
    // Counted before the check, blank lines too, so the number in an error is the line's place in
    // the text.
    ++m_lineNumber;
    try {
        const std::string id = StoreIdOfLine(text, m_rules);
        if (!id.empty())
            m_ids.Add(id);
    } catch (const Error& e) {
        if (e.Kind() != ErrorKind::StoreList)
            throw;
        ErrorData data = e.Data();
        data.Line = m_lineNumber;
        // Its start is enough to find it by: a file that is no list may be one long line.
        data.LineText = std::string(text.substr(0, MaxLineTextBytes));
        throw Error(ErrorKind::StoreList, std::move(data));
    }
}

void StoreListReader::Add(std::string_view piece)
{
    if (piece.empty())
        return;
    // A CR LF split between two pieces: the CR has ended the line already, and its LF would
    // otherwise count as a blank line and shift the numbers.
    if (m_afterCr && piece.front() == '\n')
        piece.remove_prefix(1);
    m_afterCr = false;
    for (;;) {
        const std::size_t end = piece.find_first_of("\r\n");
        if (end == std::string_view::npos) {
            m_partial.append(piece);
            return;
        }
        if (m_partial.empty()) {
            line(piece.substr(0, end));
        } else {
            m_partial.append(piece.substr(0, end));
            line(m_partial);
            // Unlike clear(), the swap lets go of the buffer, so one long line does not keep its
            // memory.
            std::string().swap(m_partial);
        }
        std::size_t next = end + 1;
        if (piece[end] == '\r') {
            if (next == piece.size())
                m_afterCr = true;
            else if (piece[next] == '\n')
                ++next;
        }
        piece.remove_prefix(next);
    }
}

StoreIdList StoreListReader::Finish()
{
    if (!m_partial.empty()) {
        line(m_partial);
        m_partial.clear();
    }
    StoreIdList ids = std::move(m_ids);
    // A moved-from object is not sure to be empty, so m_ids gets a fresh list.
    m_ids = StoreIdList();
    ids.RemoveRepeats();
    return ids;
}

std::vector<std::string> StoreIdsOfText(std::string_view text, const CompiledRules& rules)
{
    StoreListReader reader(rules);
    reader.Add(text);
    return reader.Finish();
}

} // namespace kestrel

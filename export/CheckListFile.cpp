#include "export/CheckListFile.h"

#include "export/OutputFile.h"
#include "os/Paths.h"
#include "store/CheckListTable.h"
#include "store/Database.h"
#include "store/Sqlite.h"
#include "text/FileIO.h"
#include "text/TextCodec.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <unordered_set>

namespace kestrel {
namespace {

enum class TextEncoding { Utf8, Utf16Le, Utf16Be, Cp932 };

// Takes the byte-order mark off the bytes and says what it stands for.
TextEncoding takeMark(std::string& bytes)
{
    const std::string_view start(bytes);
    const auto [encoding, mark] = start.substr(0, 3) == "\xEF\xBB\xBF" ? std::pair(TextEncoding::Utf8, 3)
                                  : start.substr(0, 2) == "\xFF\xFE"   ? std::pair(TextEncoding::Utf16Le, 2)
                                  : start.substr(0, 2) == "\xFE\xFF"   ? std::pair(TextEncoding::Utf16Be, 2)
                                                                       : std::pair(TextEncoding::Cp932, 0);
    bytes.erase(0, static_cast<std::size_t>(mark));
    return encoding;
}

// Where the bytes may be cut so that each piece decodes alone as it would with the
// rest: just after the last line break. No character of these encodings holds a CR
// or LF byte (or unit), and none of their decoders carries state over one. 0 when
// there is none; only the bytes from "from" on are looked at (none before holds one).
std::size_t afterLastLineBreak(std::string_view bytes, std::size_t from, TextEncoding encoding)
{
    if (encoding == TextEncoding::Utf16Le || encoding == TextEncoding::Utf16Be) {
        const std::size_t low = encoding == TextEncoding::Utf16Le ? 0 : 1;
        for (std::size_t at = bytes.size() / 2 * 2; at >= 2 && at + 2 > from; at -= 2) {
            const char c = bytes[at - 2 + low];
            if ((c == '\n' || c == '\r') && bytes[at - 1 - low] == '\0')
                return at;
        }
        return 0;
    }
    const std::size_t at = bytes.substr(from).find_last_of("\r\n");
    return at == std::string_view::npos ? 0 : from + at + 1;
}

std::string decode(std::string_view bytes, TextEncoding encoding)
{
    switch (encoding) {
    case TextEncoding::Utf8:
        return SanitizeUtf8(bytes);
    case TextEncoding::Utf16Le:
        return Utf16ToUtf8(bytes, false);
    case TextEncoding::Utf16Be:
        return Utf16ToUtf8(bytes, true);
    case TextEncoding::Cp932:
        break;
    }
    return Cp932ToUtf8(bytes);
}

// UTF-16 saved without a mark (as some editors and scripts write it) puts a zero
// byte beside every ASCII character, all on one side: read as code page 932 it
// would hold a NUL on every other byte. A stray NUL or two in other text is far
// rarer than one character in four, and is refused as a NUL later.
TextEncoding withoutMark(std::string_view start)
{
    start = start.substr(0, std::size_t{64} << 10);
    std::size_t zeros[2] = {0, 0};
    for (std::size_t i = 0; i < start.size(); ++i)
        if (start[i] == '\0')
            ++zeros[i % 2];
    const std::size_t pairs = start.size() / 2;
    const auto oneSide = [pairs](std::size_t side, std::size_t other) {
        return side >= 2 && side * 4 >= pairs && other * 8 < side;
    };
    if (oneSide(zeros[1], zeros[0]))
        return TextEncoding::Utf16Le;
    if (oneSide(zeros[0], zeros[1]))
        return TextEncoding::Utf16Be;
    return TextEncoding::Cp932;
}

// Counts the lines of a text given piece by piece, as SplitLines ends them.
class LineCounter {
public:
    // The number of the line (1 for the first) that holds the piece's character at `at`.
    std::size_t LineAt(std::string_view piece, std::size_t at) const
    {
        LineCounter copy = *this;
        copy.Add(piece.substr(0, at));
        return copy.m_line;
    }
    void Add(std::string_view piece)
    {
        for (const char c : piece) {
            if (c == '\r' || (c == '\n' && !m_afterCr))
                ++m_line;
            m_afterCr = c == '\r';
        }
    }

private:
    std::size_t m_line = 1;
    bool m_afterCr = false;
};

// A NUL ends the text for a reader of C strings: the lines after it would be lost
// without a word, so the file is refused instead.
Error nulError(const std::filesystem::path& path, std::size_t line)
{
    ErrorData data = FileErrorData(os::Utf8FromPath(path), ErrorDetail::NulByte);
    data.Line = static_cast<int>(line);
    return Error(ErrorKind::Decoding, std::move(data));
}

} // namespace

void ReadCheckListText(const std::filesystem::path& path, const std::function<void(std::string_view)>& piece)
{
    RegularFile file(path);
    std::string pending; // read, not decoded yet
    std::optional<TextEncoding> encoding;
    LineCounter lines;
    std::string buffer(std::size_t{1} << 20, '\0');
    for (;;) {
        const std::size_t n = file.Read(buffer.data(), buffer.size());
        pending.append(buffer.data(), n);
        std::size_t fresh = n;
        if (!encoding) {
            if (n > 0 && pending.size() < 3)
                continue;
            encoding = takeMark(pending);
            if (*encoding == TextEncoding::Cp932)
                encoding = withoutMark(pending);
            fresh = pending.size();
        }
        const std::size_t end =
            n == 0 ? pending.size() : afterLastLineBreak(pending, pending.size() - fresh, *encoding);
        if (end > 0) {
            const std::string text = decode(std::string_view(pending).substr(0, end), *encoding);
            pending.erase(0, end);
            if (const std::size_t nul = text.find('\0'); nul != std::string::npos)
                throw nulError(path, lines.LineAt(text, nul));
            lines.Add(text);
            piece(text);
        }
        if (n == 0)
            break;
    }
}

std::uintmax_t CheckListFileSize(const std::filesystem::path& path)
{
    return RegularFile(path).Size();
}

std::string LoadCheckListText(const std::filesystem::path& path)
{
    std::string text;
    // The decoded text of an id list is about as long as the file (ASCII ids).
    text.reserve(static_cast<std::size_t>(CheckListFileSize(path)));
    ReadCheckListText(path, [&text](std::string_view piece) { text += piece; });
    return text;
}

std::vector<std::string> LoadCheckListFile(const std::filesystem::path& path)
{
    return SplitLines(LoadCheckListText(path));
}

void SaveCheckListFile(const std::filesystem::path& path, const std::vector<std::string>& urls)
{
    // Converted whole before the file is touched, so a failure to create it leaves no
    // half-written list behind.
    std::string bytes;
    for (const std::string& url : urls) {
        bytes += Utf8ToCp932(url);
        bytes += "\r\n";
    }
    OutputFile file(path);
    file.Write(bytes);
    file.Close();
}

std::vector<std::string> CheckListEntries(std::string_view text)
{
    std::vector<std::string> entries;
    // The values as the table will hold them: two lines that differ only in
    // trailing blanks would break its uniqueness.
    std::unordered_set<std::string> stored;
    for (std::string& line : SplitLines(text)) {
        if (stored.emplace(sqlite::TrimTrailingBlanks(line)).second)
            entries.push_back(std::move(line));
    }
    return entries;
}

void ReplaceCheckListWithEntries(Database& database, std::string_view text)
{
    // The table's uniqueness skips the repeated values that CheckListEntries would.
    LineReader lines(text);
    if (text.size() > std::numeric_limits<std::uint32_t>::max()) {
        CheckListTable(database.Connection()).ReplaceDistinct([&lines](std::string_view& line) {
            return lines.Next(line);
        });
        return;
    }
    // Stored in the order of the table's index, each insert lands beside the one before
    // instead of on a random page: millions of lines take seconds, not minutes. The
    // order changes nothing stored (lines that are one value once trimmed are kept once
    // either way), and a line costs 8 bytes here, not a copy.
    struct Span {
        std::uint32_t start;
        std::uint32_t size;
    };
    std::size_t count = 0;
    for (std::string_view line; lines.Next(line);)
        ++count;
    std::vector<Span> spans;
    spans.reserve(count);
    lines = LineReader(text);
    for (std::string_view line; lines.Next(line);)
        spans.push_back(
            {static_cast<std::uint32_t>(line.data() - text.data()), static_cast<std::uint32_t>(line.size())});
    const auto view = [text](const Span& span) { return text.substr(span.start, span.size); };
    std::sort(spans.begin(), spans.end(), [&view](const Span& a, const Span& b) { return view(a) < view(b); });
    auto next = spans.cbegin();
    CheckListTable(database.Connection()).ReplaceDistinct([&](std::string_view& line) {
        if (next == spans.cend())
            return false;
        line = view(*next++);
        return true;
    });
}

namespace {

bool sameIgnoringCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

bool isUrl(std::string_view line)
{
    while (!line.empty() && static_cast<unsigned char>(line.front()) <= 0x20)
        line.remove_prefix(1);
    const std::size_t colon = line.find("://");
    if (colon == std::string_view::npos || colon == 0 || !std::isalpha(static_cast<unsigned char>(line.front())))
        return false;
    return std::all_of(line.begin(), line.begin() + static_cast<std::ptrdiff_t>(colon), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
    });
}

// The store id of one line on one of the hosts; nullopt when it is no store's address there.
std::optional<std::string> storeIdOfUrl(std::string_view line, const std::vector<std::string>& storeHosts)
{
    std::string_view rest = line;
    while (!rest.empty() && static_cast<unsigned char>(rest.back()) <= 0x20)
        rest.remove_suffix(1);
    for (const std::string_view scheme : {std::string_view("http://"), std::string_view("https://")}) {
        if (rest.size() <= scheme.size() || !sameIgnoringCase(rest.substr(0, scheme.size()), scheme))
            continue;
        rest.remove_prefix(scheme.size());
        const std::size_t slash = rest.find('/');
        if (slash == std::string_view::npos)
            return std::nullopt;
        const std::string_view host = rest.substr(0, slash);
        if (std::none_of(storeHosts.begin(), storeHosts.end(),
                         [host](const std::string& storeHost) { return sameIgnoringCase(host, storeHost); }))
            return std::nullopt;
        rest.remove_prefix(slash + 1);
        const std::size_t end = rest.find('/');
        const std::string_view id = rest.substr(0, end);
        const std::string_view after = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        if (id.empty() || !(after.empty() || after == "info.html"))
            return std::nullopt;
        return std::string(id);
    }
    return std::nullopt;
}

// The text with the store addresses turned into ids; a URL that is none is kept
// as it is, or, given `refused`, left out and listed there.
std::string storeIdsOfUrls(std::string_view text, const std::vector<std::string>& storeHosts,
                           std::vector<RefusedCheckListLine>* refused)
{
    std::string out;
    out.reserve(text.size());
    std::size_t number = 0;
    while (!text.empty()) {
        ++number;
        const std::size_t end = std::min(text.find_first_of("\r\n"), text.size());
        std::size_t next = end;
        if (next < text.size())
            next += text.substr(end, 2) == "\r\n" ? 2 : 1;
        const std::string_view line = text.substr(0, end);
        std::optional<std::string> id;
        if (isUrl(line))
            id = storeIdOfUrl(line, storeHosts);
        if (id || !isUrl(line) || !refused) {
            out += id ? std::string_view(*id) : line;
            out += text.substr(end, next - end);
        } else {
            refused->push_back({number, std::string(line)});
        }
        text.remove_prefix(next);
    }
    return out;
}

} // namespace

std::string StoreIdsOfUrls(std::string_view text, std::string_view storeHost)
{
    return storeIdsOfUrls(text, {std::string(storeHost)}, nullptr);
}

std::string StoreIdsOfUrls(std::string_view text, const std::vector<std::string>& storeHosts,
                           std::vector<RefusedCheckListLine>& refused)
{
    return storeIdsOfUrls(text, storeHosts, &refused);
}

} // namespace kestrel

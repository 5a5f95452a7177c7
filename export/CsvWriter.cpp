/*
 * Turns rows of UTF-8 fields into code page 932 lines and counts what happened to them on the way.
 * A row is checked for formula-like fields, guarded if asked, quoted and joined, then converted as
 * a whole and handed to the output file. The line and guard buffers are members reused from row to
 * row, so a writer handles one row at a time.
 */
#include "export/CsvWriter.h"

#include "text/TextCodec.h"

#include <algorithm>
#include <string_view>

namespace kestrel {
namespace {

bool needsQuotes(const std::string& field)
{
    for (const char c : field) {
        const auto b = static_cast<unsigned char>(c);
        // In UTF-8 the bytes 0x01..0x20 stand only for those characters; the bytes
        // of characters above U+007F are all 0x80 or more and never cause quoting.
        if (c == '"' || c == ',' || (b >= 0x01 && b <= 0x20))
            return true;
    }
    return false;
}

} // namespace

void AppendCsvLine(std::string& out, const std::vector<std::string>& fields)
{
    // A flag is needed because out may already hold text and the first field may be empty: {"",
    // "b"} must give ,b.
    bool first = true;
    for (const std::string& field : fields) {
        if (!first)
            out += ',';
        first = false;
        if (!needsQuotes(field)) {
            out += field;
            continue;
        }
        out += '"';
        std::string_view rest = field;
        // Each piece is copied up to and including its quote, then one more quote is added: a"b
        // becomes "a""b".
        for (std::size_t quote = rest.find('"'); quote != std::string_view::npos; quote = rest.find('"')) {
            out.append(rest.substr(0, quote + 1));
            out += '"';
            rest.remove_prefix(quote + 1);
        }
        out.append(rest);
        out += '"';
    }
}

bool StartsLikeFormula(std::string_view field)
{
    return !field.empty() && std::string_view("=+-@\t\r").find(field.front()) != std::string_view::npos;
}

std::string GuardedField(const std::string& field)
{
    return StartsLikeFormula(field) ? "'" + field : field;
}

std::string CsvLine(const std::vector<std::string>& fields)
{
    std::string line;
    AppendCsvLine(line, fields);
    return line;
}

CsvWriter::CsvWriter(const std::filesystem::path& path, OutputMode mode) : m_file(path, mode) {}

void CsvWriter::WriteLine(const std::vector<std::string>& fields)
{
    m_line.clear();
    bool formulaLike = false;
    for (const std::string& field : fields)
        if (StartsLikeFormula(field)) {
            ++m_formulaLike;
            formulaLike = true;
        }
    if (m_formulaGuard && formulaLike) {
        m_guarded.clear();
        // Guarding comes before quoting, so the apostrophe lands inside the quotes: =A,1 becomes
        // "'=A,1".
        for (const std::string& field : fields)
            m_guarded.push_back(GuardedField(field));
        AppendCsvLine(m_line, m_guarded);
    } else {
        AppendCsvLine(m_line, fields);
    }
    m_line += "\r\n";
    const std::string bytes = Utf8ToCp932(m_line);
    // '?' is never a byte of a two-byte character, so the added ones are the replacements.
    const auto questionMarks = [](std::string_view text) {
        return static_cast<std::size_t>(std::count(text.begin(), text.end(), '?'));
    };
    m_file.Write(bytes);
    ++m_lines;
    // Reached only once the write has succeeded. A line with one '?' of its own that converts to
    // three adds 3 - 1 = 2.
    m_replaced += questionMarks(bytes) - questionMarks(m_line);
}

void CsvWriter::Close()
{
    m_file.Close();
}

} // namespace kestrel

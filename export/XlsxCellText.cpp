#include "export/XlsxCellText.h"
#include "text/TextCodec.h"

#include <algorithm>
#include <cstdint>

namespace kestrel {
namespace {

// libxlsxwriter refuses a string of more characters than this, counted before it
// escapes anything.
constexpr std::size_t LibraryMaxChars = 32767;
constexpr std::size_t EscapeLength = 7; // _xHHHH_

bool isHex(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// "_xHHHH_" at the start of rest, which Excel would read as an escape.
bool startsWithEscape(std::string_view rest)
{
    return rest.size() >= EscapeLength && rest[0] == '_' && (rest[1] == 'x' || rest[1] == 'X') && isHex(rest[2]) &&
           isHex(rest[3]) && isHex(rest[4]) && isHex(rest[5]) && rest[6] == '_';
}

// Printable ASCII that needs nothing: anything but controls, DEL and "_".
bool isPlainAscii(char c)
{
    return c >= 0x20 && c < 0x7F && c != '_';
}

bool isContinuation(unsigned char b)
{
    return (b & 0xC0) == 0x80;
}

// One step through the text: a character, or a byte that starts no valid UTF-8 sequence.
struct Step {
    std::size_t bytes = 1;  // taken from the text
    std::uint32_t code = 0; // the character, or the UTF-16 unit for an escape
    bool escape = false;    // written as _xHHHH_ of code
};

Step nextStep(std::string_view rest)
{
    const auto at = [&](std::size_t i) { return static_cast<unsigned char>(rest[i]); };
    const unsigned char lead = at(0);
    if (lead < 0x80)
        return {1, lead, lead == 0 || (lead == '_' && startsWithEscape(rest))};

    std::size_t length = Utf8SequenceLength(rest);
    // An encoded surrogate (ED A0..BF xx) is no UTF-8, but a lone UTF-16 unit that
    // other writers leave behind: read it as one character, kept as its escape.
    const bool surrogate =
        length == 0 && lead == 0xED && rest.size() >= 3 && at(1) >= 0xA0 && at(1) <= 0xBF && isContinuation(at(2));
    if (surrogate)
        length = 3;
    // A byte that is no character keeps its value as U+DC80 + byte, the way
    // other UTF-8 readers carry bad bytes, so nothing of the text is lost.
    if (length == 0)
        return {1, 0xDC00u + lead, true};

    std::uint32_t code = lead & (0xFFu >> (length + 1));
    for (std::size_t i = 1; i < length; ++i)
        code = (code << 6) | (at(i) & 0x3Fu);
    return {length, code, surrogate || code == 0xFFFE || code == 0xFFFF};
}

// East Asian wide and full-width characters take two widths of a digit.
std::size_t widthOf(std::uint32_t code)
{
    if (code < 0x1100)
        return 1;
    if (code >= 0xFF61 && code <= 0xFFDC) // half-width katakana and forms
        return 1;
    if ((code >= 0x1100 && code <= 0x115F) || (code >= 0x2E80 && code <= 0xA4CF) ||
        (code >= 0xAC00 && code <= 0xD7A3) || (code >= 0xF900 && code <= 0xFAFF) ||
        (code >= 0xFE30 && code <= 0xFE4F) || (code >= 0xFF00 && code <= 0xFF60) ||
        (code >= 0xFFE0 && code <= 0xFFE6) || code >= 0x1F000)
        return 2;
    return 1;
}

void appendEscape(std::string &out, std::uint32_t unit)
{
    static const char digits[] = "0123456789ABCDEF";
    out += "_x";
    for (int shift = 12; shift >= 0; shift -= 4)
        out += digits[(unit >> shift) & 0xF];
    out += '_';
}

} // namespace

void ToXlsxCellText(std::string_view text, XlsxCellText &cell)
{
    cell.Text.clear();
    cell.Cut = false;
    cell.LineBreak = false;
    cell.Width = 0;

    std::size_t units = 0; // as Excel counts the cell
    std::size_t chars = 0; // as libxlsxwriter counts what it is given
    std::size_t lineWidth = 0;
    std::size_t at = 0;
    while (at < text.size()) {
        // Most of a text is plain ASCII: one unit, one character and one width each.
        std::size_t plain = at;
        while (plain < text.size() && isPlainAscii(text[plain]))
            ++plain;
        if (plain > at) {
            const std::size_t room = std::min(XlsxMaxCellUnits - units, LibraryMaxChars - chars);
            const std::size_t take = std::min(plain - at, room);
            cell.Text.append(text.substr(at, take));
            units += take;
            chars += take;
            lineWidth += take;
            cell.Width = std::max(cell.Width, lineWidth);
            at += take;
            if (at < plain) { // no room for the rest
                cell.Cut = true;
                break;
            }
            continue;
        }

        const Step step = nextStep(text.substr(at));
        const std::size_t stepUnits = step.code >= 0x10000 ? 2 : 1;
        const std::size_t stepChars = step.escape ? EscapeLength : 1;
        if (units + stepUnits > XlsxMaxCellUnits || chars + stepChars > LibraryMaxChars) {
            cell.Cut = true;
            break;
        }
        units += stepUnits;
        chars += stepChars;

        if (step.escape)
            appendEscape(cell.Text, step.code);
        else
            cell.Text.append(text.substr(at, step.bytes));
        at += step.bytes;

        if (step.code == '\n' || step.code == '\r') {
            cell.LineBreak = true;
            lineWidth = 0;
        } else {
            lineWidth += widthOf(step.code);
            cell.Width = std::max(cell.Width, lineWidth);
        }
    }
}

} // namespace kestrel

#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace kestrel {

// Excel's limit on the text of one cell, in UTF-16 code units.
inline constexpr std::size_t XlsxMaxCellUnits = 32767;

// One database text as a workbook cell takes it.
struct XlsxCellText {
    // UTF-8 for libxlsxwriter. What XML 1.0 cannot hold and libxlsxwriter does
    // not escape itself is written as Excel's _xHHHH_: U+0000, U+FFFE, U+FFFF,
    // surrogates (U+DC80 + byte for a byte that is not UTF-8), and the "_" that
    // starts a literal _xHHHH_ (as _x005F_). U+0001..U+001F other than tab and
    // line feed are left to libxlsxwriter, which escapes them the same way.
    std::string Text;
    bool Cut = false;       // the text went past XlsxMaxCellUnits and was cut there
    bool LineBreak = false; // holds a CR or LF: the cell wraps
    std::size_t Width = 0;  // widest line in Excel character widths (wide characters count 2)
};

// Fills cell from text, reusing its buffer. The cut never splits a character;
// it also comes early enough that libxlsxwriter, which counts the characters it
// is given (an escape as seven), accepts the result.
void ToXlsxCellText(std::string_view text, XlsxCellText &cell);

} // namespace kestrel

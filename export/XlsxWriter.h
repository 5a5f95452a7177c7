#pragma once
#include "export/XlsxCellText.h"
#include "os/Paths.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct lxw_workbook;
struct lxw_worksheet;
struct lxw_format;

namespace kestrel {

// Writes one sheet of text cells row by row with libxlsxwriter in its
// constant-memory mode: each row goes to a temporary file once the next one
// starts, so memory stays the same however many rows are written. The header
// row is bold and frozen with an autofilter over it; a cell with a line break
// wraps; each column is as wide as its widest line, up to MaxColumnWidth.
class XlsxWriter {
public:
    static constexpr double MaxColumnWidth = 60;

    // How a path reads to the C library's narrow calls, through which
    // libxlsxwriter opens every file; nullopt when they cannot reach it.
    using NarrowPathFunction = std::function<std::optional<std::string>(const std::filesystem::path &)>;

    // Nothing reaches path before Close. Errors name displayName, the file the
    // user asked for.
    XlsxWriter(const std::filesystem::path &path, const std::string &displayName, const std::string &sheetName,
               const std::vector<std::string> &header, const NarrowPathFunction &narrow = os::NarrowPath);
    ~XlsxWriter();
    XlsxWriter(const XlsxWriter &) = delete;
    XlsxWriter &operator=(const XlsxWriter &) = delete;

    // Every field becomes a text cell, whatever it holds; an empty one no cell.
    void WriteRow(const std::vector<std::string> &fields);
    // Finishes the sheet and writes the whole file; throws Error naming the file.
    void Close();

    std::size_t DataRows() const { return m_row - 1; }
    // Cells cut to XlsxMaxCellUnits so far.
    std::size_t CutCells() const { return m_cutCells; }

private:
    struct WorkbookFree {
        void operator()(lxw_workbook *workbook) const;
    };

    void writeCells(const std::vector<std::string> &fields, lxw_format *format);
    // systemError: errno when it tells more than libxlsxwriter's own message.
    [[noreturn]] void fail(int error, int systemError = 0) const;

    std::string m_displayName;
    std::string m_tmpdir; // the workbook keeps a pointer to it
    std::unique_ptr<lxw_workbook, WorkbookFree> m_workbook;
    lxw_worksheet *m_sheet = nullptr; // owned by the workbook
    lxw_format *m_bold = nullptr;     // owned by the workbook
    lxw_format *m_wrap = nullptr;     // owned by the workbook
    std::vector<std::size_t> m_widths;
    std::size_t m_columns = 0;
    std::uint32_t m_row = 0;
    std::size_t m_cutCells = 0;
    XlsxCellText m_cell; // reused, so a long export allocates no more than its longest cell
};

} // namespace kestrel

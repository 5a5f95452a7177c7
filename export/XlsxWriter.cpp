#include "export/XlsxWriter.h"

#include "export/OutputFile.h"
#include "text/FileIO.h"

#include <xlsxwriter.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace kestrel {

void XlsxWriter::WorkbookFree::operator()(lxw_workbook *workbook) const
{
    lxw_workbook_free(workbook);
}

XlsxWriter::XlsxWriter(const std::filesystem::path &path, const std::string &displayName, const std::string &sheetName,
                       const std::vector<std::string> &header, const NarrowPathFunction &narrow)
    : m_displayName(displayName), m_columns(header.size())
{
    // libxlsxwriter's own temporary files go beside the target, onto the disk that
    // has to hold the workbook: a disk that fills up fails the workbook itself.
    // It opens both with the C library's narrow calls, which on Windows take the
    // ANSI code page, not UTF-8; a name given there that does not exist as such
    // would send its temporary files to TMP, TEMP or the working folder instead.
    const std::optional<std::string> workbook = narrow(path);
    const std::optional<std::string> tmpdir =
        narrow(path.parent_path().empty() ? std::filesystem::path(".") : path.parent_path());
    if (!workbook || !tmpdir)
        throw CannotCreateError(m_displayName, ErrorDetail::NoNarrowName);
    m_tmpdir = *tmpdir;
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    options.tmpdir = m_tmpdir.data();
    m_workbook.reset(workbook_new_opt(workbook->c_str(), &options));
    if (!m_workbook)
        fail(LXW_ERROR_MEMORY_MALLOC_FAILED);
    // In constant-memory mode the sheet opens its temporary file here.
    m_sheet = workbook_add_worksheet(m_workbook.get(), sheetName.c_str());
    if (m_sheet == nullptr)
        fail(LXW_ERROR_CREATING_TMPFILE);
    m_bold = workbook_add_format(m_workbook.get());
    m_wrap = workbook_add_format(m_workbook.get());
    if (m_bold == nullptr || m_wrap == nullptr)
        fail(LXW_ERROR_MEMORY_MALLOC_FAILED);
    format_set_bold(m_bold);
    format_set_text_wrap(m_wrap);

    m_widths.assign(m_columns, 0);
    writeCells(header, m_bold);
    worksheet_freeze_panes(m_sheet, 1, 0);
}

XlsxWriter::~XlsxWriter()
{
    // A workbook given up before Close: libxlsxwriter frees it without closing
    // the sheet's temporary file.
    if (m_workbook && m_sheet != nullptr && m_sheet->optimize_tmpfile != nullptr) {
        std::fclose(m_sheet->optimize_tmpfile);
        m_sheet->optimize_tmpfile = nullptr;
        m_sheet->file = nullptr;
    }
}

void XlsxWriter::WriteRow(const std::vector<std::string> &fields)
{
    writeCells(fields, nullptr);
}

void XlsxWriter::writeCells(const std::vector<std::string> &fields, lxw_format *format)
{
    if (!m_workbook)
        throw ClosedFileError(m_displayName);
    const auto columns = static_cast<lxw_col_t>(std::min(fields.size(), m_columns));
    for (lxw_col_t column = 0; column < columns; ++column) {
        const std::string &field = fields[column];
        if (field.empty())
            continue;
        ToXlsxCellText(field, m_cell);
        if (m_cell.Cut)
            ++m_cutCells;
        m_widths[column] = std::max(m_widths[column], m_cell.Width);
        lxw_format *cellFormat = format != nullptr ? format : m_cell.LineBreak ? m_wrap : nullptr;
        const lxw_error error = worksheet_write_string(m_sheet, m_row, column, m_cell.Text.c_str(), cellFormat);
        if (error != LXW_NO_ERROR)
            fail(error);
    }
    ++m_row;
}

void XlsxWriter::Close()
{
    if (!m_workbook)
        return;
    // libxlsxwriter does not look at its writes of the rows to its temporary
    // file; one that failed (a full disk) shows on the stream.
    std::FILE *rows = m_sheet->optimize_tmpfile;
    if (rows != nullptr && (std::fflush(rows) != 0 || std::ferror(rows) != 0)) {
        const int code = errno != 0 ? errno : EIO;
        throw CannotWriteError(m_displayName, code, std::strerror(code));
    }
    for (std::size_t column = 0; column < m_columns; ++column) {
        // A little room beside the text, as Excel's own fitting leaves.
        const double width = std::min(MaxColumnWidth, static_cast<double>(m_widths[column]) + 2);
        const auto c = static_cast<lxw_col_t>(column);
        worksheet_set_column(m_sheet, c, c, width, nullptr);
    }
    const auto lastColumn = static_cast<lxw_col_t>(m_columns == 0 ? 0 : m_columns - 1);
    worksheet_autofilter(m_sheet, 0, 0, m_row - 1, lastColumn);

    // workbook_close frees the workbook whether or not it succeeds.
    errno = 0;
    const lxw_error error = workbook_close(m_workbook.release());
    if (error != LXW_NO_ERROR)
        fail(error, errno);
}

void XlsxWriter::fail(int error, int systemError) const
{
    std::string reason = lxw_strerror(static_cast<lxw_error>(error));
    if (systemError != 0)
        reason += std::string(" (") + std::strerror(systemError) + ")";
    throw CannotWriteError(m_displayName, systemError, reason);
}

} // namespace kestrel

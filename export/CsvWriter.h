#pragma once
#include "export/OutputFile.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace kestrel {

// The fields joined by "," with the quoting of the export (UTF-8, no line end):
// a field holding '"', ',' or any of U+0001..U+0020 is enclosed in '"' with its
// '"' doubled; nothing else is escaped.
void AppendCsvLine(std::string& out, const std::vector<std::string>& fields);
std::string CsvLine(const std::vector<std::string>& fields);

// A text that a spreadsheet opening the CSV would take for a formula: it starts
// with '=', '+', '-', '@', a tab or a carriage return.
bool StartsLikeFormula(std::string_view field);
// The field as the formula guard writes it: with a leading apostrophe when it
// starts like a formula, so that the spreadsheet shows it as text.
std::string GuardedField(const std::string& field);

// Writes CSV lines in code page 932, each followed by CR LF and handed to the
// operating system before WriteLine returns, so memory stays the same however
// many lines are written and a failure keeps every line written before it.
class CsvWriter {
public:
    // Creates the file anew.
    explicit CsvWriter(const std::filesystem::path& path, OutputMode mode = OutputMode::Direct);
    CsvWriter(const CsvWriter&) = delete;
    CsvWriter& operator=(const CsvWriter&) = delete;

    void WriteLine(const std::vector<std::string>& fields);
    void Close();
    std::size_t LinesWritten() const { return m_lines; }
    // Characters code page 932 cannot hold, each written as '?'.
    std::size_t ReplacedCharacters() const { return m_replaced; }

    // Off unless set: the fields are written exactly as they are.
    void SetFormulaGuard(bool on) { m_formulaGuard = on; }
    // Fields written so far that start like a formula, guarded or not.
    std::size_t FormulaLikeFields() const { return m_formulaLike; }

private:
    OutputFile m_file;
    bool m_formulaGuard = false;
    std::size_t m_formulaLike = 0;
    std::vector<std::string> m_guarded;
    std::size_t m_lines = 0;
    std::size_t m_replaced = 0;
    std::string m_line; // reused, so a long export allocates no more than its longest line
};

} // namespace kestrel

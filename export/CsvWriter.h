#pragma once
#include "export/OutputFile.h"

#include <filesystem>
#include <string>
#include <vector>

namespace kestrel {

// The fields joined by "," with the quoting of the export (UTF-8, no line end):
// a field holding '"', ',' or any of U+0001..U+0020 is enclosed in '"' with its
// '"' doubled; nothing else is escaped.
void AppendCsvLine(std::string& out, const std::vector<std::string>& fields);
std::string CsvLine(const std::vector<std::string>& fields);

// Writes CSV lines in code page 932, each followed by CR LF and handed to the
// operating system before WriteLine returns, so memory stays the same however
// many lines are written and a failure keeps every line written before it.
class TCsvWriter {
public:
    // Creates the file anew.
    explicit TCsvWriter(const std::filesystem::path& path, TOutputMode mode = TOutputMode::Direct);
    TCsvWriter(const TCsvWriter&) = delete;
    TCsvWriter& operator=(const TCsvWriter&) = delete;

    void WriteLine(const std::vector<std::string>& fields);
    void Close();

private:
    TOutputFile m_file;
    std::string m_line; // reused, so a long export allocates no more than its longest line
};

} // namespace kestrel

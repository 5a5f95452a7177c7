#pragma once
#include "os/File.h"
#include "text/Error.h"

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kestrel {

// The whole file; throws Error (InputFile) "ファイル %s は開けません。 %s " when it cannot be opened or read.
std::string ReadFileBytes(const std::filesystem::path& path);

// A regular file open for reading. Anything else (a FIFO, a directory, a device) is
// refused before it is opened, so nothing blocks or wakes a device, and again on the
// open file, in case the name was swapped in between. Throws Error (InputFile)
// "ファイル %s は開けません。 %s " naming the file.
class RegularFile {
public:
    explicit RegularFile(const std::filesystem::path& path);
    RegularFile(const RegularFile&) = delete;
    RegularFile& operator=(const RegularFile&) = delete;

    // Up to size bytes; 0 at the end of the file.
    std::size_t Read(char* buffer, std::size_t size);
    std::uintmax_t Size() const { return m_size; }

private:
    std::filesystem::path m_path;
    os::File m_file;
    std::uintmax_t m_size = 0;
};

// The lines of a text one by one, by the rule of SplitLines, as views into the text.
class LineReader {
public:
    explicit LineReader(std::string_view text);
    bool Next(std::string_view& line);

private:
    std::string_view m_text;
    std::size_t m_start = 0;
};

// Lines of a text: CR, LF and CR LF each end a line, a final line break adds no
// empty line, and everything after the first NUL is ignored.
std::vector<std::string> SplitLines(std::string_view text);

// True when the line holds nothing but U+0000..U+0020.
bool IsBlankLine(std::string_view line);

} // namespace kestrel

#pragma once
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace kestrel {

// A file that cannot be read or written; the message names the file and the system's reason.
class EFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The whole file; throws EFileError "ファイル %s は開けません。 %s " when it cannot be opened or read.
std::string ReadFileBytes(const std::filesystem::path& path);

// Lines of a text: CR, LF and CR LF each end a line, a final line break adds no
// empty line, and everything after the first NUL is ignored.
std::vector<std::string> SplitLines(std::string_view text);

// True when the line holds nothing but U+0000..U+0020.
bool IsBlankLine(std::string_view line);

} // namespace kestrel

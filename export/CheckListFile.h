#pragma once
#include "collect/Category.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace kestrel {

// The check-list text file: read by byte-order mark (UTF-8, UTF-16 LE/BE, else
// code page 932), CR LF / LF / CR each ending a line. Throws EFileError naming
// the file when it cannot be read.
std::vector<std::string> LoadCheckListFile(const std::filesystem::path& path);

// Writes the ids in code page 932, CR LF after every line; no ids give a
// zero-byte file. Throws EFileError naming the file when it cannot be written.
void SaveCheckListFile(const std::filesystem::path& path, const TStringDynArray& urls);

// The editor's entries of a text: one per line, a final line break starts no
// entry, empty lines are entries, and an entry equal to an earlier one once
// trailing U+0000..U+0020 are left aside is skipped.
std::vector<std::string> CheckListEntries(std::string_view text);

} // namespace kestrel

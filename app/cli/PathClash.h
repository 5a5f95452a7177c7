#pragma once
#include <optional>
#include <string>
#include <vector>

namespace kestrel::cli {

// A file named on the command line, with the option that named it.
struct NamedFile {
    std::string Option; // "--csv"
    std::string Path;
};

// The message for the first output that is one file with an input or with
// another output ("--csv and --db name the same file: run.db"), or nothing.
// Files that exist are one file when they share device and inode; names that do
// not exist yet, when they resolve to the same path.
std::optional<std::string> FindPathClash(const std::vector<NamedFile>& outputs, const std::vector<NamedFile>& inputs);

} // namespace kestrel::cli

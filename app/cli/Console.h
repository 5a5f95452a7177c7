#pragma once
#include <string>
#include <vector>

namespace kestrel::cli {

// Readies the process's console for the commands: a closed pipe ends no run,
// and on Windows the console reads and shows UTF-8.
void PrepareConsole();

// The command line as UTF-8 (on Windows argv is in the ANSI code page, which
// cannot hold every file name).
std::vector<std::string> Utf8Arguments(int argc, char** argv);

} // namespace kestrel::cli

#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace kestrel::os {

// The core keeps names as UTF-8; a path made from a std::string is not read as
// UTF-8 everywhere (Windows takes the bytes as the ANSI code page), so names
// cross between the two only here.
std::filesystem::path PathFromUtf8(std::string_view text);
std::string Utf8FromPath(const std::filesystem::path &path);

// The path as the C library's narrow calls (fopen, stat) read it, for a library
// that takes no other name: its bytes on POSIX. On Windows those calls read the
// process's ANSI code page (UTF-8 under the programs' manifest, on Windows 10 1903
// and later; CP932 on an older Japanese Windows): the path in that code page when
// it spells every character, else its 8.3 short name when it has one (an existing
// path); nullopt when neither reaches it.
std::optional<std::string> NarrowPath(const std::filesystem::path &path);

// The path with ASCII text appended to its last name ("-wal", ".tmp").
inline std::filesystem::path WithSuffix(std::filesystem::path path, std::string_view asciiSuffix)
{
    path += std::string(asciiSuffix);
    return path;
}

// Where temporary files go: TMPDIR or /tmp on POSIX, GetTempPathW on Windows.
std::filesystem::path TemporaryFolder();

// Where the user's own data of the program lives (made when missing):
// KESTREL_DATA_DIR when set, else $XDG_DATA_HOME/Kestrel or ~/.local/share/Kestrel
// on POSIX and %APPDATA%\Kestrel on Windows, as the window keeps its settings.
std::filesystem::path UserDataFolder();

// The folder of the running program; the working folder when it cannot be told.
std::filesystem::path ExecutableFolder();

} // namespace kestrel::os

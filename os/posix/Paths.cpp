/*
 * Converts between names and paths without touching their bytes, and finds the temporary, user
 * data and program folders from the environment and /proc.
 */
#include "os/Paths.h"

#include <cstdlib>

namespace kestrel::os {

std::filesystem::path PathFromUtf8(std::string_view text)
{
    return std::filesystem::path(std::string(text));
}

std::string Utf8FromPath(const std::filesystem::path &path)
{
    return path.string();
}

// The native form is already what fopen and stat take, so this system has a value for every path.
std::optional<std::string> NarrowPath(const std::filesystem::path &path)
{
    return path.native();
}

std::filesystem::path TemporaryFolder()
{
    std::error_code error;
    std::filesystem::path folder = std::filesystem::temp_directory_path(error);
    return error ? std::filesystem::path("/tmp") : folder;
}

std::filesystem::path UserDataFolder()
{
    // The first usable setting wins, and an empty variable counts as unset. XDG_DATA_HOME is used
    // only when absolute: /d gives /d/Kestrel, while a relative value passes on to HOME.
    std::filesystem::path folder;
    if (const char *given = std::getenv("KESTREL_DATA_DIR"); given && *given)
        folder = given;
    else if (const char *data = std::getenv("XDG_DATA_HOME"); data && *data == '/')
        folder = std::filesystem::path(data) / "Kestrel";
    else if (const char *home = std::getenv("HOME"); home && *home)
        folder = std::filesystem::path(home) / ".local" / "share" / "Kestrel";
    else
        folder = TemporaryFolder() / "Kestrel";
    std::error_code error;
    // An error is not reported: the path is returned either way, and a caller learns of a missing
    // folder when using it.
    std::filesystem::create_directories(folder, error);
    return folder;
}

std::filesystem::path ExecutableFolder()
{
    std::error_code error;
    // The link holds the program's full path, so /opt/bin/app gives /opt/bin whatever the working
    // folder is.
    const auto self = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::current_path() : self.parent_path();
}

} // namespace kestrel::os

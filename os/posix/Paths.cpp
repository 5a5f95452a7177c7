#include "os/Paths.h"

namespace kestrel::os {

std::filesystem::path PathFromUtf8(std::string_view text)
{
    return std::filesystem::path(std::string(text));
}

std::string Utf8FromPath(const std::filesystem::path &path)
{
    return path.string();
}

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

std::filesystem::path ExecutableFolder()
{
    std::error_code error;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::current_path() : self.parent_path();
}

} // namespace kestrel::os

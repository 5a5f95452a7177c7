#include "store/FileIO.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace kestrel {
namespace {

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

std::string openError(const std::filesystem::path& path, int error)
{
    return "ファイル " + path.string() + " は開けません。 " + std::strerror(error) + " ";
}

} // namespace

std::string ReadFileBytes(const std::filesystem::path& path)
{
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    if (!file)
        throw EFileError(openError(path, errno));
    std::string bytes;
    char buffer[65536];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, file.get())) > 0)
        bytes.append(buffer, n);
    if (std::ferror(file.get()))
        throw EFileError(openError(path, errno ? errno : EIO));
    return bytes;
}

std::vector<std::string> SplitLines(std::string_view text)
{
    if (const auto nul = text.find('\0'); nul != std::string_view::npos)
        text = text.substr(0, nul);
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos) {
            lines.emplace_back(text.substr(start));
            break;
        }
        lines.emplace_back(text.substr(start, end - start));
        start = end + 1;
        if (text[end] == '\r' && start < text.size() && text[start] == '\n')
            ++start;
    }
    return lines;
}

bool IsBlankLine(std::string_view line)
{
    for (char c : line)
        if (static_cast<unsigned char>(c) > 0x20)
            return false;
    return true;
}

} // namespace kestrel

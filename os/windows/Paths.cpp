#include "os/Paths.h"

#include "os/windows/Wide.h"

#include <windows.h>

#include <cstdlib>
#include <vector>

namespace kestrel::os {

std::wstring WideFromUtf8(std::string_view text)
{
    if (text.empty())
        return {};
    const int size = static_cast<int>(text.size());
    const int length = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, text.data(), size, wide.data(), length);
    return wide;
}

std::string Utf8FromWide(std::wstring_view text)
{
    if (text.empty())
        return {};
    const int size = static_cast<int>(text.size());
    const int length = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
    std::string narrow(static_cast<std::size_t>(length), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text.data(), size, narrow.data(), length, nullptr, nullptr);
    return narrow;
}

// std::filesystem::path(std::string) would read the bytes in the ANSI code page.
std::filesystem::path PathFromUtf8(std::string_view text)
{
    return std::filesystem::path(WideFromUtf8(text));
}

std::string Utf8FromPath(const std::filesystem::path &path)
{
    return Utf8FromWide(path.native());
}

std::filesystem::path TemporaryFolder()
{
    wchar_t buffer[MAX_PATH + 1];
    const DWORD length = ::GetTempPathW(MAX_PATH + 1, buffer);
    if (length == 0 || length > MAX_PATH) {
        std::error_code error;
        const std::filesystem::path folder = std::filesystem::temp_directory_path(error);
        return error ? std::filesystem::current_path() : folder;
    }
    return std::filesystem::path(std::wstring(buffer, length));
}

std::filesystem::path UserDataFolder()
{
    std::filesystem::path folder;
    if (const wchar_t *given = ::_wgetenv(L"KESTREL_DATA_DIR"); given && *given)
        folder = given;
    else if (const wchar_t *roaming = ::_wgetenv(L"APPDATA"); roaming && *roaming)
        folder = std::filesystem::path(roaming) / L"Kestrel";
    else
        folder = TemporaryFolder() / L"Kestrel";
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    return folder;
}

std::filesystem::path ExecutableFolder()
{
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        const DWORD length = ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0)
            return std::filesystem::current_path();
        if (length < buffer.size())
            return std::filesystem::path(std::wstring(buffer.data(), length)).parent_path();
        buffer.resize(buffer.size() * 2);
    }
}

} // namespace kestrel::os

/*
 * Converts text and paths between UTF-8, UTF-16 and the ANSI code page, and finds the folders for
 * temporary files, user data and the executable. The conversions first ask Windows for the length
 * and then convert into a string of that size. Where Windows names no folder, the folder functions
 * fall back to another one.
 */
#include "os/Paths.h"

#include "os/windows/Wide.h"

#include <windows.h>

#include <cstdlib>
#include <optional>
#include <vector>

namespace kestrel::os {

std::wstring WideFromUtf8(std::string_view text)
{
    // Windows treats a length of zero as an error, so empty text is answered here.
    if (text.empty())
        return {};
    const int size = static_cast<int>(text.size());
    // The explicit size keeps a terminating null out of the count. With flags 0, invalid UTF-8
    // becomes replacement characters rather than a failure.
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

namespace {

// The text in the ANSI code page, when that code page spells every character of
// it and reads it back unchanged (no best fit: a look-alike names another file).
std::optional<std::string> inAnsiCodePage(std::wstring_view text)
{
    if (text.empty())
        return std::string();
    const UINT codePage = ::GetACP();
    const int size = static_cast<int>(text.size());
    // UTF-8 takes neither the flag nor the question; it fails on a lone surrogate instead.
    const bool utf8 = codePage == CP_UTF8;
    const DWORD flags = utf8 ? WC_ERR_INVALID_CHARS : WC_NO_BEST_FIT_CHARS;
    BOOL usedDefault = FALSE;
    BOOL *askUsedDefault = utf8 ? nullptr : &usedDefault;
    const int length = ::WideCharToMultiByte(codePage, flags, text.data(), size, nullptr, 0, nullptr, askUsedDefault);
    // In code page 1252 "é" passes, while a Cyrillic letter sets usedDefault and ends here.
    if (length <= 0 || usedDefault)
        return std::nullopt;
    std::string narrow(static_cast<std::size_t>(length), '\0');
    ::WideCharToMultiByte(codePage, flags, text.data(), size, narrow.data(), length, nullptr, askUsedDefault);
    const int back = ::MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, narrow.data(), length, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(back > 0 ? back : 0), L'\0');
    if (back <= 0 || usedDefault ||
        ::MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, narrow.data(), length, wide.data(), back) != back ||
        wide != text)
        return std::nullopt;
    return narrow;
}

} // namespace

// Tries the path as it is, then its short 8.3 name, which often has only plain characters. The
// result is empty when neither can be spelled in the code page.
std::optional<std::string> NarrowPath(const std::filesystem::path &path)
{
    if (auto narrow = inAnsiCodePage(path.native()))
        return narrow;
    // A volume may have short names turned off; then there is none.
    const DWORD size = ::GetShortPathNameW(path.c_str(), nullptr, 0);
    // Zero also comes back for a path that does not exist, as the short name is read from the
    // disk.
    if (size == 0)
        return std::nullopt;
    std::wstring shortPath(size, L'\0');
    const DWORD length = ::GetShortPathNameW(path.c_str(), shortPath.data(), size);
    // On success the length leaves out the null and is below size; a larger answer means the name
    // grew between the two calls.
    if (length == 0 || length >= size)
        return std::nullopt;
    shortPath.resize(length);
    // A short name can still hold characters outside the code page, so it passes the same test.
    return inAnsiCodePage(shortPath);
}

std::filesystem::path TemporaryFolder()
{
    wchar_t buffer[MAX_PATH + 1];
    const DWORD length = ::GetTempPathW(MAX_PATH + 1, buffer);
    // A length above MAX_PATH is the size needed, and the buffer then holds no usable path.
    if (length == 0 || length > MAX_PATH) {
        std::error_code error;
        const std::filesystem::path folder = std::filesystem::temp_directory_path(error);
        return error ? std::filesystem::current_path() : folder;
    }
    return std::filesystem::path(std::wstring(buffer, length));
}

// KESTREL_DATA_DIR wins, then a Kestrel folder under APPDATA, then one in the temporary folder. A
// variable set to nothing counts as not set.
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
    // A failure is not reported: the path is returned whether or not the folder could be made.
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
        // A cut-off name returns the full buffer size, so only a smaller length proves the name
        // complete. Otherwise the buffer doubles, 260 to 520 to 1040, and the call is repeated.
        if (length < buffer.size())
            return std::filesystem::path(std::wstring(buffer.data(), length)).parent_path();
        buffer.resize(buffer.size() * 2);
    }
}

} // namespace kestrel::os

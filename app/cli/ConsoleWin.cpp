/*
 * Switches the Windows console to UTF-8 and rebuilds the arguments from the process's UTF-16
 * command line, with argv as the fallback when that cannot be split.
 */
#include "app/cli/Console.h"

#include <windows.h>

#include <shellapi.h>

#include <memory>

namespace kestrel::cli {

void PrepareConsole()
{
    // Everything the commands print is UTF-8; cmd.exe shows it right only so.
    SetConsoleOutputCP(CP_UTF8);
    SetConsoleCP(CP_UTF8);
}

std::vector<std::string> Utf8Arguments(int argc, char** argv)
{
    int count = 0;
    const std::unique_ptr<LPWSTR, decltype(&LocalFree)> wide(CommandLineToArgvW(GetCommandLineW(), &count), &LocalFree);
    if (!wide)
        return {argv, argv + argc};
    std::vector<std::string> arguments;
    for (int i = 0; i < count; ++i) {
        // With -1 the length counts the terminating NUL, so "abc" gives 4 and the string gets 3; 0
        // means a failed conversion and yields an empty argument.
        const int length = WideCharToMultiByte(CP_UTF8, 0, wide.get()[i], -1, nullptr, 0, nullptr, nullptr);
        std::string text(length > 0 ? length - 1 : 0, '\0');
        if (length > 1)
            WideCharToMultiByte(CP_UTF8, 0, wide.get()[i], -1, text.data(), length, nullptr, nullptr);
        arguments.push_back(std::move(text));
    }
    return arguments;
}

} // namespace kestrel::cli

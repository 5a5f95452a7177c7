/*
 * Translates Windows error codes to the portable ErrorKind and back, and words a code for the
 * user. LastError serves a system call that has just failed, ErrorOf a failure the program finds
 * by itself, and Describe looks only at the numeric code. The two mappings are not exact inverses,
 * so the kind has to travel with the code.
 */
#include "os/Error.h"

#include "os/windows/Wide.h"

#include <windows.h>

namespace kestrel::os {
namespace {

ErrorKind kindOf(DWORD code)
{
    switch (code) {
    case ERROR_SUCCESS:
        return ErrorKind::None;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
        return ErrorKind::NotFound;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
        return ErrorKind::Exists;
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
        return ErrorKind::Denied;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_USER_MAPPED_FILE:
        return ErrorKind::InUse;
    case ERROR_DIRECTORY:
        return ErrorKind::IsFolder;
    case ERROR_NOT_SUPPORTED:
    case ERROR_INVALID_FUNCTION:
        return ErrorKind::Unsupported;
    default:
        return ErrorKind::Other;
    }
}

} // namespace

// Call it right after the failed call, as another Windows call may overwrite the thread's code.
Error LastError()
{
    const DWORD code = ::GetLastError();
    // A failure that left no code must still count as one; ERROR_SUCCESS would map to None.
    if (code == ERROR_SUCCESS)
        return {ErrorKind::Other, static_cast<int>(ERROR_GEN_FAILURE)};
    return {kindOf(code), static_cast<int>(code)};
}

Error ErrorOf(ErrorKind kind)
{
    switch (kind) {
    case ErrorKind::None:
        return {};
    case ErrorKind::NotFound:
        return {kind, static_cast<int>(ERROR_FILE_NOT_FOUND)};
    case ErrorKind::Exists:
        return {kind, static_cast<int>(ERROR_FILE_EXISTS)};
    case ErrorKind::Denied:
        return {kind, static_cast<int>(ERROR_ACCESS_DENIED)};
    case ErrorKind::InUse:
        return {kind, static_cast<int>(ERROR_SHARING_VIOLATION)};
    // From this code alone kindOf would answer Denied; only the kind field still says folder.
    case ErrorKind::IsFolder:
        // What CreateFileW itself answers for a folder.
        return {kind, static_cast<int>(ERROR_ACCESS_DENIED)};
    case ErrorKind::NotRegular:
        return {kind, static_cast<int>(ERROR_BAD_FILE_TYPE)};
    case ErrorKind::Unsupported:
        return {kind, static_cast<int>(ERROR_NOT_SUPPORTED)};
    case ErrorKind::Other:
        break;
    }
    return {ErrorKind::Other, static_cast<int>(ERROR_GEN_FAILURE)};
}

// In the user's language, as Windows words it.
std::string Describe(const Error &error)
{
    wchar_t *buffer = nullptr;
    // With ALLOCATE_BUFFER the function takes the address of the pointer, hence the cast, and the
    // text must go back through LocalFree. IGNORE_INSERTS leaves placeholders such as %1 as they
    // are, since no arguments are passed.
    const DWORD length =
        ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                         nullptr, static_cast<DWORD>(error.Code), 0, reinterpret_cast<wchar_t *>(&buffer), 0, nullptr);
    if (length == 0 || buffer == nullptr)
        return "Windows error " + std::to_string(error.Code);
    std::wstring text(buffer, length);
    ::LocalFree(buffer);
    // System messages usually end in a line break, which would split a line the text is put into.
    while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' '))
        text.pop_back();
    return Utf8FromWide(text);
}

} // namespace kestrel::os

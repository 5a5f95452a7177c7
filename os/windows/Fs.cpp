#include "os/Fs.h"

#include "os/File.h"
#include "os/Paths.h"
#include "os/windows/Handles.h"

#include <windows.h>

namespace kestrel::os {
namespace {

struct Handle {
    HANDLE value = INVALID_HANDLE_VALUE;
    ~Handle()
    {
        if (value != INVALID_HANDLE_VALUE)
            ::CloseHandle(value);
    }
};

bool isReadOnly(DWORD attributes)
{
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0 &&
           (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

} // namespace

Error Status(const std::filesystem::path &path, FileStatus &status, bool followLinks)
{
    // No access asked: only the file's facts, which even a file another program
    // holds without sharing gives; BACKUP_SEMANTICS lets a folder be opened too.
    const Handle handle{::CreateFileW(path.c_str(), 0, ShareAll, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS | (followLinks ? 0 : FILE_FLAG_OPEN_REPARSE_POINT),
                                      nullptr)};
    if (handle.value == INVALID_HANDLE_VALUE)
        return LastError();
    return StatusOfHandle(handle.value, status) ? Error{} : LastError();
}

Error CheckWritable(const std::filesystem::path &path)
{
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return LastError();
    if (isReadOnly(attributes))
        return ErrorOf(ErrorKind::Denied);
    if (attributes & FILE_ATTRIBUTE_DIRECTORY)
        return {};
    // Opened for writing, nothing written: a program that holds the file without
    // sharing it (Excel) shows now rather than when the work is done.
    const Handle handle{
        ::CreateFileW(path.c_str(), GENERIC_WRITE, ShareAll, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)};
    return handle.value == INVALID_HANDLE_VALUE ? LastError() : Error{};
}

Error Remove(const std::filesystem::path &path)
{
    return ::DeleteFileW(path.c_str()) ? Error{} : LastError();
}

Error Replace(const std::filesystem::path &from, const std::filesystem::path &to)
{
    if (::MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return {};
    Error error = LastError();
    // Denied on a target that is neither read-only nor a folder: another program
    // keeps it open without letting it be replaced.
    if (error.Kind == ErrorKind::InUse ||
        (error.Kind == ErrorKind::Denied && !isReadOnly(::GetFileAttributesW(to.c_str())) &&
         (::GetFileAttributesW(to.c_str()) & FILE_ATTRIBUTE_DIRECTORY) == 0))
        error = ErrorOf(ErrorKind::InUse);
    return error;
}

void SyncFolder(const std::filesystem::path &)
{
    // NTFS journals its folders; MOVEFILE_WRITE_THROUGH has the rename on the disk.
}

unsigned NewFileMode()
{
    return 0;
}

Error PublishFile(const std::filesystem::path &file, std::string_view bytes, bool &published)
{
    published = false;
    std::string temporary = Utf8FromPath(file) + "-XXXXXX";
    File unnamed;
    if (const Error error = unnamed.CreateUnique(temporary))
        return error;
    const std::filesystem::path source = PathFromUtf8(temporary);
    Error error = unnamed.WriteAll(bytes);
    if (!error)
        error = unnamed.Sync();
    if (const Error closed = unnamed.Close(); !error)
        error = closed;
    // Without MOVEFILE_REPLACE_EXISTING a file that appeared meanwhile stays.
    if (!error && ::MoveFileExW(source.c_str(), file.c_str(), MOVEFILE_WRITE_THROUGH)) {
        published = true;
        return {};
    }
    if (!error) {
        error = LastError();
        if (error.Kind == ErrorKind::Exists)
            error = {};
    }
    ::DeleteFileW(source.c_str());
    return error;
}

} // namespace kestrel::os

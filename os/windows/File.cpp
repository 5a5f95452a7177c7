/*
 * Implements File over a Win32 handle kept as an integer, where -1, the value of
 * INVALID_HANDLE_VALUE, means closed. The opening methods first drop the handle they held and then
 * share one helper that stores a new handle only on success, so a failed open leaves the object
 * closed. Read may return less than was asked, while WriteAll loops until everything is written.
 * Close reports a failure to close; the destructor and the move assignment do not.
 */
#include "os/File.h"

#include "os/Paths.h"
#include "os/windows/Handles.h"

#include <windows.h>

#include <algorithm>
#include <random>

namespace kestrel::os {

// Only tags that stand for another path count as links, so a cloud placeholder gives false
// although it is a reparse point too. A failed query also gives false.
bool IsLinkHandle(HANDLE handle)
{
    FILE_ATTRIBUTE_TAG_INFO tag{};
    return ::GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &tag, sizeof tag) &&
           (tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 && IsReparseTagNameSurrogate(tag.ReparseTag);
}

bool StatusOfHandle(HANDLE handle, FileStatus &status)
{
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(handle, &info))
        return false;
    // Reset only after the query succeeded. A link to a file matches neither branch below and
    // keeps the default Kind.
    status = {};
    if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        status.Kind = FileKind::Folder;
    else if (::GetFileType(handle) == FILE_TYPE_DISK &&
             ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0 || !IsLinkHandle(handle)))
        status.Kind = FileKind::Regular; // a cloud placeholder (OneDrive) is a file like any other
    // Volume and file index together name the file itself, so two hard links to it get the same
    // pair.
    status.Identity = {info.dwVolumeSerialNumber,
                       (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
    // Joins two 32-bit halves: high 1 and low 5 give 4294967301.
    status.Size = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    // 100 ns steps since 1601, to seconds since 1970.
    const std::uint64_t written =
        (static_cast<std::uint64_t>(info.ftLastWriteTime.dwHighDateTime) << 32) | info.ftLastWriteTime.dwLowDateTime;
    // A value of 116444736010000000 leaves 10000000 steps, which is 1 second after the start of
    // 1970.
    status.Modified = static_cast<std::time_t>((written - 116444736000000000ULL) / 10000000ULL);
    return true;
}

File::~File()
{
    closeQuietly();
}

File::File(File &&other) noexcept : m_handle(other.m_handle)
{
    // Marked closed, or both objects would close the same handle.
    other.m_handle = -1;
}

File &File::operator=(File &&other) noexcept
{
    // Assigning an object to itself would otherwise close the handle it is to keep.
    if (this != &other) {
        closeQuietly();
        m_handle = other.m_handle;
        other.m_handle = -1;
    }
    return *this;
}

bool File::IsOpen() const
{
    return m_handle != -1;
}

void File::closeQuietly() noexcept
{
    if (m_handle != -1)
        ::CloseHandle(handleOf(m_handle));
    m_handle = -1;
}

namespace {

Error open(std::intptr_t &handle, const std::filesystem::path &path, DWORD access, DWORD creation, DWORD flags = 0)
{
    const HANDLE opened =
        ::CreateFileW(path.c_str(), access, ShareAll, nullptr, creation, FILE_ATTRIBUTE_NORMAL | flags, nullptr);
    if (opened == INVALID_HANDLE_VALUE)
        return LastError();
    handle = reinterpret_cast<std::intptr_t>(opened);
    return {};
}

} // namespace

Error File::OpenRead(const std::filesystem::path &path)
{
    closeQuietly();
    return open(m_handle, path, GENERIC_READ, OPEN_EXISTING);
}

Error File::OpenExisting(const std::filesystem::path &path, Access access, Links links)
{
    closeQuietly();
    const DWORD wanted = access == Access::Read ? GENERIC_READ : GENERIC_READ | GENERIC_WRITE;
    if (links == Links::Follow)
        return open(m_handle, path, wanted, OPEN_EXISTING);
    // A link refused opens the link itself, which Status then tells from a regular
    // file; any other reparse point (a cloud placeholder) is opened as the file.
    if (const Error error = open(m_handle, path, wanted, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT))
        return error;
    // A link and a plain file are kept as opened; any other reparse point is opened again without
    // the flag. INVALID_FILE_ATTRIBUTES has this bit set, so a failed lookup takes the second open
    // too.
    if (IsLinkHandle(handleOf(m_handle)) || (::GetFileAttributesW(path.c_str()) & FILE_ATTRIBUTE_REPARSE_POINT) == 0)
        return {};
    closeQuietly();
    return open(m_handle, path, wanted, OPEN_EXISTING);
}

Error File::Create(const std::filesystem::path &path)
{
    closeQuietly();
    // CREATE_ALWAYS empties a file that is already there; CREATE_NEW in CreateNew fails with
    // Exists instead.
    return open(m_handle, path, GENERIC_WRITE, CREATE_ALWAYS);
}

Error File::CreateNew(const std::filesystem::path &path)
{
    closeQuietly();
    return open(m_handle, path, GENERIC_WRITE, CREATE_NEW);
}

// Replaces the six X in pattern, so on success the caller reads the chosen name from it.
// suffixLength counts the characters behind them: "report-XXXXXX.tmp" with 4 puts the letters at
// 17 - 4 - 6 = 7.
Error File::CreateUnique(std::string &pattern, std::size_t suffixLength)
{
    closeQuietly();
    // The size is tested first because the unsigned subtraction would wrap on a shorter pattern.
    if (pattern.size() < suffixLength + 6 || pattern.compare(pattern.size() - suffixLength - 6, 6, "XXXXXX") != 0)
        return ErrorOf(ErrorKind::Other);
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::mt19937 random{std::random_device{}()};
    // Both bounds are inclusive and sizeof counts the terminating null: 63 - 2 = 61 is the last
    // character's index.
    std::uniform_int_distribution<std::size_t> pick(0, sizeof letters - 2);
    const std::size_t at = pattern.size() - suffixLength - 6;
    for (int attempt = 0; attempt < 100; ++attempt) {
        for (std::size_t i = 0; i < 6; ++i)
            pattern[at + i] = letters[pick(random)];
        // The user's own temporary folder keeps others out, as mkstemp's 0600 does.
        const Error error = open(m_handle, PathFromUtf8(pattern), GENERIC_READ | GENERIC_WRITE, CREATE_NEW);
        // Only a name already taken is worth another try; success and any other error return at
        // once.
        if (error.Kind != ErrorKind::Exists)
            return error;
    }
    return ErrorOf(ErrorKind::Exists);
}

Error File::Read(char *buffer, std::size_t size, std::size_t &got)
{
    DWORD read = 0;
    // ReadFile counts in 32 bits, so one call asks for at most 1 GiB. No error with got at 0 means
    // the end.
    const DWORD asked = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
    if (!::ReadFile(handleOf(m_handle), buffer, asked, &read, nullptr)) {
        // The writer of a pipe went away: its end, as on POSIX.
        if (::GetLastError() == ERROR_BROKEN_PIPE) {
            got = 0;
            return {};
        }
        return LastError();
    }
    got = read;
    return {};
}

Error File::WriteAll(std::string_view bytes)
{
    while (!bytes.empty()) {
        DWORD written = 0;
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
        if (!::WriteFile(handleOf(m_handle), bytes.data(), chunk, &written, nullptr))
            return LastError();
        // Without progress the loop would never end.
        if (written == 0)
            return ErrorOf(ErrorKind::Other);
        bytes.remove_prefix(written);
    }
    return {};
}

Error File::Sync()
{
    return ::FlushFileBuffers(handleOf(m_handle)) ? Error{} : LastError();
}

// Accepts any mode and changes nothing.
Error File::SetMode(unsigned)
{
    return {};
}

Error File::Status(FileStatus &status) const
{
    return StatusOfHandle(handleOf(m_handle), status) ? Error{} : LastError();
}

Error File::Close()
{
    if (m_handle == -1)
        return {};
    const HANDLE handle = handleOf(m_handle);
    // Cleared before the call, so that the destructor does not close the handle again even when
    // closing fails.
    m_handle = -1;
    return ::CloseHandle(handle) ? Error{} : LastError();
}

} // namespace kestrel::os

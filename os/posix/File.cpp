/*
 * Wraps a POSIX descriptor so that one object owns it and closes it at the end of its life.
 * Opening goes through a single pattern: the old descriptor is closed, the system call is made,
 * and opened() either stores the result or turns errno into an Error. A failed open therefore
 * leaves the object closed, not on its former file. Descriptors are opened close-on-exec, so a
 * program started later does not inherit them.
 */
#include "os/File.h"

#include "os/posix/StatusOf.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace kestrel::os {

File::~File()
{
    closeQuietly();
}

// The source gives up its handle, or both destructors would close the same descriptor.
File::File(File &&other) noexcept : m_handle(other.m_handle)
{
    other.m_handle = -1;
}

File &File::operator=(File &&other) noexcept
{
    // Without this test, assigning an object to itself would close its own file.
    if (this != &other) {
        closeQuietly();
        m_handle = other.m_handle;
        other.m_handle = -1;
    }
    return *this;
}

bool File::IsOpen() const
{
    return m_handle >= 0;
}

void File::closeQuietly() noexcept
{
    if (m_handle >= 0)
        ::close(static_cast<int>(m_handle));
    m_handle = -1;
}

namespace {

// Must receive the result directly from the open call, since errno is read here. On failure the
// handle is left as it was, which is -1 after closeQuietly.
Error opened(std::intptr_t &handle, int fd)
{
    if (fd < 0)
        return LastError();
    handle = fd;
    return {};
}

} // namespace

Error File::OpenRead(const std::filesystem::path &path)
{
    closeQuietly();
    return opened(m_handle, ::open(path.c_str(), O_RDONLY | O_CLOEXEC));
}

Error File::OpenExisting(const std::filesystem::path &path, Access access, Links links)
{
    closeQuietly();
    // O_NOFOLLOW makes open fail on a final symbolic link; links in the folders before it are
    // still followed.
    const int flags = (access == Access::Read ? O_RDONLY : O_RDWR) | O_NONBLOCK | O_NOCTTY | O_CLOEXEC |
                      (links == Links::Refuse ? O_NOFOLLOW : 0);
    return opened(m_handle, ::open(path.c_str(), flags));
}

Error File::Create(const std::filesystem::path &path)
{
    closeQuietly();
    // open() either fails without touching anything or gives an empty file.
    return opened(m_handle, ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
}

Error File::CreateNew(const std::filesystem::path &path)
{
    closeQuietly();
    return opened(m_handle, ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
}

// The pattern is rewritten in place: "aXXXXXX.tmp" needs suffixLength 4, so that the six X stand
// right before the suffix.
Error File::CreateUnique(std::string &pattern, std::size_t suffixLength)
{
    closeQuietly();
    // mkostemps hands out a 0600 file that nobody else can have planted.
    return opened(m_handle, ::mkostemps(pattern.data(), static_cast<int>(suffixLength), O_CLOEXEC));
}

Error File::Read(char *buffer, std::size_t size, std::size_t &got)
{
    for (;;) {
        const ssize_t n = ::read(static_cast<int>(m_handle), buffer, size);
        if (n >= 0) {
            got = static_cast<std::size_t>(n);
            return {};
        }
        // A signal that arrives before any data is no failure, so the read is made again. On a
        // real error got keeps its old value.
        if (errno != EINTR)
            return LastError();
    }
}

Error File::WriteAll(std::string_view bytes)
{
    // write may take part of the bytes: if 4096 of 10000 go out, the next round offers the other
    // 5904. After an error, the earlier part is already in the file.
    while (!bytes.empty()) {
        const ssize_t n = ::write(static_cast<int>(m_handle), bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return LastError();
        }
        // Zero bytes taken sets no errno and would make the loop spin for ever, so it is reported
        // as a failure.
        if (n == 0)
            return ErrorOf(ErrorKind::Other);
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return {};
}

Error File::Sync()
{
    return ::fsync(static_cast<int>(m_handle)) == 0 ? Error{} : LastError();
}

Error File::SetMode(unsigned mode)
{
    return ::fchmod(static_cast<int>(m_handle), static_cast<mode_t>(mode)) == 0 ? Error{} : LastError();
}

Error File::Status(FileStatus &status) const
{
    struct stat info {};
    if (::fstat(static_cast<int>(m_handle), &info) != 0)
        return LastError();
    status = StatusOf(info);
    return {};
}

Error File::Close()
{
    if (m_handle < 0)
        return {};
    const int fd = static_cast<int>(m_handle);
    // Forgotten before the close, so the destructor cannot close the number again. After EINTR
    // Linux has already released the descriptor; a second close could hit one that another thread
    // has just been given.
    m_handle = -1;
    if (::close(fd) != 0 && errno != EINTR)
        return LastError();
    return {};
}

} // namespace kestrel::os

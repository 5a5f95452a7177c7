#include "store/DatabaseLock.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

namespace kestrel {
namespace {

std::string reason(int error)
{
    return std::strerror(error);
}

[[noreturn]] void throwInUse(const std::filesystem::path &file)
{
    throw EKeptDatabaseError("The database " + file.string() +
                             " is in use by another Kestrel run; wait until it ends.");
}

struct DirCloser {
    void operator()(DIR *dir) const { ::closedir(dir); }
};

} // namespace

TDatabaseLock::TDatabaseLock(int descriptor, const std::filesystem::path &file) : m_fd(descriptor)
{
    if (::flock(m_fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        // A file system without such locks: the file is used as before, unguarded.
        if (error == ENOLCK || error == EOPNOTSUPP || error == EINVAL)
            return;
        Release();
        if (error == EWOULDBLOCK)
            throwInUse(file);
        throw EKeptDatabaseError("The database " + file.string() + " cannot be locked: " + reason(error));
    }
}

TDatabaseLock::TDatabaseLock(TDatabaseLock &&other) noexcept : m_fd(other.m_fd)
{
    other.m_fd = -1;
}

TDatabaseLock &TDatabaseLock::operator=(TDatabaseLock &&other) noexcept
{
    if (this != &other) {
        Release();
        m_fd = other.m_fd;
        other.m_fd = -1;
    }
    return *this;
}

void TDatabaseLock::Release() noexcept
{
    if (m_fd >= 0)
        ::close(m_fd); // the flock goes with the descriptor
    m_fd = -1;
}

TDatabaseLock TDatabaseLock::OpenExisting(const std::filesystem::path &file, bool readOnly)
{
    if (ProcessHasFileOpen(file))
        throwInUse(file);
    const int fd = ::open(file.c_str(), (readOnly ? O_RDONLY : O_RDWR) | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) {
        const int error = errno;
        if (error == EACCES || error == EROFS || error == EPERM)
            throw EKeptDatabaseError("The database " + file.string() + " cannot be written: " + reason(error));
        throw EKeptDatabaseError("The database " + file.string() + " cannot be opened: " + reason(error));
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        throw EKeptDatabaseError("The database " + file.string() + " is not a regular file.");
    }
    return TDatabaseLock(fd, file);
}

std::optional<TDatabaseLock> TDatabaseLock::TryReadOnly(const std::filesystem::path &file)
{
    if (ProcessHasFileOpen(file))
        return std::nullopt;
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        return std::nullopt;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return std::nullopt;
    }
    TDatabaseLock lock;
    lock.m_fd = fd;
    return lock;
}

bool ProcessHasFileOpen(const std::filesystem::path &file)
{
    struct stat target {};
    if (::stat(file.c_str(), &target) != 0)
        return false;
    // The kernel's own list, so nothing has to be remembered here.
    std::unique_ptr<DIR, DirCloser> dir(::opendir("/proc/self/fd"));
    if (!dir)
        return false;
    while (const dirent *entry = ::readdir(dir.get())) {
        if (entry->d_name[0] == '.')
            continue;
        struct stat info {};
        if (::fstatat(::dirfd(dir.get()), entry->d_name, &info, 0) == 0 && info.st_dev == target.st_dev &&
            info.st_ino == target.st_ino)
            return true;
    }
    return false;
}

} // namespace kestrel

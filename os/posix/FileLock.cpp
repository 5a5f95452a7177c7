/*
 * Takes whole-file locks with flock and looks through this process's open descriptors for a given
 * file.
 */
#include "os/FileLock.h"

#include <dirent.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <cerrno>
#include <memory>

namespace kestrel::os {
namespace {

struct DirCloser {
    void operator()(DIR *dir) const { ::closedir(dir); }
};

} // namespace

LockResult TryLock(const File &file, Error &error)
{
    if (::flock(static_cast<int>(file.NativeHandle()), LOCK_EX | LOCK_NB) == 0)
        return LockResult::Locked;
    // Kept apart from error because the kind alone is too coarse: EINVAL counts as unsupported
    // here, while LastError files it under Other. error is not touched when the lock is obtained.
    const int code = errno;
    error = LastError();
    if (code == ENOLCK || code == EOPNOTSUPP || code == EINVAL)
        return LockResult::Unsupported;
    if (code == EWOULDBLOCK)
        return LockResult::Held;
    return LockResult::Failed;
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
        // Skips "." and "..", which are no descriptors.
        if (entry->d_name[0] == '.')
            continue;
        struct stat info {};
        // Flags of 0 make fstatat follow each link to the open file itself. Comparing device and
        // inode finds it under another name too, such as a hard link.
        if (::fstatat(::dirfd(dir.get()), entry->d_name, &info, 0) == 0 && info.st_dev == target.st_dev &&
            info.st_ino == target.st_ino)
            return true;
    }
    return false;
}

} // namespace kestrel::os

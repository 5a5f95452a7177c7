/*
 * Carries out file operations by path, mostly one system call each with errno turned into an
 * Error. PublishFile is the exception: it writes the bytes to a file without a public name, syncs
 * them, links that file to the target name and then syncs the folder. That order matters, as the
 * name must not appear before the data is on the disk. StatusOf is shared with File::Status, so
 * both report a file alike.
 */
#include "os/Fs.h"

#include "os/File.h"
#include "os/posix/StatusOf.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <string>

namespace kestrel::os {

FileStatus StatusOf(const struct stat &info)
{
    FileStatus status;
    status.Kind = S_ISREG(info.st_mode)   ? FileKind::Regular
                  : S_ISDIR(info.st_mode) ? FileKind::Folder
                                          : FileKind::Other;
    status.Identity = {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
    status.Size = static_cast<std::uint64_t>(info.st_size);
    status.Modified = info.st_mtime;
    // Drops the file type bits: 0100644 becomes 0644.
    status.Mode = info.st_mode & 07777;
    return status;
}

Error Status(const std::filesystem::path &path, FileStatus &status, bool followLinks)
{
    struct stat info {};
    if ((followLinks ? ::stat(path.c_str(), &info) : ::lstat(path.c_str(), &info)) != 0)
        return LastError();
    status = StatusOf(info);
    return {};
}

Error CheckWritable(const std::filesystem::path &path)
{
    return ::access(path.c_str(), W_OK) == 0 ? Error{} : LastError();
}

Error Remove(const std::filesystem::path &path)
{
    return ::unlink(path.c_str()) == 0 ? Error{} : LastError();
}

Error Replace(const std::filesystem::path &from, const std::filesystem::path &to)
{
    return ::rename(from.c_str(), to.c_str()) == 0 ? Error{} : LastError();
}

void SyncFolder(const std::filesystem::path &folder)
{
    // A new or renamed entry belongs to the folder's own data, so syncing the file does not cover
    // it.
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

unsigned NewFileMode()
{
    // umask() would change it, for every thread, while it is read.
    std::ifstream status("/proc/self/status");
    std::string line;
    // The kernel writes the mask in octal after the label's six characters; strtoul skips the
    // blank between. A mask of 0022 gives 0644, and 0077 gives 0600. Without such a line the usual
    // 0644 is returned.
    while (std::getline(status, line))
        if (line.rfind("Umask:", 0) == 0)
            return 0666u & ~static_cast<unsigned>(std::strtoul(line.c_str() + 6, nullptr, 8));
    return 0644;
}

namespace {

// Closes the descriptor on each way out of PublishFile, early error returns included.
struct Descriptor {
    int fd = -1;
    ~Descriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

} // namespace

Error PublishFile(const std::filesystem::path &file, std::string_view bytes, bool &published)
{
    published = false;
    // A bare file name has no parent path, and open needs a folder to work in.
    const std::filesystem::path folder = file.has_parent_path() ? file.parent_path() : ".";
    // The file has no name yet, so the system discards it by itself if the process ends before the
    // link is made.
    Descriptor unnamed{::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0644)};
    std::string temporary;
    if (unnamed.fd < 0) {
        // A file system without unnamed files: a named one beside the target instead.
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
            return LastError();
        // In the target's own folder, because a hard link cannot cross file systems.
        temporary = file.string() + "-XXXXXX";
        unnamed.fd = ::mkostemp(temporary.data(), O_CLOEXEC);
        if (unnamed.fd < 0)
            return LastError();
        ::fchmod(unnamed.fd, 0644);
    }
    // Does nothing for an unnamed file. Callers store the error first, since unlink may change
    // errno.
    const auto dropTemporary = [&temporary] {
        if (!temporary.empty())
            ::unlink(temporary.c_str());
    };
    for (std::string_view rest = bytes; !rest.empty();) {
        const ssize_t written = ::write(unnamed.fd, rest.data(), rest.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            const Error error = written < 0 ? LastError() : ErrorOf(ErrorKind::Other);
            dropTemporary();
            return error;
        }
        rest.remove_prefix(static_cast<std::size_t>(written));
    }
    // Before the link, so that the name cannot lead to a file whose bytes are not on the disk.
    if (::fsync(unnamed.fd) != 0) {
        const Error error = LastError();
        dropTemporary();
        return error;
    }
    // An unnamed file can be reached through its entry in /proc, for example /proc/self/fd/7;
    // AT_SYMLINK_FOLLOW makes linkat take the file behind that entry instead of the symbolic link.
    const std::string source = temporary.empty() ? "/proc/self/fd/" + std::to_string(unnamed.fd) : temporary;
    // A link never replaces a file that appeared meanwhile.
    published = true;
    if (::linkat(AT_FDCWD, source.c_str(), AT_FDCWD, file.c_str(), AT_SYMLINK_FOLLOW) != 0) {
        const Error error = LastError();
        published = false;
        // Exists is an ordinary outcome: the function returns no error and published stays false.
        // Other failures are returned.
        if (error.Kind != ErrorKind::Exists) {
            dropTemporary();
            return error;
        }
    }
    // After a successful link the file has two names, and this removes the temporary one; the data
    // stays under the target.
    dropTemporary();
    SyncFolder(folder);
    return {};
}

} // namespace kestrel::os

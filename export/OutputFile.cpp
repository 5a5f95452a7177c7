#include "export/OutputFile.h"

#include "store/FileIO.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace kestrel {
namespace {

std::string reason(int error)
{
    return std::strerror(error);
}

EFileError createError(const std::filesystem::path& path, int error)
{
    return EFileError("ファイル " + path.string() + " を作成できません。 " + reason(error));
}

// The mode open(..., 0666) gives a new file: the process's umask, read without
// changing it (umask() would, for every thread).
unsigned newFileMode()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("Umask:", 0) == 0)
            return 0666u & ~static_cast<unsigned>(std::strtoul(line.c_str() + 6, nullptr, 8));
    return 0644;
}

} // namespace

TOutputFile::Descriptor::~Descriptor()
{
    if (fd >= 0)
        ::close(fd);
}

int TOutputFile::Descriptor::release()
{
    const int value = fd;
    fd = -1;
    return value;
}

TOutputFile::TOutputFile(const std::filesystem::path& path, TOutputMode mode) : m_path(path), m_target(path)
{
    if (mode == TOutputMode::Direct) {
        openDirect();
        return;
    }
    // A FIFO would block for ever once opened, and a device or a socket cannot be replaced.
    CheckNotSpecialFile(path);
    openTemporary();
}

void TOutputFile::openDirect()
{
    m_file.fd = ::open(m_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    // open() either fails without touching anything or gives an empty file:
    // nothing is created or truncated for a folder, a missing folder or no access.
    if (m_file.fd < 0)
        throw createError(m_path, errno);
}

void TOutputFile::openTemporary()
{
    std::error_code error;
    // Renaming over a symbolic link would replace the link, not the file it names.
    const auto resolved = std::filesystem::canonical(m_path, error);
    if (!error)
        m_target = resolved;
    struct stat info {};
    if (::stat(m_target.c_str(), &info) == 0) {
        if (S_ISDIR(info.st_mode))
            throw createError(m_path, EISDIR);
        // Direct writing would have refused a file it may not write; so does this.
        if (::access(m_target.c_str(), W_OK) != 0)
            throw createError(m_path, errno);
        m_finalMode = info.st_mode & 07777;
    } else if (errno != ENOENT) {
        throw createError(m_path, errno);
    } else {
        m_finalMode = newFileMode();
    }
    // Beside the target, so the rename stays on one file system; 0600 until it is complete.
    std::string name = (m_target.parent_path() / ("." + m_target.filename().string() + ".kestrel-XXXXXX")).string();
    m_file.fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (m_file.fd < 0)
        throw createError(m_path, errno);
    m_temporary = name;
}

TOutputFile::~TOutputFile()
{
    if (!m_temporary.empty()) {
        ::close(m_file.release());
        ::unlink(m_temporary.c_str());
    }
}

void TOutputFile::failWrite(int error) const
{
    throw EFileError("ファイル " + m_path.string() + " に書き込めません。 " + reason(error));
}

void TOutputFile::Write(std::string_view bytes)
{
    if (m_file.fd < 0)
        throw EFileError("ファイル " + m_path.string() + " は閉じられています。");
    while (!bytes.empty()) {
        const ssize_t n = ::write(m_file.fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            failWrite(errno);
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

void TOutputFile::Close()
{
    if (m_file.fd < 0)
        return;
    if (m_temporary.empty()) {
        // Some file systems report a failed write only here.
        if (::close(m_file.release()) != 0 && errno != EINTR)
            failWrite(errno);
        return;
    }
    // On the disk before it takes the target's name, so a crash leaves the old
    // file or the new one, never a part.
    if (::fsync(m_file.fd) != 0 || ::fchmod(m_file.fd, m_finalMode) != 0)
        failWrite(errno);
    if (::close(m_file.release()) != 0 && errno != EINTR)
        failWrite(errno);
    if (::rename(m_temporary.c_str(), m_target.c_str()) != 0)
        failWrite(errno);
    m_temporary.clear();
    // The rename itself, on the disk.
    const std::filesystem::path parent =
        m_target.has_parent_path() ? m_target.parent_path() : std::filesystem::path(".");
    const int folder = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
}

void CheckNotSpecialFile(const std::filesystem::path& path)
{
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode))
        throw EFileError("ファイル " + path.string() + " を作成できません。 Not a regular file");
}

void CheckCanCreate(const std::filesystem::path& path)
{
    const TOutputFile probe(path, TOutputMode::ReplaceWhenComplete);
}

} // namespace kestrel

#include "export/ReplacingFile.h"

#include "store/FileIO.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>

namespace kestrel {
namespace {

std::string cannotCreate(const std::filesystem::path &target, int error)
{
    return "ファイル " + target.string() + " を作成できません。 " + std::strerror(error);
}

std::string randomSuffix(std::mt19937 &random)
{
    static const char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::uniform_int_distribution<std::size_t> pick(0, sizeof letters - 2);
    std::string suffix = ".";
    for (int i = 0; i < 8; ++i)
        suffix += letters[pick(random)];
    return suffix + ".tmp";
}

} // namespace

TReplacingFile::TReplacingFile(const std::filesystem::path &target) : m_target(target)
{
    // Found now rather than when the finished file cannot take the folder's place.
    struct stat info {};
    if (::stat(target.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
        throw EFileError(cannotCreate(target, EISDIR));
    // Renaming over a FIFO, a device or a socket would replace a file that is not ours to replace.
    if (::stat(target.c_str(), &info) == 0 && !S_ISREG(info.st_mode))
        throw EFileError("ファイル " + target.string() + " を作成できません。 Not a regular file");

    std::mt19937 random{std::random_device{}()};
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::filesystem::path candidate = target.string() + randomSuffix(random);
        // 0666 as for any file the export creates; the umask applies.
        const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            ::close(fd);
            m_temporary = candidate;
            return;
        }
        if (errno != EEXIST)
            throw EFileError(cannotCreate(target, errno));
    }
    throw EFileError(cannotCreate(target, EEXIST));
}

TReplacingFile::~TReplacingFile()
{
    if (!m_committed)
        ::unlink(m_temporary.c_str());
}

void TReplacingFile::Commit()
{
    if (::rename(m_temporary.c_str(), m_target.c_str()) != 0)
        throw EFileError("ファイル " + m_target.string() + " に書き込めません。 " + std::strerror(errno));
    m_committed = true;
}

} // namespace kestrel

#include "export/OutputFile.h"

#include "store/FileIO.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace kestrel {
namespace {

std::string reason(int error)
{
    return std::strerror(error);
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

TOutputFile::TOutputFile(const std::filesystem::path& path)
    : m_path(path), m_file(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666))
{
    // open() either fails without touching anything or gives an empty file:
    // nothing is created or truncated for a folder, a missing folder or no access.
    if (m_file.fd < 0)
        throw EFileError("ファイル " + m_path.string() + " を作成できません。 " + reason(errno));
}

TOutputFile::~TOutputFile() = default;

void TOutputFile::Write(std::string_view bytes)
{
    if (m_file.fd < 0)
        throw EFileError("ファイル " + m_path.string() + " は閉じられています。");
    while (!bytes.empty()) {
        const ssize_t n = ::write(m_file.fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw EFileError("ファイル " + m_path.string() + " に書き込めません。 " + reason(errno));
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

void TOutputFile::Close()
{
    if (m_file.fd < 0)
        return;
    // Some file systems report a failed write only here.
    if (::close(m_file.release()) != 0 && errno != EINTR)
        throw EFileError("ファイル " + m_path.string() + " に書き込めません。 " + reason(errno));
}

} // namespace kestrel

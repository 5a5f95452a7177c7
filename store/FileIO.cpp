/*
 * Reads files as bytes and cuts text into lines, throwing EFileError when a file cannot be opened
 * or read. TRegularFile refuses anything but a regular file and is read piecewise, while
 * ReadFileBytes returns a whole file at once. SplitLines copies out the views that TLineReader
 * yields.
 */
#include "store/FileIO.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace kestrel {
namespace {

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

std::string openError(const std::filesystem::path& path, int error)
{
    return "ファイル " + path.string() + " は開けません。 " + std::strerror(error) + " ";
}

const char* const NotARegularFile = "通常のファイルではありません。";

} // namespace

TRegularFile::TRegularFile(const std::filesystem::path& path) : m_path(path)
{
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        throw EFileError(openError(path, errno));
    if (!S_ISREG(info.st_mode))
        throw EFileError("ファイル " + path.string() + " は開けません。 " + NotARegularFile + " ");
    // O_NONBLOCK: a FIFO put in its place since the look above does not hold the open.
    m_fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (m_fd < 0)
        throw EFileError(openError(path, errno));
    // The path may name another file since the stat, so the opened one is checked too. The
    // destructor does not run when a constructor throws, hence the close here.
    if (::fstat(m_fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(m_fd);
        throw EFileError("ファイル " + path.string() + " は開けません。 " + NotARegularFile + " ");
    }
    m_size = static_cast<std::uintmax_t>(info.st_size);
}

TRegularFile::~TRegularFile()
{
    ::close(m_fd);
}

// May return fewer bytes than asked for; 0 means the end of the file. A read interrupted by a
// signal is repeated.
std::size_t TRegularFile::Read(char* buffer, std::size_t size)
{
    for (;;) {
        const ssize_t n = ::read(m_fd, buffer, size);
        if (n >= 0)
            return static_cast<std::size_t>(n);
        if (errno != EINTR)
            throw EFileError(openError(m_path, errno));
    }
}

std::string ReadFileBytes(const std::filesystem::path& path)
{
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    if (!file)
        throw EFileError(openError(path, errno));
    std::string bytes;
    char buffer[65536];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, file.get())) > 0)
        bytes.append(buffer, n);
    // fread returns 0 at the end and on an error alike; only ferror tells them apart.
    if (std::ferror(file.get()))
        throw EFileError(openError(path, errno ? errno : EIO));
    return bytes;
}

// Without a NUL, find gives npos and substr keeps the whole text. The reader holds only a view, so
// the text must outlive it.
TLineReader::TLineReader(std::string_view text) : m_text(text.substr(0, text.find('\0'))) {}

bool TLineReader::Next(std::string_view& line)
{
    if (m_start >= m_text.size())
        return false;
    const std::size_t end = m_text.find_first_of("\r\n", m_start);
    if (end == std::string_view::npos) {
        line = m_text.substr(m_start);
        m_start = m_text.size();
        return true;
    }
    line = m_text.substr(m_start, end - m_start);
    m_start = end + 1;
    // CR LF counts as one break: in "a\r\nb" the CR is at 1, m_start becomes 2, then 3, and the
    // next line is "b".
    if (m_text[end] == '\r' && m_start < m_text.size() && m_text[m_start] == '\n')
        ++m_start;
    return true;
}

std::vector<std::string> SplitLines(std::string_view text)
{
    std::vector<std::string> lines;
    TLineReader reader(text);
    for (std::string_view line; reader.Next(line);)
        lines.emplace_back(line);
    return lines;
}

bool IsBlankLine(std::string_view line)
{
    // The cast keeps bytes from 0x80 up, as in UTF-8 text, from comparing as negative and passing
    // for blanks.
    for (char c : line)
        if (static_cast<unsigned char>(c) > 0x20)
            return false;
    return true;
}

} // namespace kestrel

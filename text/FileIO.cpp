/*
 * Reads files whole or in pieces and cuts text into lines. Error values from the os calls are
 * turned into thrown InputFile errors that carry the path. The line functions do no I/O:
 * LineReader moves one cursor through the text, and SplitLines copies each view it yields.
 */
#include "text/FileIO.h"

#include "os/Paths.h"

namespace kestrel {
namespace {

Error openError(const std::filesystem::path& path, const os::Error& error)
{
    return Error(ErrorKind::InputFile, FileErrorData(os::Utf8FromPath(path), error.Code, os::Describe(error)));
}

Error notRegular(const std::filesystem::path& path)
{
    return Error(ErrorKind::InputFile, FileErrorData(os::Utf8FromPath(path), ErrorDetail::NotRegularFile));
}

} // namespace

RegularFile::RegularFile(const std::filesystem::path& path) : m_path(path)
{
    os::FileStatus status;
    if (const os::Error error = os::Status(path, status))
        throw openError(path, error);
    if (status.Kind != os::FileKind::Regular)
        throw notRegular(path);
    // Without waiting: a FIFO put in its place since the look above does not hold the open.
    if (const os::Error error = m_file.OpenExisting(path, os::File::Access::Read))
        throw openError(path, error);
    // A failed status query on the open handle is reported as not regular too. The size kept below
    // comes from this second status, so it belongs to the file actually opened, as it was then.
    if (m_file.Status(status) || status.Kind != os::FileKind::Regular)
        throw notRegular(path);
    m_size = status.Size;
}

std::size_t RegularFile::Read(char* buffer, std::size_t size)
{
    std::size_t got = 0;
    if (const os::Error error = m_file.Read(buffer, size, got))
        throw openError(m_path, error);
    return got;
}

std::string ReadFileBytes(const std::filesystem::path& path)
{
    os::File file;
    if (const os::Error error = file.OpenRead(path))
        throw openError(path, error);
    std::string bytes;
    char buffer[65536];
    for (;;) {
        std::size_t got = 0;
        if (const os::Error error = file.Read(buffer, sizeof buffer, got))
            throw openError(path, error);
        // A short read does not end the loop; only a read of zero bytes does.
        if (got == 0)
            return bytes;
        bytes.append(buffer, got);
    }
}

LineReader::LineReader(std::string_view text) : m_text(text.substr(0, text.find('\0'))) {}

bool LineReader::Next(std::string_view& line)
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
    // In "a\r\nb" the CR is at 1, the cursor moves to 2, finds the LF and goes on to 3, so the
    // pair ends one line, not two.
    if (m_text[end] == '\r' && m_start < m_text.size() && m_text[m_start] == '\n')
        ++m_start;
    return true;
}

std::vector<std::string> SplitLines(std::string_view text)
{
    std::vector<std::string> lines;
    LineReader reader(text);
    for (std::string_view line; reader.Next(line);)
        lines.emplace_back(line);
    return lines;
}

bool IsBlankLine(std::string_view line)
{
    // Without the cast, bytes from 0x80 up would be negative where char is signed and pass as
    // blank. An empty line counts as blank.
    for (char c : line)
        if (static_cast<unsigned char>(c) > 0x20)
            return false;
    return true;
}

} // namespace kestrel

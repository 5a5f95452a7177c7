#include "export/ReplacingFile.h"

#include "export/OutputFile.h"
#include "os/File.h"
#include "os/Fs.h"
#include "os/Paths.h"
#include "text/FileIO.h"

#include <random>
#include <string>

namespace kestrel {
namespace {

Error cannotCreate(const std::filesystem::path &target, const os::Error &error)
{
    return CannotCreateError(os::Utf8FromPath(target), error.Code, os::Describe(error));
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

ReplacingFile::ReplacingFile(const std::filesystem::path &target) : m_target(target)
{
    // Found now rather than when the finished file cannot take the folder's place.
    os::FileStatus status;
    if (!os::Status(target, status) && status.Kind == os::FileKind::Folder)
        throw cannotCreate(target, os::ErrorOf(os::ErrorKind::IsFolder));
    // Renaming over a FIFO, a device or a socket would replace a file that is not ours to replace.
    if (!os::Status(target, status) && status.Kind != os::FileKind::Regular)
        throw CannotCreateError(os::Utf8FromPath(target), ErrorDetail::NotRegularFile);

    std::mt19937 random{std::random_device{}()};
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::filesystem::path candidate = os::WithSuffix(target, randomSuffix(random));
        // Readable and writable by all as any file the export creates; the umask applies.
        os::File file;
        const os::Error error = file.CreateNew(candidate);
        if (!error) {
            m_temporary = candidate;
            return;
        }
        if (error.Kind != os::ErrorKind::Exists)
            throw cannotCreate(target, error);
    }
    throw cannotCreate(target, os::ErrorOf(os::ErrorKind::Exists));
}

ReplacingFile::~ReplacingFile()
{
    if (!m_committed)
        os::Remove(m_temporary);
}

void ReplacingFile::Commit()
{
    if (const os::Error error = os::Replace(m_temporary, m_target))
        throw CannotWriteError(os::Utf8FromPath(m_target), error.Code, os::Describe(error));
    m_committed = true;
}

} // namespace kestrel

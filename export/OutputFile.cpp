#include "export/OutputFile.h"

#include "os/Fs.h"
#include "os/Paths.h"
#include "text/FileIO.h"

#include <string>

namespace kestrel {
namespace {

std::string name(const std::filesystem::path& path)
{
    return os::Utf8FromPath(path);
}

Error createError(const std::filesystem::path& path, const os::Error& error)
{
    return CannotCreateError(name(path), error.Code, os::Describe(error));
}

} // namespace

OutputFile::OutputFile(const std::filesystem::path& path, OutputMode mode) : m_path(path), m_target(path)
{
    if (mode == OutputMode::Direct) {
        openDirect();
        return;
    }
    // A FIFO would block for ever once opened, and a device or a socket cannot be replaced.
    CheckNotSpecialFile(path);
    openTemporary();
}

void OutputFile::openDirect()
{
    // Nothing is created or truncated for a folder, a missing folder or no access.
    if (const os::Error error = m_file.Create(m_path))
        throw createError(m_path, error);
}

void OutputFile::openTemporary()
{
    std::error_code error;
    // Renaming over a symbolic link would replace the link, not the file it names.
    const auto resolved = std::filesystem::canonical(m_path, error);
    if (!error)
        m_target = resolved;
    os::FileStatus status;
    if (const os::Error missing = os::Status(m_target, status); !missing) {
        if (status.Kind == os::FileKind::Folder)
            throw createError(m_path, os::ErrorOf(os::ErrorKind::IsFolder));
        // Direct writing would have refused a file it may not write; so does this.
        if (const os::Error denied = os::CheckWritable(m_target))
            throw createError(m_path, denied);
        m_finalMode = status.Mode;
    } else if (missing.Kind != os::ErrorKind::NotFound) {
        throw createError(m_path, missing);
    } else {
        m_finalMode = os::NewFileMode();
    }
    // Beside the target, so the rename stays on one file system; 0600 until it is complete.
    std::string temporary =
        name(m_target.parent_path() / os::PathFromUtf8("." + name(m_target.filename()) + ".kestrel-XXXXXX"));
    if (const os::Error failed = m_file.CreateUnique(temporary))
        throw createError(m_path, failed);
    m_temporary = os::PathFromUtf8(temporary);
}

OutputFile::~OutputFile()
{
    if (!m_temporary.empty()) {
        m_file = os::File();
        os::Remove(m_temporary);
    }
}

void OutputFile::failWrite(const os::Error& error) const
{
    throw CannotWriteError(name(m_path), error.Code, os::Describe(error));
}

void OutputFile::Write(std::string_view bytes)
{
    if (!m_file.IsOpen())
        throw ClosedFileError(name(m_path));
    if (const os::Error error = m_file.WriteAll(bytes))
        failWrite(error);
}

void OutputFile::Close()
{
    if (!m_file.IsOpen())
        return;
    if (m_temporary.empty()) {
        // Some file systems report a failed write only here.
        if (const os::Error error = m_file.Close())
            failWrite(error);
        return;
    }
    // On the disk before it takes the target's name, so a crash leaves the old
    // file or the new one, never a part.
    if (os::Error error = m_file.Sync(); error || (error = m_file.SetMode(m_finalMode)))
        failWrite(error);
    if (const os::Error error = m_file.Close())
        failWrite(error);
    if (const os::Error error = os::Replace(m_temporary, m_target))
        failWrite(error);
    m_temporary.clear();
    // The rename itself, on the disk.
    os::SyncFolder(m_target.has_parent_path() ? m_target.parent_path() : std::filesystem::path("."));
}

void CheckNotSpecialFile(const std::filesystem::path& path)
{
    os::FileStatus status;
    if (!os::Status(path, status) && status.Kind == os::FileKind::Other)
        throw CannotCreateError(name(path), ErrorDetail::NotRegularFile);
}

Error CannotCreateError(const std::string& path, int code, const std::string& reason)
{
    return Error(ErrorKind::OutputFile, FileErrorData(path, code, reason));
}

Error CannotCreateError(const std::string& path, ErrorDetail detail)
{
    return Error(ErrorKind::OutputFile, FileErrorData(path, detail));
}

Error CannotWriteError(const std::string& path, int code, const std::string& reason)
{
    return Error(ErrorKind::WriteFailed, FileErrorData(path, code, reason));
}

Error ClosedFileError(const std::string& path)
{
    return Error(ErrorKind::WriteFailed, FileErrorData(path, ErrorDetail::ClosedAlready));
}

void CheckCanCreate(const std::filesystem::path& path)
{
    const OutputFile probe(path, OutputMode::ReplaceWhenComplete);
}

} // namespace kestrel

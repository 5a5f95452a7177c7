/*
 * Guards a database file against use by two holders, by keeping a locked descriptor open in
 * m_file. OpenExisting reports each obstacle as an error and locks through the constructor, while
 * TryReadOnly turns the same obstacles into an empty result.
 */
#include "store/DatabaseLock.h"

#include "os/FileLock.h"
#include "os/Paths.h"
#include "store/KeptDatabaseError.h"

namespace kestrel {
namespace {

[[noreturn]] void throwInUse(const std::filesystem::path &file)
{
    throw KeptDatabaseError(file, ErrorDetail::DatabaseInUse);
}

} // namespace

DatabaseLock::DatabaseLock(os::File open, const std::filesystem::path &file) : m_file(std::move(open))
{
    os::Error error;
    switch (os::TryLock(m_file, error)) {
    case os::LockResult::Locked:
    case os::LockResult::Unsupported: // the file is used as before, unguarded
        return;
    case os::LockResult::Held:
        Release();
        throwInUse(file);
    case os::LockResult::Failed:
        break;
    }
    Release();
    throw KeptDatabaseError(file, ErrorDetail::LockFailed, error);
}

void DatabaseLock::Release() noexcept
{
    m_file = os::File(); // the lock goes with the open file
}

DatabaseLock DatabaseLock::OpenExisting(const std::filesystem::path &file, bool readOnly)
{
    // Asked before the open: a descriptor opened here and closed again on a failure would drop the
    // POSIX locks this process already holds on the file.
    if (ProcessHasFileOpen(file))
        throwInUse(file);
    os::File open;
    if (const os::Error error = open.OpenExisting(file, readOnly ? os::File::Access::Read : os::File::Access::ReadWrite,
                                                  os::File::Links::Refuse)) {
        if (error.Kind == os::ErrorKind::Denied)
            throw KeptDatabaseError(file, ErrorDetail::NotWritable, error);
        throw KeptDatabaseError(file, ErrorDetail::NotOpenable, error);
    }
    os::FileStatus status;
    // Asked of the open descriptor, so the answer is about the very file that gets locked. The
    // kind counts only when Status reports no error.
    if (open.Status(status) || status.Kind != os::FileKind::Regular)
        throw KeptDatabaseError(file, ErrorDetail::NotRegularFile);
    return DatabaseLock(std::move(open), file);
}

std::optional<DatabaseLock> DatabaseLock::TryReadOnly(const std::filesystem::path &file)
{
    if (ProcessHasFileOpen(file))
        return std::nullopt;
    os::File open;
    if (open.OpenExisting(file, os::File::Access::Read, os::File::Links::Refuse))
        return std::nullopt;
    os::FileStatus status;
    os::Error error;
    // Stricter than the constructor: Unsupported also gives nothing here, so a returned lock is
    // one really held.
    if (open.Status(status) || status.Kind != os::FileKind::Regular ||
        os::TryLock(open, error) != os::LockResult::Locked)
        return std::nullopt;
    // Filled through m_file because the public constructor would try to lock a second time.
    DatabaseLock lock;
    lock.m_file = std::move(open);
    return lock;
}

bool ProcessHasFileOpen(const std::filesystem::path &file)
{
    return os::ProcessHasFileOpen(file);
}

} // namespace kestrel

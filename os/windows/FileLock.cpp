#include "os/FileLock.h"

#include "os/windows/Handles.h"

#include <windows.h>

namespace kestrel::os {

// One byte far beyond any real file's end: Windows locks are mandatory, so a
// lock on the data, or on the bytes SQLite locks near 1 GiB, would stop the
// engine's own reads and locks through its handle.
LockResult TryLock(const File &file, Error &error)
{
    OVERLAPPED where{};
    where.Offset = 0;
    where.OffsetHigh = 0x7fff0000;
    if (::LockFileEx(handleOf(file.NativeHandle()), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0,
                     &where))
        return LockResult::Locked;
    const DWORD code = ::GetLastError();
    error = LastError();
    if (code == ERROR_LOCK_VIOLATION || code == ERROR_IO_PENDING)
        return LockResult::Held;
    if (code == ERROR_NOT_SUPPORTED || code == ERROR_INVALID_FUNCTION)
        return LockResult::Unsupported;
    return LockResult::Failed;
}

// A lock here belongs to its handle: closing another handle of the file drops
// none, and a second lock of a file this process holds fails in TryLock. Nothing
// has to be looked up.
bool ProcessHasFileOpen(const std::filesystem::path &)
{
    return false;
}

} // namespace kestrel::os

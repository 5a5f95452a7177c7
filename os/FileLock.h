#pragma once
#include "os/Error.h"
#include "os/File.h"

#include <filesystem>

namespace kestrel::os {

enum class LockResult {
    Locked,
    Held,        // another open file holds it (another process, or another open of it here)
    Unsupported, // the file system has no such locks
    Failed,
};

// An exclusive advisory lock on the open file, without waiting; it lasts until
// the file is closed. It covers no byte that a database engine locks or reads,
// so the engine may use the file through an open of its own meanwhile.
LockResult TryLock(const File &file, Error &error);

// True when opening and closing the file once more here could drop locks this
// process holds on it (POSIX: any descriptor of it is open, by /proc/self/fd).
// Never on Windows, where a lock belongs to its handle alone.
bool ProcessHasFileOpen(const std::filesystem::path &file);

} // namespace kestrel::os

#pragma once
#include "os/File.h"
#include "text/Error.h"

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

namespace kestrel {

// An exclusive lock on a database file (os::TryLock), held by every Kestrel process
// for as long as it uses the file, so that others see the file is in use. The lock
// lives on an open file of its own that stays open until after the engine's
// connection has closed: closing any descriptor of the file earlier would drop the
// engine's POSIX locks of this process.
class DatabaseLock {
public:
    DatabaseLock() = default;
    // Takes over an open file and locks it; throws when another holder has the file.
    // On a file system without such locks the file is kept open, unlocked.
    DatabaseLock(os::File open, const std::filesystem::path &file);
    ~DatabaseLock() { Release(); }
    DatabaseLock(DatabaseLock &&other) noexcept = default;
    DatabaseLock &operator=(DatabaseLock &&other) noexcept = default;
    DatabaseLock(const DatabaseLock &) = delete;
    DatabaseLock &operator=(const DatabaseLock &) = delete;

    // Opens an existing file for reading and writing (or only reading) and locks
    // it. Throws Error (KeptDatabase) when the file cannot be written (read) or is in use.
    static DatabaseLock OpenExisting(const std::filesystem::path &file, bool readOnly = false);
    // The lock when it can be had at once, else nothing (held, missing, not a regular file).
    static std::optional<DatabaseLock> TryReadOnly(const std::filesystem::path &file);

    bool Held() const { return m_file.IsOpen(); }
    const os::File &File() const { return m_file; }
    void Release() noexcept;

private:
    os::File m_file;
};

// True when some descriptor of this process refers to the file: then no new
// descriptor of it may be opened and closed here (see DatabaseLock and
// os::ProcessHasFileOpen).
bool ProcessHasFileOpen(const std::filesystem::path &file);

} // namespace kestrel

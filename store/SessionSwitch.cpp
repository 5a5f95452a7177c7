// The session's members that move it from one database file to another while
// it stays usable: a file that is refused leaves the session where it was.
#include "store/Database.h"
#include "store/KeptDatabase.h"
#include "store/KeptDatabaseError.h"

#include "os/File.h"
#include "os/Fs.h"
#include "os/Paths.h"

#include <cstring>
#include <optional>

namespace kestrel {
namespace {

bool sameFile(const std::filesystem::path &one, const std::filesystem::path &other)
{
    os::FileStatus a;
    os::FileStatus b;
    return !os::Status(one, a) && !os::Status(other, b) && a.Identity == b.Identity;
}

} // namespace

void Database::ConnectFileInstead(const std::filesystem::path &file)
{
    if (!m_connection.IsOpen()) {
        ConnectFile(file);
        return;
    }
    const std::filesystem::path previous = os::PathFromUtf8(m_fileName);
    if (sameFile(previous, file))
        return;
    const bool previousKept = m_keptFile;
    closeConnection();
    // Held until the new file is in use, so that no other Kestrel takes the old one meanwhile.
    DatabaseLock previousLock = std::move(m_lock);
    try {
        ConnectFile(file);
    } catch (...) {
        m_lock = std::move(previousLock);
        m_keptFile = previousKept;
        m_fileName = os::Utf8FromPath(previous);
        m_connection.Open(m_fileName);
        if (previousKept)
            ApplyKeptSettings(m_connection);
        else
            applyScratchSettings();
        throw;
    }
    // A temporary database is done with; its stores live on in the file only if it was saved there.
    if (!previousKept)
        os::Remove(previous);
    previousLock.Release();
}

void Database::SaveAs(const std::filesystem::path &file)
{
    if (!m_connection.IsOpen())
        throw Error(ErrorKind::KeptDatabase, DetailData(ErrorDetail::NoDatabaseOpen));
    const std::filesystem::path current = os::PathFromUtf8(m_fileName);
    if (sameFile(current, file))
        return; // it is written as it goes
    std::error_code error;
    const bool replacing = std::filesystem::exists(std::filesystem::symlink_status(file, error));
    // A file another Kestrel uses is not pulled from under it; one this user may not write stays too.
    std::optional<DatabaseLock> replaced;
    if (replacing)
        replaced = DatabaseLock::OpenExisting(file);

    // Copied whole beside the target, then put in its place in one step: the
    // old file stays as it was until the copy is complete.
    std::string pattern = os::Utf8FromPath(os::WithSuffix(file, "-XXXXXX.saving"));
    os::File made;
    if (const os::Error madeError = made.CreateUnique(pattern, std::strlen(".saving")))
        throw KeptDatabaseError(file, ErrorDetail::NotCreatable, madeError);
    made.Close();
    const std::filesystem::path copy = os::PathFromUtf8(pattern);
    try {
        sqlite::Statement vacuum(m_connection, "vacuum into :FILE");
        vacuum.BindText("FILE", pattern);
        vacuum.Step();
        if (replacing) {
            // A log left beside the old file would be read into the new one.
            for (const char *companion : {"-wal", "-shm", "-journal"})
                os::Remove(os::WithSuffix(file, companion));
        }
        replaced.reset(); // a file held open cannot be replaced everywhere
        if (const os::Error replaceError = os::Replace(copy, file))
            throw KeptDatabaseError(file, ErrorDetail::NotWritable, replaceError);
        os::SyncFolder(file.parent_path().empty() ? std::filesystem::path(".") : file.parent_path());
    } catch (...) {
        os::Remove(copy);
        throw;
    }
    ConnectFileInstead(file);
}

} // namespace kestrel

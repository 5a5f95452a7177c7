// The session's members that open a given file rather than a fresh temporary one.
#include "store/Database.h"
#include "store/KeptDatabase.h"
#include "store/KeptDatabaseError.h"
#include "store/RunJournal.h"
#include "store/StoreHistory.h"

#include "os/Fs.h"
#include "os/Paths.h"

#include <sqlite3.h>

#include <functional>
#include <memory>
#include <string_view>

namespace kestrel {
namespace {

struct SqliteFree {
    void operator()(unsigned char *bytes) const { sqlite3_free(bytes); }
};

// Puts the bytes of a whole database at the file's name in one step, or not at
// all: a process killed meanwhile leaves no file, or no half-built one. False
// when another process made the file first.
bool publish(const std::filesystem::path &file, const unsigned char *bytes, std::size_t size)
{
    bool published = false;
    if (const os::Error error =
            os::PublishFile(file, std::string_view(reinterpret_cast<const char *>(bytes), size), published))
        throw KeptDatabaseError(file, ErrorDetail::NotCreatable, error);
    return published;
}

} // namespace

void Database::ConnectFile(const std::filesystem::path &file)
{
    Close();
    std::error_code error;
    if (!std::filesystem::exists(std::filesystem::symlink_status(file, error))) {
        // Built in memory and written whole, so that the file is Kestrel's from its first byte.
        openOrClose(file, ErrorDetail::NotCreatable, [&] {
            m_connection.Open(":memory:");
            buildSchema();
            sqlite3_int64 size = 0;
            const std::unique_ptr<unsigned char, SqliteFree> bytes(
                sqlite3_serialize(m_connection.Handle(), "main", &size, 0));
            if (!bytes)
                throw sqlite::DatabaseError("out of memory");
            publish(file, bytes.get(),
                    static_cast<std::size_t>(size)); // made first elsewhere: opened below
        });
        closeConnection();
    }

    DatabaseLock lock = DatabaseLock::OpenExisting(file);
    openOrClose(file, ErrorDetail::NotUsable, [&] {
        const bool empty = InspectDatabaseFile(file, true).Content == DatabaseContent::Empty;
        m_connection.Open(os::Utf8FromPath(file));
        ApplyKeptSettings(m_connection);
        if (empty) {
            // An empty database given to Kestrel: built in one transaction.
            m_connection.Execute("begin");
            buildSchema();
            m_connection.Execute("commit");
        } else {
            RunJournal::CreateTables(m_connection);
            UpgradeInPlace(m_connection, file);
        }
    });
    holdFile(file, std::move(lock), true);
}

void Database::ConnectFileReadOnly(const std::filesystem::path &file)
{
    Close();
    DatabaseLock lock = DatabaseLock::OpenExisting(file, true);
    // Without a log beside it the file is read as it lies: a reader of a file in
    // WAL mode would otherwise need to make the log's companions, in a folder it
    // may not write either.
    std::error_code error;
    const bool immutable = !std::filesystem::exists(os::WithSuffix(file, "-wal"), error);
    if (InspectDatabaseFile(file, true, {immutable, 0, nullptr}).Content != DatabaseContent::Kestrel)
        throw KeptDatabaseError(file, ErrorDetail::NoKestrelData);
    openOrClose(file, ErrorDetail::NotUsable, [&] {
        if (immutable)
            m_connection.OpenImmutable(os::Utf8FromPath(file));
        else
            m_connection.OpenReadOnly(os::Utf8FromPath(file));
        // Found before the unqualified name of the file's table.
        m_connection.Execute("create temp table CHECKLISTS(URL text not null primary key)");
        m_connection.Execute("insert into temp.CHECKLISTS(URL) select URL from main.CHECKLISTS");
    });
    holdFile(file, std::move(lock), true);
}

void Database::AdoptFile(const std::filesystem::path &file)
{
    Close();
    DatabaseLock lock = DatabaseLock::OpenExisting(file);
    if (InspectDatabaseFile(file, true).Content != DatabaseContent::Kestrel)
        throw KeptDatabaseError(file, ErrorDetail::NoKestrelData);
    try {
        m_connection.Open(os::Utf8FromPath(file));
        applyScratchSettings();
    } catch (...) {
        closeConnection();
        throw;
    }
    holdFile(file, std::move(lock), false);
}

void Database::openOrClose(const std::filesystem::path &file, ErrorDetail engineFailure,
                           const std::function<void()> &open)
{
    try {
        open();
    } catch (const Error &e) {
        closeConnection();
        if (!sqlite::IsDatabaseError(e))
            throw;
        throw KeptDatabaseError(file, engineFailure, e.what());
    } catch (...) {
        closeConnection();
        throw;
    }
}

void Database::holdFile(const std::filesystem::path &file, DatabaseLock lock, bool keptFile)
{
    m_lock = std::move(lock);
    m_beside = false;
    m_keptFile = keptFile;
    m_fileName = os::Utf8FromPath(file);
}

} // namespace kestrel

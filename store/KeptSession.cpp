// The session's members that open a given file rather than a fresh temporary one.
#include "store/KeptDatabase.h"
#include "store/RunJournal.h"
#include "store/StoreHistory.h"
#include "store/UnitDM.h"

#include "os/Fs.h"
#include "os/Paths.h"

#include <sqlite3.h>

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
        throw TError(TErrorKind::KeptDatabase,
                     "The database " + os::Utf8FromPath(file) + " cannot be created: " + os::Describe(error));
    return published;
}

} // namespace

void TDM::ConnectFile(const std::filesystem::path &file)
{
    Close();
    std::error_code error;
    if (!std::filesystem::exists(std::filesystem::symlink_status(file, error))) {
        // Built in memory and written whole, so that the file is Kestrel's from its first byte.
        try {
            FDConnection1.Open(":memory:");
            for (const char *script : {"table.sql", "v01.sql", "v02.sql", "v03.sql", "v04.sql"})
                RunScriptFile(script);
            MarkAsKestrel(FDConnection1);
            TStoreHistory::CreateTables(FDConnection1);
            sqlite3_int64 size = 0;
            const std::unique_ptr<unsigned char, SqliteFree> bytes(
                sqlite3_serialize(FDConnection1.Handle(), "main", &size, 0));
            if (!bytes)
                throw sqlite::DatabaseError("out of memory");
            publish(file, bytes.get(),
                    static_cast<std::size_t>(size)); // made first elsewhere: opened below
        } catch (const TError &e) {
            closeConnection();
            if (!sqlite::IsDatabaseError(e))
                throw;
            throw TError(TErrorKind::KeptDatabase,
                         "The database " + os::Utf8FromPath(file) + " cannot be created: " + e.what());
        } catch (...) {
            closeConnection();
            throw;
        }
        closeConnection();
    }

    TDatabaseLock lock = TDatabaseLock::OpenExisting(file);
    try {
        const bool empty = InspectDatabaseFile(file, true).Content == TDatabaseContent::Empty;
        FDConnection1.Open(os::Utf8FromPath(file));
        ApplyKeptSettings(FDConnection1);
        if (empty) {
            // An empty database given to Kestrel: built in one transaction.
            FDConnection1.Execute("begin");
            for (const char *script : {"table.sql", "v01.sql", "v02.sql", "v03.sql", "v04.sql"})
                RunScriptFile(script);
            MarkAsKestrel(FDConnection1);
            TStoreHistory::CreateTables(FDConnection1);
            FDConnection1.Execute("commit");
        } else {
            TRunJournal::CreateTables(FDConnection1);
            UpgradeInPlace(FDConnection1, file);
        }
    } catch (const TError &e) {
        closeConnection();
        if (!sqlite::IsDatabaseError(e))
            throw;
        throw TError(TErrorKind::KeptDatabase,
                     "The database " + os::Utf8FromPath(file) + " cannot be used: " + e.what());
    } catch (...) {
        closeConnection();
        throw;
    }
    m_lock = std::move(lock);
    m_keptFile = true;
    FDBFileName = os::Utf8FromPath(file);
}

void TDM::ConnectFileReadOnly(const std::filesystem::path &file)
{
    Close();
    TDatabaseLock lock = TDatabaseLock::OpenExisting(file, true);
    // Without a log beside it the file is read as it lies: a reader of a file in
    // WAL mode would otherwise need to make the log's companions, in a folder it
    // may not write either.
    std::error_code error;
    const bool immutable = !std::filesystem::exists(os::WithSuffix(file, "-wal"), error);
    if (InspectDatabaseFile(file, true, {immutable, 0, nullptr}).Content != TDatabaseContent::Kestrel)
        throw TError(TErrorKind::KeptDatabase,
                     "The file " + os::Utf8FromPath(file) + " holds no Kestrel data; it was left as it is.");
    try {
        if (immutable)
            FDConnection1.OpenImmutable(os::Utf8FromPath(file));
        else
            FDConnection1.OpenReadOnly(os::Utf8FromPath(file));
        // Found before the unqualified name of the file's table.
        FDConnection1.Execute("create temp table CHECKLISTS(URL text not null primary key)");
        FDConnection1.Execute("insert into temp.CHECKLISTS(URL) select URL from main.CHECKLISTS");
    } catch (const TError &e) {
        closeConnection();
        if (!sqlite::IsDatabaseError(e))
            throw;
        throw TError(TErrorKind::KeptDatabase,
                     "The database " + os::Utf8FromPath(file) + " cannot be used: " + e.what());
    } catch (...) {
        closeConnection();
        throw;
    }
    m_lock = std::move(lock);
    m_keptFile = true;
    FDBFileName = os::Utf8FromPath(file);
}

void TDM::AdoptFile(const std::filesystem::path &file)
{
    Close();
    TDatabaseLock lock = TDatabaseLock::OpenExisting(file);
    if (InspectDatabaseFile(file, true).Content != TDatabaseContent::Kestrel)
        throw TError(TErrorKind::KeptDatabase,
                     "The file " + os::Utf8FromPath(file) + " holds no Kestrel data; it was left as it is.");
    try {
        FDConnection1.Open(os::Utf8FromPath(file));
        applyScratchSettings();
    } catch (...) {
        closeConnection();
        throw;
    }
    m_lock = std::move(lock);
    m_keptFile = false;
    FDBFileName = os::Utf8FromPath(file);
}

} // namespace kestrel

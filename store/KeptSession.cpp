// The session's members that open a given file rather than a fresh temporary one.
#include "store/KeptDatabase.h"
#include "store/RunJournal.h"
#include "store/UnitDM.h"

#include <unistd.h>

namespace kestrel {
namespace {

void removeCreated(const std::filesystem::path &file) {
    for (const char *suffix : {"", "-wal", "-shm", "-journal"})
        ::unlink((file.string() + suffix).c_str());
}

} // namespace

void TDM::ConnectFile(const std::filesystem::path &file) {
    Close();
    std::error_code error;
    const bool created = !std::filesystem::exists(std::filesystem::symlink_status(file, error));
    TDatabaseLock lock =
        created ? TDatabaseLock::CreateNew(file) : TDatabaseLock::OpenExisting(file);
    try {
        const TDatabaseContent content =
            created ? TDatabaseContent::Empty : InspectDatabaseFile(file, true).Content;
        FDConnection1.Open(file.string());
        ApplyKeptSettings(FDConnection1);
        if (content == TDatabaseContent::Empty) {
            // One transaction: a file killed while it was being built reads as empty and is built
            // again.
            FDConnection1.Execute("begin");
            for (const char *script : {"table.sql", "v01.sql", "v02.sql", "v03.sql", "v04.sql"})
                RunScriptFile(script);
            MarkAsKestrel(FDConnection1);
            TRunJournal::CreateTables(FDConnection1);
            FDConnection1.Execute("commit");
        } else {
            TRunJournal::CreateTables(FDConnection1);
        }
    } catch (const sqlite::EDatabaseError &e) {
        closeConnection();
        if (created)
            removeCreated(file);
        throw EKeptDatabaseError("The database " + file.string() + " cannot be used: " + e.what());
    } catch (...) {
        closeConnection();
        if (created)
            removeCreated(file);
        throw;
    }
    m_lock = std::move(lock);
    m_keptFile = true;
    FDBFileName = file.string();
}

void TDM::AdoptFile(const std::filesystem::path &file) {
    Close();
    TDatabaseLock lock = TDatabaseLock::OpenExisting(file);
    if (InspectDatabaseFile(file, true).Content != TDatabaseContent::Kestrel)
        throw EKeptDatabaseError("The file " + file.string() +
                                 " holds no Kestrel data; it was left as it is.");
    try {
        FDConnection1.Open(file.string());
        applyScratchSettings();
    } catch (...) {
        closeConnection();
        throw;
    }
    m_lock = std::move(lock);
    m_keptFile = false;
    FDBFileName = file.string();
}

} // namespace kestrel

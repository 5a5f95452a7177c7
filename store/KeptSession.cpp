// The session's members that open a given file rather than a fresh temporary one.
#include "store/KeptDatabase.h"
#include "store/RunJournal.h"
#include "store/UnitDM.h"

#include <sqlite3.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

namespace kestrel {
namespace {

struct SqliteFree {
    void operator()(unsigned char *bytes) const { sqlite3_free(bytes); }
};

struct Descriptor {
    int fd = -1;
    ~Descriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

void writeAll(int fd, const unsigned char *bytes, std::size_t size, const std::filesystem::path &file)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, bytes, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            throw EKeptDatabaseError("The database " + file.string() + " cannot be created: " + std::strerror(errno));
        bytes += written;
        size -= static_cast<std::size_t>(written);
    }
}

// Puts the bytes of a whole database at the file's name in one step, or not at
// all: a process killed meanwhile leaves no file, or no half-built one. False
// when another process made the file first.
bool publish(const std::filesystem::path &file, const unsigned char *bytes, std::size_t size)
{
    const std::filesystem::path folder = file.has_parent_path() ? file.parent_path() : ".";
    const auto fail = [&file](int error) {
        throw EKeptDatabaseError("The database " + file.string() + " cannot be created: " + std::strerror(error));
    };
    Descriptor unnamed{::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0644)};
    std::string temporary;
    bool published = true;
    if (unnamed.fd < 0) {
        // A file system without unnamed files: a named one beside the target instead.
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
            fail(errno);
        temporary = file.string() + "-XXXXXX";
        unnamed.fd = ::mkostemp(temporary.data(), O_CLOEXEC);
        if (unnamed.fd < 0)
            fail(errno);
        ::fchmod(unnamed.fd, 0644);
    }
    try {
        writeAll(unnamed.fd, bytes, size, file);
        if (::fsync(unnamed.fd) != 0)
            fail(errno);
        const std::string source = temporary.empty() ? "/proc/self/fd/" + std::to_string(unnamed.fd) : temporary;
        // A link never replaces a file that appeared meanwhile.
        if (::linkat(AT_FDCWD, source.c_str(), AT_FDCWD, file.c_str(), AT_SYMLINK_FOLLOW) != 0) {
            if (errno != EEXIST)
                fail(errno);
            published = false;
        }
    } catch (...) {
        if (!temporary.empty())
            ::unlink(temporary.c_str());
        throw;
    }
    if (!temporary.empty())
        ::unlink(temporary.c_str());
    Descriptor directory{::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
    if (directory.fd >= 0)
        ::fsync(directory.fd);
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
            TRunJournal::CreateTables(FDConnection1);
            sqlite3_int64 size = 0;
            const std::unique_ptr<unsigned char, SqliteFree> bytes(
                sqlite3_serialize(FDConnection1.Handle(), "main", &size, 0));
            if (!bytes)
                throw sqlite::EDatabaseError("out of memory");
            publish(file, bytes.get(),
                    static_cast<std::size_t>(size)); // made first elsewhere: opened below
        } catch (const sqlite::EDatabaseError &e) {
            closeConnection();
            throw EKeptDatabaseError("The database " + file.string() + " cannot be created: " + e.what());
        } catch (...) {
            closeConnection();
            throw;
        }
        closeConnection();
    }

    TDatabaseLock lock = TDatabaseLock::OpenExisting(file);
    try {
        const bool empty = InspectDatabaseFile(file, true).Content == TDatabaseContent::Empty;
        FDConnection1.Open(file.string());
        ApplyKeptSettings(FDConnection1);
        if (empty) {
            // An empty database given to Kestrel: built in one transaction.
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
        throw EKeptDatabaseError("The database " + file.string() + " cannot be used: " + e.what());
    } catch (...) {
        closeConnection();
        throw;
    }
    m_lock = std::move(lock);
    m_keptFile = true;
    FDBFileName = file.string();
}

void TDM::ConnectFileReadOnly(const std::filesystem::path &file)
{
    Close();
    TDatabaseLock lock = TDatabaseLock::OpenExisting(file, true);
    // Without a log beside it the file is read as it lies: a reader of a file in
    // WAL mode would otherwise need to make the log's companions, in a folder it
    // may not write either.
    std::error_code error;
    const bool immutable = !std::filesystem::exists(file.string() + "-wal", error);
    if (InspectDatabaseFile(file, true, {immutable, 0, nullptr}).Content != TDatabaseContent::Kestrel)
        throw EKeptDatabaseError("The file " + file.string() + " holds no Kestrel data; it was left as it is.");
    try {
        if (immutable)
            FDConnection1.OpenImmutable(file.string());
        else
            FDConnection1.OpenReadOnly(file.string());
        // Found before the unqualified name of the file's table.
        FDConnection1.Execute("create temp table CHECKLISTS(URL text not null primary key)");
        FDConnection1.Execute("insert into temp.CHECKLISTS(URL) select URL from main.CHECKLISTS");
    } catch (const sqlite::EDatabaseError &e) {
        closeConnection();
        throw EKeptDatabaseError("The database " + file.string() + " cannot be used: " + e.what());
    } catch (...) {
        closeConnection();
        throw;
    }
    m_lock = std::move(lock);
    m_keptFile = true;
    FDBFileName = file.string();
}

void TDM::AdoptFile(const std::filesystem::path &file)
{
    Close();
    TDatabaseLock lock = TDatabaseLock::OpenExisting(file);
    if (InspectDatabaseFile(file, true).Content != TDatabaseContent::Kestrel)
        throw EKeptDatabaseError("The file " + file.string() + " holds no Kestrel data; it was left as it is.");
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

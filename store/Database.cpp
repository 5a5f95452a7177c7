#include "store/Database.h"

#include "os/Fs.h"
#include "os/Paths.h"
#include "store/KeptDatabase.h"
#include "store/StoreHistory.h"
#include "text/FileIO.h"
#include "text/TextCodec.h"

#include <sqlite3.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <system_error>

namespace kestrel {
std::filesystem::path Database::ExecutableFolder()
{
    return os::ExecutableFolder();
}

Database::Database() : Database(ExecutableFolder() / "db") {}

Database::Database(std::filesystem::path scriptFolder) : m_scriptFolder(std::move(scriptFolder)) {}

Database::~Database()
{
    try {
        Close();
    } catch (...) {
        // A destructor must not throw; the file is a scratch file.
    }
}

void Database::Connect()
{
    // A unique file that nobody else can have planted; the engine opens that
    // very file (an empty file is an empty database) rather than a name that
    // another local user could race for.
    const std::filesystem::path folder = os::TemporaryFolder();
    std::string name = os::Utf8FromPath(folder / "kestrel-XXXXXX.sqlite");
    os::File file;
    if (const os::Error error = file.CreateUnique(name, std::strlen(".sqlite"))) {
        ErrorData data = FileErrorData(name, error.Code, os::Describe(error));
        data.Detail = ErrorDetail::TemporaryFile;
        data.Folder = os::Utf8FromPath(folder);
        throw Error(ErrorKind::OutputFile, std::move(data));
    }
    m_fileName = name;
    m_keptFile = false;
    // A log left under this name by a file deleted long ago would be read into the new one.
    for (const char* companion : {"-wal", "-shm"})
        os::Remove(os::WithSuffix(os::PathFromUtf8(m_fileName), companion));

    std::filesystem::create_directories(os::PathFromUtf8(m_fileName).parent_path());
    try {
        // Held while the session lasts, so that a later start sees the file is not left over.
        m_lock = DatabaseLock(std::move(file), os::PathFromUtf8(m_fileName));
        m_connection.Open(m_fileName);
    } catch (...) {
        os::Remove(os::PathFromUtf8(m_fileName)); // nothing else would ever remove it
        m_lock.Release();
        throw;
    }
    m_beside = false;
    applyScratchSettings();
    buildSchema();
    // The stamp and the tables in the file itself, so that a leftover of a
    // killed process is known as Kestrel's even before its log is read.
    m_connection.Execute("pragma wal_checkpoint(TRUNCATE)");
}

void Database::buildSchema()
{
    for (const char* script :
         {"table.sql", "categories-1.sql", "categories-2.sql", "categories-3.sql", "categories-4.sql"})
        runScriptFile(script);
    MarkAsKestrel(m_connection);
    StoreHistory::CreateTables(m_connection);
}

void Database::OpenBeside(const Database& owner)
{
    Close();
    if (!owner.Connected())
        throw sqlite::DatabaseError("The database is not open.");
    m_fileName = owner.m_fileName;
    m_keptFile = owner.m_keptFile;
    m_beside = true;
    try {
        m_connection.Open(m_fileName);
        if (m_keptFile)
            ApplyKeptSettings(m_connection);
        else
            applyScratchSettings();
        // The file's size limit is the owner's too.
        sqlite::Statement limit(owner.m_connection, "pragma max_page_count");
        limit.Step();
        const std::string pages = limit.ColumnText(0);
        limit.Reset();
        m_connection.Execute("pragma max_page_count = " + std::to_string(std::stoll(pages)));
    } catch (...) {
        closeConnection();
        throw;
    }
}

void Database::applyScratchSettings()
{
    // A scratch file that is deleted at the end of the run and never has to
    // survive a crash: no waiting for the disk. The log lets the run's
    // connection write while the window's reads.
    m_connection.WaitForWriters();
    m_connection.Execute("pragma synchronous=OFF");
    m_connection.Execute("pragma journal_mode=WAL");
    m_connection.Execute("pragma temp_store=MEMORY");
}

void Database::runScriptFile(const std::string& fileName)
{
    const std::filesystem::path path = std::filesystem::absolute(m_scriptFolder / fileName);
    const std::string text = DecodeTextFile(ReadFileBytes(path));
    for (const std::string& line : SplitLines(text)) {
        if (IsBlankLine(line))
            continue;
        m_connection.Execute(line);
    }
}

void Database::closeConnection()
{
    m_groupOpen = false;
    m_commitsWait = true; // the next connection starts with the kept settings (FULL)
    // The last connection to close folds the log into the file and removes it.
    m_connection.Close();
}

void Database::deleteFile()
{
    if (m_beside)
        return; // the owner's to delete
    const std::filesystem::path file = os::PathFromUtf8(m_fileName);
    if (const os::Error error = os::Remove(file))
        throw Error(ErrorKind::DeleteFailed, FileErrorData(m_fileName, error.Code, os::Describe(error)));
    // Left when another connection was still open, or the engine could not fold the log in.
    for (const char* companion : {"-wal", "-shm"})
        os::Remove(os::WithSuffix(file, companion));
}

void Database::Close()
{
    if (!m_connection.IsOpen())
        return;
    closeConnection();
    if (!m_keptFile)
        deleteFile();
    if (!m_beside)
        m_lock.Release();
}

void Database::CloseKeepingFile()
{
    if (m_connection.IsOpen())
        closeConnection();
}

void Database::DeleteDatabase()
{
    closeConnection();
    deleteFile();
    m_lock.Release();
}

bool Database::groupOpen()
{
    // A failure that the engine answered by rolling back leaves nothing open.
    if (m_groupOpen && (!m_connection.IsOpen() || sqlite3_get_autocommit(m_connection.Handle())))
        m_groupOpen = false;
    return m_groupOpen;
}

bool Database::BeginGroup()
{
    if (groupOpen())
        return false;
    // The file's write lock from the start: a group that began by reading could
    // not take it later once another connection has committed meanwhile.
    m_connection.Execute("begin immediate");
    m_groupOpen = true;
    return true;
}

void Database::CommitGroup()
{
    if (!groupOpen())
        return;
    try {
        m_connection.Execute("commit");
    } catch (...) {
        m_groupOpen = !sqlite3_get_autocommit(m_connection.Handle());
        throw;
    }
    m_groupOpen = false;
}

void Database::SetCommitsWaitForDisk(bool wait)
{
    if (!m_keptFile || wait == m_commitsWait || !m_connection.IsOpen() ||
        !sqlite3_get_autocommit(m_connection.Handle()))
        return;
    // In the log's mode NORMAL syncs at checkpoints only; the file stays whole either way.
    m_connection.Execute(wait ? "pragma synchronous=FULL" : "pragma synchronous=NORMAL");
    m_commitsWait = wait;
}

void Database::Flush()
{
    if (!m_keptFile || !m_connection.IsOpen() || !sqlite3_get_autocommit(m_connection.Handle()))
        return;
    // A checkpoint syncs the log before it copies it into the file.
    const int rc =
        sqlite3_wal_checkpoint_v2(m_connection.Handle(), nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
    if (rc != SQLITE_OK && rc != SQLITE_BUSY)
        throw sqlite::DatabaseError(sqlite3_errmsg(m_connection.Handle()), rc);
}

Database::Transaction::Transaction(const Database& database) : Transaction(database.Connection()) {}

Database::Transaction::Transaction(const sqlite::Connection& connection) : m_connection(connection)
{
    sqlite::Statement(m_connection, "savepoint GROUPED").Step();
}

Database::Transaction::~Transaction()
{
    if (!m_open)
        return;
    try {
        sqlite::Statement(m_connection, "rollback to GROUPED").Step();
        sqlite::Statement(m_connection, "release GROUPED").Step();
    } catch (...) {
        // The failure that brought us here is the one to report.
    }
}

void Database::Transaction::Commit()
{
    sqlite::Statement(m_connection, "release GROUPED").Step();
    m_open = false;
}

sqlite::WorkBound Database::StopWhen(const std::atomic_bool& stop) const
{
    return sqlite::WorkBound(m_connection, LLONG_MAX, &stop);
}

} // namespace kestrel

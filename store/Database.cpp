#include "store/Database.h"

#include "os/Fs.h"
#include "os/Paths.h"
#include "store/KeptDatabase.h"
#include "store/StoreStatements.h"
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
    applyScratchSettings();

    for (const char* script :
         {"table.sql", "categories-1.sql", "categories-2.sql", "categories-3.sql", "categories-4.sql"})
        RunScriptFile(script);
    MarkAsKestrel(m_connection);
    StoreHistory::CreateTables(m_connection);
}

void Database::applyScratchSettings()
{
    // A scratch file that is deleted at the end of the run and never has to
    // survive a crash: no waiting for the disk, a rollback journal in memory
    // (so a failed statement still undoes itself), no other process to share with.
    m_connection.Execute("pragma synchronous=OFF");
    m_connection.Execute("pragma journal_mode=MEMORY");
    m_connection.Execute("pragma temp_store=MEMORY");
    m_connection.Execute("pragma locking_mode=EXCLUSIVE");
}

void Database::RunScriptFile(const std::string& fileName)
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
    m_journal.reset();
    m_history.reset();
    m_groupOpen = false;
    m_commitsWait = true; // the next connection starts with the kept settings (FULL)
    m_statements.Clear();
    m_gridRows.Clear();
    m_connection.Close();
}

void Database::deleteFile()
{
    if (const os::Error error = os::Remove(os::PathFromUtf8(m_fileName)))
        throw Error(ErrorKind::DeleteFailed, FileErrorData(m_fileName, error.Code, os::Describe(error)));
}

void Database::Close()
{
    if (!m_connection.IsOpen())
        return;
    closeConnection();
    if (!m_keptFile)
        deleteFile();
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

void Database::SetSelectedCategory(std::int32_t subCategoryId, bool withStates)
{
    const auto held = lock();
    m_gridRows.Clear();
    // The export's statement with the history reads the grid's columns first, then the state.
    const bool history = withStates && StoreHistory::HasTables(m_connection);
    const auto statement = m_statements.Use(history ? ChangesExportStatement(false, false) : GridStatement());
    statement->BindInt("SUB_CATEGORY_ID", subCategoryId);
    for (int i = 0; i < StoreGridRows::ColumnCount; ++i)
        m_gridRows.FieldNames[static_cast<std::size_t>(i)] = statement->ColumnName(i);
    while (statement->Step()) {
        for (int i = 0; i < StoreGridRows::ColumnCount; ++i) {
            m_gridRows.Starts.push_back(m_gridRows.Text.size());
            statement->AppendColumnText(i, m_gridRows.Text);
        }
        if (history)
            m_gridRows.States.push_back(StoreStateOfName(statement->ColumnText(StoreGridRows::ColumnCount)));
    }
    m_gridRows.Starts.push_back(m_gridRows.Text.size());
}

void Database::execute(std::string_view sql)
{
    m_statements.Use(sql)->Step();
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
    const auto held = lock();
    if (groupOpen())
        return false;
    execute("begin");
    m_groupOpen = true;
    return true;
}

void Database::CommitGroup()
{
    const auto held = lock();
    if (!groupOpen())
        return;
    try {
        execute("commit");
    } catch (...) {
        m_groupOpen = !sqlite3_get_autocommit(m_connection.Handle());
        throw;
    }
    m_groupOpen = false;
}

void Database::SetCommitsWaitForDisk(bool wait)
{
    const auto held = lock();
    if (!m_keptFile || wait == m_commitsWait || !m_connection.IsOpen() ||
        !sqlite3_get_autocommit(m_connection.Handle()))
        return;
    // In the log's mode NORMAL syncs at checkpoints only; the file stays whole either way.
    execute(wait ? "pragma synchronous=FULL" : "pragma synchronous=NORMAL");
    m_commitsWait = wait;
}

void Database::Flush()
{
    const auto held = lock();
    if (!m_keptFile || !m_connection.IsOpen() || !sqlite3_get_autocommit(m_connection.Handle()))
        return;
    // A checkpoint syncs the log before it copies it into the file.
    const int rc =
        sqlite3_wal_checkpoint_v2(m_connection.Handle(), nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
    if (rc != SQLITE_OK && rc != SQLITE_BUSY)
        throw sqlite::DatabaseError(sqlite3_errmsg(m_connection.Handle()), rc);
}

Database::Transaction::Transaction(Database& dm) : m_database(dm), m_lock(dm.lock())
{
    m_database.execute("savepoint GROUPED");
}

Database::Transaction::~Transaction()
{
    if (!m_open)
        return;
    try {
        m_database.execute("rollback to GROUPED");
        m_database.execute("release GROUPED");
    } catch (...) {
        // The failure that brought us here is the one to report.
    }
}

void Database::Transaction::Commit()
{
    m_database.execute("release GROUPED");
    m_open = false;
}

sqlite::WorkBound Database::StopWhen(const std::atomic_bool& stop) const
{
    return sqlite::WorkBound(m_connection, LLONG_MAX, &stop);
}

} // namespace kestrel

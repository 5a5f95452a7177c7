#include "store/UnitDM.h"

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

std::filesystem::path TDM::ExecutableFolder()
{
    return os::ExecutableFolder();
}

TDM::TDM() : TDM(ExecutableFolder() / "db") {}

TDM::TDM(std::filesystem::path scriptFolder) : m_scriptFolder(std::move(scriptFolder)) {}

TDM::~TDM()
{
    try {
        Close();
    } catch (...) {
        // A destructor must not throw; the file is a scratch file.
    }
}

void TDM::Connect()
{
    // A unique file that nobody else can have planted; the engine opens that
    // very file (an empty file is an empty database) rather than a name that
    // another local user could race for.
    const std::filesystem::path folder = os::TemporaryFolder();
    std::string name = os::Utf8FromPath(folder / "kestrel-XXXXXX.sqlite");
    os::File file;
    if (const os::Error error = file.CreateUnique(name, std::strlen(".sqlite")))
        throw TError(TErrorKind::OutputFile,
                     "一時ファイルを作成できません。 " + os::Utf8FromPath(folder) + " " + os::Describe(error),
                     FileErrorData(name, error.Code, os::Describe(error)));
    FDBFileName = name;
    m_keptFile = false;

    std::filesystem::create_directories(os::PathFromUtf8(FDBFileName).parent_path());
    try {
        // Held while the session lasts, so that a later start sees the file is not left over.
        m_lock = TDatabaseLock(std::move(file), os::PathFromUtf8(FDBFileName));
        FDConnection1.Open(FDBFileName);
    } catch (...) {
        os::Remove(os::PathFromUtf8(FDBFileName)); // nothing else would ever remove it
        m_lock.Release();
        throw;
    }
    applyScratchSettings();

    for (const char* script : {"table.sql", "v01.sql", "v02.sql", "v03.sql", "v04.sql"})
        RunScriptFile(script);
    MarkAsKestrel(FDConnection1);
    TStoreHistory::CreateTables(FDConnection1);
}

void TDM::applyScratchSettings()
{
    // A scratch file that is deleted at the end of the run and never has to
    // survive a crash: no waiting for the disk, a rollback journal in memory
    // (so a failed statement still undoes itself), no other process to share with.
    FDConnection1.Execute("pragma synchronous=OFF");
    FDConnection1.Execute("pragma journal_mode=MEMORY");
    FDConnection1.Execute("pragma temp_store=MEMORY");
    FDConnection1.Execute("pragma locking_mode=EXCLUSIVE");
}

void TDM::RunScriptFile(const std::string& fileName)
{
    const std::filesystem::path path = std::filesystem::absolute(m_scriptFolder / fileName);
    const std::string text = DecodeTextFile(ReadFileBytes(path));
    for (const std::string& line : SplitLines(text)) {
        if (IsBlankLine(line))
            continue;
        FDConnection1.Execute(line);
    }
}

void TDM::closeConnection()
{
    m_journal.reset();
    m_history.reset();
    m_groupOpen = false;
    m_commitsWait = true; // the next connection starts with the kept settings (FULL)
    m_statements.Clear();
    FDQueryStores.Clear();
    FDConnection1.Close();
}

void TDM::deleteFile()
{
    if (const os::Error error = os::Remove(os::PathFromUtf8(FDBFileName)))
        throw TError(TErrorKind::DeleteFailed, "ファイル " + FDBFileName + " を削除できません。 " + os::Describe(error),
                     FileErrorData(FDBFileName, error.Code, os::Describe(error)));
}

void TDM::Close()
{
    if (!FDConnection1.IsOpen())
        return;
    closeConnection();
    if (!m_keptFile)
        deleteFile();
    m_lock.Release();
}

void TDM::CloseKeepingFile()
{
    if (FDConnection1.IsOpen())
        closeConnection();
}

void TDM::DeleteDatabase()
{
    closeConnection();
    deleteFile();
    m_lock.Release();
}

void TDM::SetSelectedCategory(std::int32_t subCategoryId, bool withStates)
{
    const auto held = lock();
    FDQueryStores.Clear();
    // The export's statement with the history reads the grid's columns first, then the state.
    const bool history = withStates && TStoreHistory::HasTables(FDConnection1);
    const auto statement = m_statements.Use(history ? ChangesExportStatement(false, false) : GridStatement());
    statement->BindInt("SUB_CATEGORY_ID", subCategoryId);
    for (int i = 0; i < TStoreGridRows::ColumnCount; ++i)
        FDQueryStores.FieldNames[static_cast<std::size_t>(i)] = statement->ColumnName(i);
    while (statement->Step()) {
        for (int i = 0; i < TStoreGridRows::ColumnCount; ++i) {
            FDQueryStores.Starts.push_back(FDQueryStores.Text.size());
            statement->AppendColumnText(i, FDQueryStores.Text);
        }
        if (history)
            FDQueryStores.States.push_back(StoreStateOfName(statement->ColumnText(TStoreGridRows::ColumnCount)));
    }
    FDQueryStores.Starts.push_back(FDQueryStores.Text.size());
}

void TDM::execute(std::string_view sql)
{
    m_statements.Use(sql)->Step();
}

bool TDM::groupOpen()
{
    // A failure that the engine answered by rolling back leaves nothing open.
    if (m_groupOpen && (!FDConnection1.IsOpen() || sqlite3_get_autocommit(FDConnection1.Handle())))
        m_groupOpen = false;
    return m_groupOpen;
}

bool TDM::BeginGroup()
{
    const auto held = lock();
    if (groupOpen())
        return false;
    execute("begin");
    m_groupOpen = true;
    return true;
}

void TDM::CommitGroup()
{
    const auto held = lock();
    if (!groupOpen())
        return;
    try {
        execute("commit");
    } catch (...) {
        m_groupOpen = !sqlite3_get_autocommit(FDConnection1.Handle());
        throw;
    }
    m_groupOpen = false;
}

void TDM::SetCommitsWaitForDisk(bool wait)
{
    const auto held = lock();
    if (!m_keptFile || wait == m_commitsWait || !FDConnection1.IsOpen() ||
        !sqlite3_get_autocommit(FDConnection1.Handle()))
        return;
    // In the log's mode NORMAL syncs at checkpoints only; the file stays whole either way.
    execute(wait ? "pragma synchronous=FULL" : "pragma synchronous=NORMAL");
    m_commitsWait = wait;
}

void TDM::Flush()
{
    const auto held = lock();
    if (!m_keptFile || !FDConnection1.IsOpen() || !sqlite3_get_autocommit(FDConnection1.Handle()))
        return;
    // A checkpoint syncs the log before it copies it into the file.
    const int rc =
        sqlite3_wal_checkpoint_v2(FDConnection1.Handle(), nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
    if (rc != SQLITE_OK && rc != SQLITE_BUSY)
        throw sqlite::DatabaseError(sqlite3_errmsg(FDConnection1.Handle()), rc);
}

TDM::TTransaction::TTransaction(TDM& dm) : m_dm(dm), m_lock(dm.lock())
{
    m_dm.execute("savepoint GROUPED");
}

TDM::TTransaction::~TTransaction()
{
    if (!m_open)
        return;
    try {
        m_dm.execute("rollback to GROUPED");
        m_dm.execute("release GROUPED");
    } catch (...) {
        // The failure that brought us here is the one to report.
    }
}

void TDM::TTransaction::Commit()
{
    m_dm.execute("release GROUPED");
    m_open = false;
}

sqlite::WorkBound TDM::StopWhen(const std::atomic_bool& stop) const
{
    return sqlite::WorkBound(FDConnection1, LLONG_MAX, &stop);
}

} // namespace kestrel

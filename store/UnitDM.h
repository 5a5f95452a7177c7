#pragma once
#include "pages/StorePage.h"
#include "store/DatabaseLock.h"
#include "store/Query.h"
#include "store/Sqlite.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kestrel {

// The rows of the grid statement for one sub-category, read whole when it is
// opened, so that nothing reads from the session afterwards. The cells lie back
// to back in one buffer: 100,000 rows are a few allocations, not 1.8 million.
struct TStoreGridRows {
    // The profile fields, then the check-list mark.
    static constexpr int ColumnCount = static_cast<int>(StoreFields.size()) + 1;
    std::array<std::string, ColumnCount> FieldNames;
    std::string Text;                // every cell's UTF-8, row by row
    std::vector<std::size_t> Starts; // where each cell starts, then the end of the last

    std::size_t RowCount() const { return Starts.empty() ? 0 : (Starts.size() - 1) / ColumnCount; }
    std::string_view Cell(std::size_t row, int column) const
    {
        const std::size_t index = row * ColumnCount + static_cast<std::size_t>(column);
        return std::string_view(Text).substr(Starts[index], Starts[index + 1] - Starts[index]);
    }
    void Clear()
    {
        Text.clear();
        Starts.clear();
    }
};

// The one way into the session's query: holds the session's lock for its
// lifetime. Two threads share the session during a run (the worker, and the
// check-list editor on the UI thread); each takes a handle per operation.
class TSession {
public:
    TQuery& Query() const { return m_query; }

private:
    friend class TDM;
    TSession(std::mutex& mutex, TQuery& query) : m_lock(mutex), m_query(query) {}

    std::unique_lock<std::mutex> m_lock;
    TQuery& m_query;
};

// The per-run database session: one SQLite file (a scratch file, or one the
// user keeps), one connection, the general-purpose query and the grid query.
class TDM {
public:
    // Scripts are read from <folder of the executable>/db unless a folder is given.
    TDM();
    explicit TDM(std::filesystem::path scriptFolder);
    ~TDM(); // closes and deletes a file still open; never throws
    TDM(const TDM&) = delete;
    TDM& operator=(const TDM&) = delete;

    // Creates a fresh database file and builds it with the five scripts.
    void Connect();
    // Uses the given file, which is kept after Close: a missing file is created
    // and built with the five scripts, a Kestrel database is opened. Anything
    // else, or a file that another process uses or that cannot be written,
    // throws EKeptDatabaseError and leaves the file as it was.
    void ConnectFile(const std::filesystem::path& file);
    // Opens a Kestrel database that this session only reads (an export of a
    // file it may not write): nothing is written to it or made beside it but
    // what the engine needs to read a file with a log. The check list of the
    // session is the file's, copied into a table of the connection's own, so
    // that an export's own list never reaches the file. Throws as ConnectFile.
    void ConnectFileReadOnly(const std::filesystem::path& file);
    // Takes over the temporary database of a session that ended without
    // closing it; from here on it is this session's and Close deletes it.
    void AdoptFile(const std::filesystem::path& file);
    // When connected: closes the connection and deletes the file (a kept file
    // stays). Otherwise nothing.
    void Close();
    // Closes the connection (if open) and leaves the file where it is, for a run whose
    // stores are still to be exported; nothing deletes it afterwards.
    void CloseKeepingFile();
    // Closes the connection (if open) and deletes the file, in every case.
    void DeleteDatabase();
    // Reopens the grid query for one sub-category (under the session's lock).
    void SetSelectedCategory(std::int32_t subCategoryId);

    const std::string& DBFileName() const { return FDBFileName; }
    // Blocks while another thread holds the session.
    TSession Session() { return TSession(m_sessionMutex, FDQuery1); }
    const sqlite::Database& Connection() const { return FDConnection1; }
    bool Connected() const { return FDConnection1.IsOpen(); }
    bool KeptFile() const { return m_keptFile; }
    const TStoreGridRows& StoreRows() const { return FDQueryStores; }
    // Hands the rows over (the window's grid keeps them); the session's copy is left empty.
    TStoreGridRows TakeStoreRows() { return std::exchange(FDQueryStores, {}); }

    static const char* const GridStatement;
    static std::filesystem::path ExecutableFolder();

private:
    void RunScriptFile(const std::string& fileName);
    void applyScratchSettings();
    void closeConnection();
    void deleteFile();

    std::filesystem::path m_scriptFolder;
    // Declared before the connection, so it is released only after the connection has closed.
    TDatabaseLock m_lock;
    bool m_keptFile = false;
    sqlite::Database FDConnection1;
    TQuery FDQuery1{FDConnection1};
    TStoreGridRows FDQueryStores;
    std::string FDBFileName;
    std::mutex m_sessionMutex;
};

} // namespace kestrel

#pragma once
#include "store/Query.h"
#include "store/Sqlite.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

namespace kestrel {

// The rows of the grid statement for one sub-category, read whole when it is
// opened, so that nothing reads from the session afterwards.
struct TStoreGridRows {
    static constexpr int ColumnCount = 18;
    std::array<std::string, ColumnCount> FieldNames;
    std::vector<std::array<std::string, ColumnCount>> Rows;
};

// The per-run database session: one scratch SQLite file, one connection, the
// general-purpose query and the grid query.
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
    // When connected: closes the connection and deletes the file. Otherwise nothing.
    void Close();
    // Closes the connection (if open) and deletes the file, in every case.
    void DeleteDatabase();
    // Reopens the grid query for one sub-category.
    void SetSelectedCategory(std::int32_t subCategoryId);

    const std::string& DBFileName() const { return FDBFileName; }
    TQuery& Query() { return FDQuery1; }
    const sqlite::Database& Connection() const { return FDConnection1; }
    bool Connected() const { return FDConnection1.IsOpen(); }
    const TStoreGridRows& StoreRows() const { return FDQueryStores; }

    // Two threads share the session during a run (the worker, and the check-list
    // editor on the UI thread): each holds this lock for one operation at a time.
    std::mutex& SessionMutex() { return m_sessionMutex; }

    static const char* const GridStatement;
    static std::filesystem::path ExecutableFolder();

private:
    void RunScriptFile(const std::string& fileName);
    void closeConnection();
    void deleteFile();

    std::filesystem::path m_scriptFolder;
    sqlite::Database FDConnection1;
    TQuery FDQuery1{FDConnection1};
    TStoreGridRows FDQueryStores;
    std::string FDBFileName;
    std::mutex m_sessionMutex;
};

} // namespace kestrel

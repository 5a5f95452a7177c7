#pragma once
#include "pages/Category.h"
#include "pages/StorePage.h"
#include "store/DatabaseLock.h"
#include "store/RunJournal.h"
#include "store/Sqlite.h"
#include "store/StatementCache.h"
#include "store/StoreCounts.h"
#include "store/StoreHistory.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kestrel {

// The rows of the grid statement for one sub-category, read whole when it is
// opened, so that nothing reads from the session afterwards. The cells lie back
// to back in one buffer: 100,000 rows are a few allocations, not 1.8 million.
struct StoreGridRows {
    // The profile fields, then the check-list mark.
    static constexpr int ColumnCount = static_cast<int>(StoreFields.size()) + 1;
    std::array<std::string, ColumnCount> FieldNames;
    std::string Text;                // every cell's UTF-8, row by row
    std::vector<std::size_t> Starts; // where each cell starts, then the end of the last
    // Each row's state in the stores' history; empty when the file keeps no history.
    std::vector<std::optional<StoreState>> States;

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
        States.clear();
    }
};

class CompiledRules;

// One row of an export: the store's id (the STORES table's URL, when asked
// for), the name of its sub-category and its profile with the check-list flag.
struct ExportRow {
    const std::string& Key;
    const std::string& SubCategoryName;
    const StoreRecord& Page;
    const StoreChange* Change = nullptr; // when asked for: the store's history
};

// What an export takes of the stores' history.
struct ExportChanges {
    bool Columns = false;     // each row's state, changed fields and dates
    bool OnlyChanges = false; // only stores new, changed, gone or no longer listed
};

// The per-run database session: one SQLite file (a scratch file, or one the
// user keeps), one connection, and every operation on its tables. Two threads
// share the session during a run (the worker, and the check-list editor on the
// UI thread): each operation holds the session's lock while it runs, and each
// statement is prepared once per connection and reset after every use.
class Database {
public:
    // Scripts are read from <folder of the executable>/db unless a folder is given.
    Database();
    explicit Database(std::filesystem::path scriptFolder);
    ~Database(); // closes and deletes a file still open; never throws
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // Creates a fresh database file and builds it with the five scripts.
    void Connect();
    // Uses the given file, which is kept after Close: a missing file is created
    // and built with the five scripts, a Kestrel database is opened. Anything
    // else, or a file that another process uses or that cannot be written,
    // throws Error (KeptDatabase) and leaves the file as it was.
    void ConnectFile(const std::filesystem::path& file);
    // Opens a Kestrel database that this session only reads (an export of a
    // file it may not write): nothing is written to it or made beside it but
    // what the engine needs to read a file with a log. The check list of the
    // session is the file's, copied into a table of the connection's own, so
    // that an export's own list never reaches the file. Throws as ConnectFile.
    void ConnectFileReadOnly(const std::filesystem::path& file);
    // Uses the given file as ConnectFile does, in place of the session's
    // database, which stays open as it was when the file is refused; a
    // temporary database is deleted once the file is in use. Nothing when the
    // file is the session's already.
    void ConnectFileInstead(const std::filesystem::path& file);
    // Writes the session's database whole to the file (replacing what is
    // there, unless another Kestrel uses it), then uses that file as
    // ConnectFileInstead does. The old file stays as it was on a failure.
    void SaveAs(const std::filesystem::path& file);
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

    const std::string& DBFileName() const { return m_fileName; }
    bool Connected() const { return m_connection.IsOpen(); }
    bool KeptFile() const { return m_keptFile; }

    // The catalogue.
    // Every catalogue row, in the order the engine returns them.
    void LoadCategories(std::vector<Category>& categories);
    // Fills the record from the row of that sub-category; leaves it untouched when there is none.
    void FindCategory(std::int32_t subCategoryId, Category& category);
    // The row of that sub-category, when there is one.
    std::optional<Category> CategoryOf(std::int32_t subCategoryId);
    // The pseudo sub-category of a store list file: a catalogue row named after the
    // file (category and sub-category), under an id below zero that the name
    // gives, the same in every run, so a kept database resumes it. Returns the id.
    std::int32_t AddStoreListCategory(const std::string& fileName);

    // The stores.
    bool StoreExists(std::int32_t subCategoryId, const std::string& storeUrl);
    void InsertStore(const StoreRecord& storePage, std::int32_t subCategoryId);
    // The same with the store id (URL) read by the rules' id pattern instead of the built-in one.
    void InsertStore(const StoreRecord& storePage, std::int32_t subCategoryId, const CompiledRules& rules);
    void DeleteStores(std::int32_t subCategoryId);
    // The sub-categories that hold stores, in catalogue order.
    std::vector<SubCategoryCount> CountStoresBySubCategory();
    // Reads the grid's rows of one sub-category (see StoreRows); withStates:
    // and each row's state, when the file keeps the stores' history.
    void SetSelectedCategory(std::int32_t subCategoryId, bool withStates = false);
    const StoreGridRows& StoreRows() const { return m_gridRows; }
    // Hands the rows over (the window's grid keeps them); the session's copy is left empty.
    StoreGridRows TakeStoreRows() { return std::exchange(m_gridRows, {}); }
    // Hands each store of the sub-categories to row, one sub-category after the
    // other, each in the order it was stored; keyed, with the store's id. The
    // session stays locked until the last row, so an export sees one check list.
    void ForEachExportRow(const std::vector<std::int32_t>& subCategoryIds, bool keyed,
                          const std::function<void(const ExportRow&)>& row);
    // The same with the stores' history as asked.
    void ForEachExportRow(const std::vector<std::int32_t>& subCategoryIds, bool keyed, const ExportChanges& changes,
                          const std::function<void(const ExportRow&)>& row);

    // The check list.
    void GetCheckListUrls(std::vector<std::string>& urls);
    // Each line stored as if on its own: the lines before a failing one stay stored.
    void AddCheckListUrls(const std::vector<std::string>& lines);
    void ReplaceCheckListUrls(const std::vector<std::string>& lines);
    // The check list becomes the distinct values of the lines that next hands out one by
    // one (false at the end), a line repeating a stored value being skipped: the list that
    // CheckListEntries and ReplaceCheckListUrls make, without holding the lines. Fastest
    // with the lines in ascending order. One transaction, so a failure leaves the list as
    // it was.
    void ReplaceCheckListDistinct(const std::function<bool(std::string_view&)>& next);

    // The journal of runs (see RunJournal); its tables are made on first use.
    void BeginSubCategory(std::int32_t subCategoryId);
    void FinishSubCategory(std::int32_t subCategoryId);
    void RecordFailure(std::int32_t subCategoryId, FailureLevel level, std::string_view url, std::string_view message);
    void ClearFailure(std::int32_t subCategoryId, std::string_view url);
    void ReplaceFailure(std::int32_t subCategoryId, FailureLevel level, std::string_view url, std::string_view message);
    void ReopenSubCategories(const std::vector<std::int32_t>& subCategoryIds);
    std::vector<std::int32_t> FinishedSubCategories();
    std::vector<std::int32_t> InterruptedSubCategories();
    std::vector<std::string> FailedStoreUrls(std::int32_t subCategoryId);
    std::vector<JournalFailure> Failures(std::int32_t subCategoryId);
    std::optional<SearchCursor> SavedSearchCursor(std::int32_t subCategoryId);
    void SaveSearchCursor(std::int32_t subCategoryId, const SearchCursor& cursor);
    // A sub-category collected anew: its stores go and the run starts it, both or neither.
    void RestartSubCategory(std::int32_t subCategoryId);
    // A failed store stored after all: the store and the end of its failure, both or neither.
    void InsertRetriedStore(const StoreRecord& storePage, std::int32_t subCategoryId, const CompiledRules& rules);

    // The stores' history (see StoreHistory); its tables are made on first use.
    std::int32_t StartStoreRun(bool continuing);
    StoreHistory::StoreVisit VisitStore(std::int32_t subCategoryId, const std::string& storeUrl, int refreshAfterDays,
                                        std::int32_t run, const CompiledRules& rules);
    StoreState RecordStore(const StoreRecord& page, std::int32_t subCategoryId, std::int32_t run,
                           const CompiledRules& rules);
    void NoteStoredStore(std::int32_t subCategoryId, const std::string& storeUrl, std::int32_t run);
    bool MarkStoreGone(std::int32_t subCategoryId, const std::string& storeUrl, std::int32_t run);
    long MarkUnlistedStores(std::int32_t subCategoryId, std::int32_t run);

    // A run's writes kept in one transaction across calls, so that it commits
    // once per listing page instead of once per store. Each call holds the lock
    // for its own length only: the editor still works in between, and what it
    // writes meanwhile lands with the group. True when it opened one, false
    // when one was open already.
    bool BeginGroup();
    // Commits the open group, if any. A failed commit leaves the group open
    // when the engine kept it, so that a later commit may yet succeed.
    void CommitGroup();

    // Whether a commit on a kept file waits until it is on the disk (the
    // default). A run that commits every listing page turns it off for most of
    // its groups: a killed process still loses nothing committed, a power loss
    // only what came after the last commit that waited. No effect on a scratch
    // file, or while a transaction is open.
    void SetCommitsWaitForDisk(bool wait);
    // Waits until every commit so far is on the disk.
    void Flush();

    // Operations that land together: while it lives the session is this
    // thread's, and what runs through the session meanwhile is one unit, undone
    // unless Commit() is reached. May nest.
    class Transaction {
    public:
        explicit Transaction(Database& dm);
        ~Transaction();
        Transaction(const Transaction&) = delete;
        Transaction& operator=(const Transaction&) = delete;
        void Commit();

    private:
        Database& m_database;
        std::unique_lock<std::recursive_mutex> m_lock;
        bool m_open = true;
    };

    // While it lives, a statement of the session gives up (the engine's
    // "interrupted") as soon as stop is set.
    sqlite::WorkBound StopWhen(const std::atomic_bool& stop) const;

    static std::filesystem::path ExecutableFolder();

private:
    friend struct DatabaseTestAccess; // the tests' way to inspect or break the file

    std::unique_lock<std::recursive_mutex> lock() { return std::unique_lock(m_sessionMutex); }
    bool groupOpen();
    RunJournal& journal();
    StoreHistory& history();
    void insertStore(const StoreRecord& storePage, std::int32_t subCategoryId, const CompiledRules& rules);
    void execute(std::string_view sql);
    void RunScriptFile(const std::string& fileName);
    void applyScratchSettings();
    void closeConnection();
    void deleteFile();

    std::filesystem::path m_scriptFolder;
    // Declared before the connection, so it is released only after the connection has closed.
    DatabaseLock m_lock;
    bool m_keptFile = false;
    sqlite::Connection m_connection;
    StatementCache m_statements{m_connection};
    std::unique_ptr<RunJournal> m_journal;   // made on first use
    std::unique_ptr<StoreHistory> m_history; // made on first use
    StoreGridRows m_gridRows;
    std::string m_fileName;
    // Recursive: a transaction holds it across the operations it groups.
    std::recursive_mutex m_sessionMutex;
    bool m_groupOpen = false;  // BeginGroup's transaction, as far as the engine has not ended it
    bool m_commitsWait = true; // a kept file's synchronous=FULL
};

} // namespace kestrel

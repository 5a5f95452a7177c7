#pragma once
#include "store/DatabaseLock.h"
#include "store/Sqlite.h"
#include "text/Error.h"

#include <atomic>
#include <filesystem>
#include <functional>
#include <string>

namespace kestrel {

// A Kestrel database file (a scratch file, or one the user keeps) and one
// connection on it: making, opening, adopting, saving and closing the file, its
// transactions and how its commits reach the disk. The tables are worked on by
// their own classes over Connection(). The file is in the log's mode (WAL), so a
// run may write through a connection of its own (OpenBeside) while this one
// reads and edits: each connection's transactions are its own.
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
    // A second connection on the file that owner has open, with the owner's
    // settings: it neither locks nor deletes the file. Close it before the owner.
    void OpenBeside(const Database& owner);
    // When connected: closes the connection and deletes the file (a kept file
    // stays whole, its log folded into it). Otherwise nothing.
    void Close();
    // Closes the connection (if open) and leaves the file where it is, for a run whose
    // stores are still to be exported; nothing deletes it afterwards.
    void CloseKeepingFile();
    // Closes the connection (if open) and deletes the file, in every case.
    void DeleteDatabase();

    const std::string& FileName() const { return m_fileName; }
    bool Connected() const { return m_connection.IsOpen(); }
    bool KeptFile() const { return m_keptFile; }
    // The connection the table classes work on; valid until the file changes or closes.
    const sqlite::Connection& Connection() const { return m_connection; }

    // Writes kept in one transaction across calls, so that a run commits once
    // per listing page instead of once per store. True when it opened one,
    // false when one was open already.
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

    // Statements of the connection that land together, undone unless Commit()
    // is reached. May nest.
    class Transaction {
    public:
        explicit Transaction(const Database& database);
        explicit Transaction(const sqlite::Connection& connection);
        ~Transaction();
        Transaction(const Transaction&) = delete;
        Transaction& operator=(const Transaction&) = delete;
        void Commit();

    private:
        const sqlite::Connection& m_connection;
        bool m_open = true;
    };

    // While it lives, a statement of the session gives up (the engine's
    // "interrupted") as soon as stop is set.
    sqlite::WorkBound StopWhen(const std::atomic_bool& stop) const;

    static std::filesystem::path ExecutableFolder();

private:
    friend struct DatabaseTestAccess; // the tests' way to inspect or break the file

    bool groupOpen();
    void runScriptFile(const std::string& fileName);
    void buildSchema();
    void applyScratchSettings();
    void closeConnection();
    void deleteFile();
    // Runs open; whatever fails closes the connection first, and a failure of the
    // engine is told as the file's, with the detail given.
    void openOrClose(const std::filesystem::path& file, ErrorDetail engineFailure, const std::function<void()>& open);
    // The session holds the file, under its lock, from now on.
    void holdFile(const std::filesystem::path& file, DatabaseLock lock, bool keptFile);

    std::filesystem::path m_scriptFolder;
    // Declared before the connection, so it is released only after the connection has closed.
    DatabaseLock m_lock;
    bool m_keptFile = false;
    bool m_beside = false; // a second connection on another session's file
    sqlite::Connection m_connection;
    std::string m_fileName;
    bool m_groupOpen = false;  // BeginGroup's transaction, as far as the engine has not ended it
    bool m_commitsWait = true; // a kept file's synchronous=FULL
};

} // namespace kestrel

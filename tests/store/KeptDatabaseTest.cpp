#include "store/KeptDatabase.h"
#include "store/Database.h"
#include "store/RunJournal.h"
#include "support/ChildProcess.h"
#include "support/ErrorKind.h"
#include "support/SessionAccess.h"
#include "support/TempDir.h"

#include "TestPaths.h"

#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <functional>

using namespace kestrel;
using kestrel::test::ChildProcess;
using kestrel::test::readAll;
using kestrel::test::TempDir;

namespace {

std::string text(const sqlite::Connection &db, const std::string &sql)
{
    sqlite::Statement statement(db, sql);
    return statement.Step() ? statement.ColumnText(0) : std::string();
}

int number(const sqlite::Connection &db, const std::string &sql)
{
    sqlite::Statement statement(db, sql);
    return statement.Step() ? statement.ColumnInt(0) : -1;
}

void insertStore(const Database &database, const std::string &url)
{
    sqlite::Statement insert(DatabaseTestAccess::Connection(database),
                             "insert into STORES(SUB_CATEGORY_ID, STORE_URL, URL) values(2494, :STORE_URL, '')");
    insert.BindText("STORE_URL", url);
    insert.Step();
}

std::vector<std::string> filesIn(const std::filesystem::path &folder)
{
    std::vector<std::string> names;
    for (const auto &entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Runs a statement on a file by a plain connection of the test's own.
void onFile(const std::filesystem::path &file, const std::function<void(sqlite::Connection &)> &work)
{
    sqlite::Connection db;
    db.Open(file.string());
    work(db);
}

} // namespace

TEST(KeptDatabase, MissingFileIsBuiltStampedAndKeptAcrossSessions)
{
    TempDir dir;
    const auto file = dir / "run.db";
    {
        Database database(KESTREL_SCRIPT_DIR);
        database.ConnectFile(file);
        EXPECT_TRUE(database.KeptFile());
        EXPECT_EQ(database.FileName(), file.string());
        EXPECT_GT(number(DatabaseTestAccess::Connection(database), "select count(*) from CATEGORIES"), 0);
        EXPECT_EQ(text(DatabaseTestAccess::Connection(database), "pragma journal_mode"), "wal");
        EXPECT_EQ(number(DatabaseTestAccess::Connection(database), "pragma synchronous"), 2); // FULL
        EXPECT_EQ(number(DatabaseTestAccess::Connection(database), "pragma application_id"), KestrelApplicationId);
        insertStore(database, "https://store.example/a/");
        RunJournal(database.Connection()).FinishSubCategory(2494);
        database.Close();
    }
    // Kept, and nothing beside it once closed.
    EXPECT_EQ(filesIn(dir.path()), std::vector<std::string>{"run.db"});

    Database again(KESTREL_SCRIPT_DIR);
    again.ConnectFile(file);
    EXPECT_EQ(text(DatabaseTestAccess::Connection(again), "select STORE_URL from STORES"), "https://store.example/a/");
    EXPECT_EQ(RunJournal(again.Connection()).FinishedSubCategories(), std::vector<std::int32_t>{2494});
    // Opening an existing file does not run the scripts again.
    EXPECT_EQ(
        number(DatabaseTestAccess::Connection(again), "select count(*) from CATEGORIES where SUB_CATEGORY_ID=2494"), 1);
}

TEST(KeptDatabase, AnEmptyFileIsBuiltInPlace)
{
    TempDir dir;
    const auto file = dir.write("given.db", "");
    Database database(KESTREL_SCRIPT_DIR);
    database.ConnectFile(file);
    EXPECT_GT(number(DatabaseTestAccess::Connection(database), "select count(*) from CATEGORIES"), 0);
    EXPECT_EQ(number(DatabaseTestAccess::Connection(database), "pragma application_id"), KestrelApplicationId);
    database.Close();
    EXPECT_EQ(filesIn(dir.path()), std::vector<std::string>{"given.db"});
}

TEST(KeptDatabase, TemporaryDatabaseKeepsItsFastSettings)
{
    Database database(KESTREL_SCRIPT_DIR);
    database.Connect();
    EXPECT_FALSE(database.KeptFile());
    // The log lets the run's connection write beside the window's; no commit waits for the disk.
    EXPECT_EQ(text(DatabaseTestAccess::Connection(database), "pragma journal_mode"), "wal");
    EXPECT_EQ(number(DatabaseTestAccess::Connection(database), "pragma synchronous"), 0);
    EXPECT_EQ(text(DatabaseTestAccess::Connection(database), "pragma locking_mode"), "normal");
    EXPECT_EQ(number(DatabaseTestAccess::Connection(database), "pragma temp_store"), 2);
    const std::string path = database.FileName();
    database.Close();
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(KeptDatabase, FileOfTheTemporarySessionWithoutTheStampIsOpened)
{
    // A database built the way temporary sessions built them before the header stamp.
    TempDir dir;
    const auto file = dir / "old.db";
    {
        Database database(KESTREL_SCRIPT_DIR);
        database.Connect();
        insertStore(database, "https://store.example/old/");
        test::ExecuteSql(database, "pragma wal_checkpoint(TRUNCATE)");
        std::filesystem::copy_file(database.FileName(), file);
    }
    onFile(file, [](sqlite::Connection &db) {
        db.Execute("pragma journal_mode=DELETE"); // no log then
        db.Execute("pragma application_id=0");
        db.Execute("pragma user_version=0");
    });

    Database database(KESTREL_SCRIPT_DIR);
    database.ConnectFile(file);
    EXPECT_EQ(text(DatabaseTestAccess::Connection(database), "select STORE_URL from STORES"),
              "https://store.example/old/");
    EXPECT_TRUE(RunJournal(database.Connection()).FinishedSubCategories().empty());
    database.Close();
    EXPECT_TRUE(std::filesystem::exists(file));
}

TEST(KeptDatabase, FilesThatAreNotKestrelsAreRefusedAndLeftAsTheyWere)
{
    struct Case {
        const char *name;
        std::function<void(const std::filesystem::path &)> make;
        ErrorDetail detail;
    };
    const auto withDatabase = [](std::function<void(sqlite::Connection &)> work) {
        return [work](const std::filesystem::path &file) { onFile(file, work); };
    };
    const auto kestrelFile = [](const std::filesystem::path &file) {
        Database database(KESTREL_SCRIPT_DIR);
        database.ConnectFile(file);
        for (int i = 0; i < 200; ++i)
            insertStore(database, "https://store.example/" + std::to_string(i) + "/" + std::string(500, 'y'));
        database.Close();
    };
    const std::vector<Case> cases = {
        {"a text file", [](const std::filesystem::path &file) { std::ofstream(file) << "store list\n"; },
         ErrorDetail::NotADatabase},
        {"an SQLite header over garbage",
         [](const std::filesystem::path &file) {
             std::ofstream(file, std::ios::binary) << std::string("SQLite format 3\0", 16) << std::string(4080, '\x7f');
         },
         ErrorDetail::OtherProgramsDatabase},
        {"another program's tables",
         withDatabase([](sqlite::Connection &db) { db.Execute("create table NOTES(X text)"); }),
         ErrorDetail::OtherProgramsTables},
        {"another program's stamp", withDatabase([](sqlite::Connection &db) { db.Execute("pragma application_id=7"); }),
         ErrorDetail::OtherProgramsDatabase},
        {"tables named alike with other columns", withDatabase([](sqlite::Connection &db) {
             db.Execute("create table CATEGORIES(CATEGORY_ID, CATEGORY_NAME, SUB_CATEGORY_ID, "
                        "SUB_CATEGORY_NAME)");
             db.Execute("create table STORES(STORE_ID, NAME)");
             db.Execute("create table CHECKLISTS(URL)");
         }),
         ErrorDetail::OtherProgramsTables},
        {"a newer schema",
         [&](const std::filesystem::path &file) {
             kestrelFile(file);
             onFile(file, [](sqlite::Connection &db) { db.Execute("pragma user_version=99"); });
         },
         ErrorDetail::NewerSchema},
        {"a damaged Kestrel database",
         [&](const std::filesystem::path &file) {
             kestrelFile(file);
             // Scribble over a page in the middle of the stores.
             std::fstream out(file, std::ios::in | std::ios::out | std::ios::binary);
             out.seekp(static_cast<std::streamoff>(std::filesystem::file_size(file) / 2));
             out << std::string(3000, '\x55');
         },
         ErrorDetail::Damaged},
        {"a Kestrel database cut short",
         [&](const std::filesystem::path &file) {
             kestrelFile(file);
             std::filesystem::resize_file(file, std::filesystem::file_size(file) / 2);
         },
         ErrorDetail::ShorterThanHeader},
        // Kestrel's tables as a view that never ends, or with a trigger: the
        // file would run another's statements under every read.
        {"a view in place of a table",
         [&](const std::filesystem::path &file) {
             kestrelFile(file);
             onFile(file, [](sqlite::Connection &db) {
                 // The view has every column the table had, so only its kind tells them apart.
                 std::string columns;
                 { // finished before the table can be dropped
                     sqlite::Statement names(
                         db, "select group_concat('x as ' || name, ', ') from pragma_table_info('STORES')");
                     names.Step();
                     columns = names.ColumnText(0);
                 }
                 db.Execute("drop table STORES");
                 db.Execute("create view STORES as with recursive r(x) as (select 1 union all select x + 1 from r) "
                            "select " +
                            columns + " from r");
             });
         },
         ErrorDetail::OtherProgramsTables},
        {"a trigger",
         [&](const std::filesystem::path &file) {
             kestrelFile(file);
             onFile(file, [](sqlite::Connection &db) {
                 db.Execute("create trigger T after insert on CHECKLISTS begin delete from STORES; end");
             });
         },
         ErrorDetail::OtherProgramsTables},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const auto file = dir / "given.db";
        c.make(file);
        const std::string before = readAll(file);
        const auto namesBefore = filesIn(dir.path());

        Database database(KESTREL_SCRIPT_DIR);
        try {
            database.ConnectFile(file);
            ADD_FAILURE() << "opened";
        } catch (const Error &e) {
            EXPECT_EQ(e.Kind(), ErrorKind::KeptDatabase);
            EXPECT_EQ(e.Data().Path, file.string()) << e.what();
            EXPECT_EQ(e.Data().Detail, c.detail) << e.what();
            if (c.detail == ErrorDetail::NewerSchema) {
                EXPECT_EQ(e.Data().Version, 99);
            }
        }
        EXPECT_FALSE(database.Connected());
        EXPECT_EQ(readAll(file), before);
        EXPECT_EQ(filesIn(dir.path()), namesBefore);
    }
}

TEST(KeptDatabase, PathsThatCannotBeUsedAreClearErrors)
{
    TempDir dir;
    std::filesystem::create_directory(dir / "folder");
    const auto real = dir / "real.db";
    {
        Database database(KESTREL_SCRIPT_DIR);
        database.ConnectFile(real);
    }
    std::filesystem::create_symlink(real, dir / "link.db");
    for (const auto &path : {dir / "folder", dir / "link.db", dir / "missing" / "run.db"}) {
        SCOPED_TRACE(path.string());
        Database database(KESTREL_SCRIPT_DIR);
        try {
            database.ConnectFile(path);
            ADD_FAILURE() << "opened";
        } catch (const Error &e) {
            EXPECT_EQ(e.Kind(), ErrorKind::KeptDatabase);
            EXPECT_EQ(e.Data().Path, path.string()) << e.what();
            EXPECT_NE(e.Data().Detail, ErrorDetail::None) << e.what();
        }
    }
    EXPECT_FALSE(std::filesystem::exists(dir / "missing"));
}

// A folder whose file cannot be written: by its mode, or (for root, whom modes do not
// stop) on a file system mounted read-only for the test.
class ReadOnlyPlace {
public:
    ReadOnlyPlace()
    {
        if (::geteuid() == 0) {
            if (::mount("tmpfs", m_dir.path().c_str(), "tmpfs", 0, "size=8m") != 0) {
                m_skip = std::string("no file system can be mounted here: ") + std::strerror(errno);
                return;
            }
            m_mounted = true;
        }
    }
    ~ReadOnlyPlace()
    {
        if (m_mounted)
            ::umount2(m_dir.path().c_str(), MNT_DETACH);
    }
    const std::string &skipReason() const { return m_skip; }
    std::filesystem::path file() const { return m_dir / "run.db"; }
    std::filesystem::path folder() const { return m_dir.path(); }
    void makeReadOnly()
    {
        if (m_mounted) {
            ASSERT_EQ(::mount(nullptr, m_dir.path().c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0)
                << std::strerror(errno);
        } else {
            std::filesystem::permissions(file(), std::filesystem::perms::owner_read);
        }
    }

private:
    TempDir m_dir;
    bool m_mounted = false;
    std::string m_skip;
};

TEST(KeptDatabase, ReadOnlyFileIsRefusedUnchanged)
{
    ReadOnlyPlace place;
    if (!place.skipReason().empty())
        GTEST_SKIP() << place.skipReason();
    const auto file = place.file();
    {
        Database database(KESTREL_SCRIPT_DIR);
        database.ConnectFile(file);
        insertStore(database, "https://store.example/a/");
    }
    place.makeReadOnly();
    const std::string before = readAll(file);
    Database database(KESTREL_SCRIPT_DIR);
    try {
        database.ConnectFile(file);
        ADD_FAILURE() << "opened";
    } catch (const Error &e) {
        EXPECT_EQ(e.Kind(), ErrorKind::KeptDatabase);
        EXPECT_EQ(e.Data().Detail, ErrorDetail::NotWritable) << e.what();
        EXPECT_EQ(e.Data().Path, file.string());
    }
    EXPECT_EQ(readAll(file), before);
    EXPECT_EQ(filesIn(place.folder()), std::vector<std::string>{"run.db"});
}

TEST(KeptDatabase, ScriptsThatFailLeaveNoHalfBuiltFile)
{
    TempDir scripts, dir;
    scripts.write("table.sql", "create table CATEGORIES(X);\r\nthis is no statement;\r\n");
    Database database(scripts.path());
    EXPECT_THROW_KIND(database.ConnectFile(dir / "run.db"), ErrorKind::KeptDatabase);
    EXPECT_TRUE(filesIn(dir.path()).empty());
}

TEST(KeptDatabase, ASecondUserOfTheFileFailsAtOnceAndTheFirstGoesOn)
{
    TempDir dir;
    const auto file = dir / "run.db";
    Database first(KESTREL_SCRIPT_DIR);
    first.ConnectFile(file);
    insertStore(first, "https://store.example/1/");

    // In this process...
    Database second(KESTREL_SCRIPT_DIR);
    try {
        second.ConnectFile(file);
        ADD_FAILURE() << "opened twice";
    } catch (const Error &e) {
        EXPECT_EQ(e.Kind(), ErrorKind::KeptDatabase);
        EXPECT_EQ(e.Data().Detail, ErrorDetail::DatabaseInUse) << e.what();
        EXPECT_EQ(e.Data().Path, file.string());
    }
    // ...and in another one, also after the refusal above.
    ChildProcess other({KESTREL_DB_CHILD, "write", KESTREL_SCRIPT_DIR, file.string()});
    EXPECT_EQ(other.ReadLine(), "");
    EXPECT_EQ(other.Wait(), 1);

    insertStore(first, "https://store.example/2/");
    EXPECT_EQ(number(DatabaseTestAccess::Connection(first), "select count(*) from STORES"), 2);
    first.Close();

    // Free again once the first has closed it.
    ChildProcess later({KESTREL_DB_CHILD, "write", KESTREL_SCRIPT_DIR, file.string()});
    EXPECT_EQ(later.ReadLine(), "3");
}

TEST(KeptDatabase, KilledWriterLeavesAWholeFileWithEveryCommittedStore)
{
    TempDir dir;
    const auto file = dir / "run.db";
    int reported = 0; // the last store a writer said was committed
    // 0: killed while the file is being made; then at several points of a run, one writer after
    // another.
    for (const int stores : {0, 1, 40, 400, 3}) {
        SCOPED_TRACE(stores);
        ChildProcess writer({KESTREL_DB_CHILD, "write", KESTREL_SCRIPT_DIR, file.string()});
        for (int i = 0; i < stores; ++i)
            reported = std::stoi(writer.ReadLine());
        writer.Kill();

        Database database(KESTREL_SCRIPT_DIR);
        ASSERT_NO_THROW(database.ConnectFile(file));
        EXPECT_EQ(text(DatabaseTestAccess::Connection(database), "pragma integrity_check"), "ok");
        EXPECT_GT(number(DatabaseTestAccess::Connection(database), "select count(*) from CATEGORIES"), 0);
        // Stores 1..n in order, each whole, with n at least the last one reported.
        sqlite::Statement rows(DatabaseTestAccess::Connection(database),
                               "select STORE_URL, COMPANY_NAME from STORES order by STORE_ID");
        int n = 0;
        while (rows.Step()) {
            ++n;
            ASSERT_EQ(rows.ColumnText(0), "https://store.example/s" + std::to_string(n) + "/");
            ASSERT_EQ(rows.ColumnText(1), "Company " + std::to_string(n) + std::string(3000, 'x'));
        }
        EXPECT_GE(n, reported);
        database.Close();
    }
}

TEST(KeptDatabase, ABadlyDamagedFileIsNamedWithItsFirstFindingsAndACount)
{
    TempDir dir;
    const auto file = dir / "given.db";
    {
        Database database(KESTREL_SCRIPT_DIR);
        database.ConnectFile(file);
        for (int i = 0; i < 2000; ++i)
            insertStore(database, "https://store.example/" + std::to_string(i) + "/" + std::string(300, 'y'));
        database.Close();
    }
    // Every other page of the stores scribbled over.
    {
        std::fstream out(file, std::ios::in | std::ios::out | std::ios::binary);
        const auto size = static_cast<std::streamoff>(std::filesystem::file_size(file));
        for (std::streamoff at = size / 4; at + 100 < size; at += 8192) {
            out.seekp(at);
            out << std::string(100, '\x55');
        }
    }
    Database database(KESTREL_SCRIPT_DIR);
    try {
        database.ConnectFile(file);
        FAIL() << "opened";
    } catch (const Error &e) {
        EXPECT_EQ(e.Kind(), ErrorKind::KeptDatabase);
        EXPECT_EQ(e.Data().Detail, ErrorDetail::Damaged);
        const std::string message = e.Data().EngineMessage;
        EXPECT_EQ(message.find('\n'), std::string::npos) << message;
        EXPECT_NE(message.find("; and "), std::string::npos) << message;
        EXPECT_EQ(message.substr(message.size() - 5), " more") << message;
        EXPECT_LT(message.size(), 1000u) << message;
    }
}

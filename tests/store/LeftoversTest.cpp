#include "store/Leftovers.h"
#include "store/Database.h"
#include "store/Sqlite.h"
#include "support/ChildProcess.h"
#include "support/ErrorKind.h"
#include "support/SessionAccess.h"
#include "support/TempDir.h"

#include "TestPaths.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <set>

using namespace kestrel;
using kestrel::test::ChildProcess;
using kestrel::test::readAll;
using kestrel::test::TempDir;

namespace {

// A Kestrel with a temporary database of `stores` stores in the folder, running until killed.
std::unique_ptr<ChildProcess> startKestrel(const TempDir &folder, int stores, std::string &databasePath)
{
    auto child = std::make_unique<ChildProcess>(
        std::vector<std::string>{KESTREL_DB_CHILD, "hold", KESTREL_SCRIPT_DIR, std::to_string(stores)},
        std::vector<std::string>{"TMPDIR=" + folder.path().string()});
    databasePath = child->ReadLine();
    return child;
}

void setAge(const std::filesystem::path &file, std::time_t secondsAgo)
{
    const timespec times[2] = {{std::time(nullptr) - secondsAgo, 0}, {std::time(nullptr) - secondsAgo, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
}

int storeCount(const Database &database)
{
    sqlite::Statement count(DatabaseTestAccess::Connection(database), "select count(*) from STORES");
    count.Step();
    return count.ColumnInt(0);
}

} // namespace

TEST(Leftovers, OnlyFilesOfDeadKestrelsAreListedNewestFirst)
{
    TempDir folder;
    std::string olderPath, newerPath, runningPath;
    auto older = startKestrel(folder, 3, olderPath);
    auto newer = startKestrel(folder, 5, newerPath);
    auto running = startKestrel(folder, 1, runningPath);
    ASSERT_EQ(std::filesystem::path(olderPath).parent_path(), folder.path());
    // Files that merely look alike.
    folder.write("kestrel-AbC123.sqlite", "not a database");
    folder.write("kestrel-test.sqlite", "");
    std::filesystem::copy_file(KESTREL_SCRIPT_DIR "/table.sql", folder / "kestrel-xyz789.db");

    EXPECT_TRUE(FindLeftovers(folder.path()).empty()); // all three are running

    older->Kill();
    newer->Kill();
    setAge(olderPath, 7200);
    setAge(newerPath, 90);
    const std::string runningBefore = readAll(runningPath);

    const auto leftovers = FindLeftovers(folder.path());
    ASSERT_EQ(leftovers.size(), 2u);
    EXPECT_EQ(leftovers[0].Path, newerPath);
    EXPECT_EQ(leftovers[0].StoreCount, 5);
    EXPECT_GE(leftovers[0].Age.count(), 90);
    EXPECT_LT(leftovers[0].Age.count(), 7200);
    EXPECT_EQ(leftovers[1].Path, olderPath);
    EXPECT_EQ(leftovers[1].StoreCount, 3);
    EXPECT_GE(leftovers[1].Age.count(), 7200);

    // The running one is never touched: not deleted, not changed, still its own.
    EXPECT_FALSE(DeleteLeftover(runningPath));
    EXPECT_EQ(readAll(runningPath), runningBefore);
    EXPECT_EQ(readAll(folder / "kestrel-AbC123.sqlite"), "not a database");

    EXPECT_TRUE(DeleteLeftover(olderPath));
    EXPECT_FALSE(std::filesystem::exists(olderPath));
    ASSERT_EQ(FindLeftovers(folder.path()).size(), 1u);
}

TEST(Leftovers, ALeftoverIsAdoptedAndThenDeletedAtCloseAsUsual)
{
    TempDir folder;
    std::string path;
    startKestrel(folder, 4, path)->Kill();

    Database database(KESTREL_SCRIPT_DIR);
    database.AdoptFile(path);
    EXPECT_EQ(database.FileName(), path);
    EXPECT_FALSE(database.KeptFile());
    EXPECT_EQ(storeCount(database), 4);
    // Taken up: no longer a leftover, not deletable by another.
    EXPECT_TRUE(FindLeftovers(folder.path()).empty());
    EXPECT_FALSE(DeleteLeftover(path));
    EXPECT_EQ(storeCount(database), 4); // the look above did not disturb the session
    sqlite::Statement(DatabaseTestAccess::Connection(database),
                      "insert into STORES(SUB_CATEGORY_ID, STORE_URL) values(1, 'u')")
        .Step();
    database.Close();
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(Leftovers, AFileThisProcessUsesIsNeitherListedNorDisturbed)
{
    TempDir folder;
    const char *previous = std::getenv("TMPDIR");
    const std::string saved = previous ? previous : "";
    ::setenv("TMPDIR", folder.path().c_str(), 1);
    Database database(KESTREL_SCRIPT_DIR);
    database.Connect();
    previous ? ::setenv("TMPDIR", saved.c_str(), 1) : ::unsetenv("TMPDIR");
    ASSERT_EQ(std::filesystem::path(database.FileName()).parent_path(), folder.path());

    EXPECT_TRUE(FindLeftovers(folder.path()).empty());
    EXPECT_FALSE(DeleteLeftover(database.FileName()));
    Database other(KESTREL_SCRIPT_DIR);
    EXPECT_THROW_KIND(other.AdoptFile(database.FileName()), ErrorKind::KeptDatabase);

    // Still held against other processes.
    ChildProcess probe({KESTREL_DB_CHILD, "write", KESTREL_SCRIPT_DIR, database.FileName()});
    EXPECT_EQ(probe.ReadLine(), "");
    EXPECT_EQ(probe.Wait(), 1);
    EXPECT_EQ(storeCount(database), 0);
}

TEST(Leftovers, NamesAndAges)
{
    for (const char *name : {"kestrel-AbC123.sqlite", "kestrel-000000.sqlite"})
        EXPECT_TRUE(IsTemporaryDatabaseName(name)) << name;
    for (const char *name : {"kestrel-AbC12.sqlite", "kestrel-AbC1234.sqlite", "kestrel-AbC12-.sqlite",
                             "kestrel-AbC123.sqlite-wal", "Kestrel-AbC123.sqlite", "kestrel-test-AbC123"})
        EXPECT_FALSE(IsTemporaryDatabaseName(name)) << name;
    EXPECT_EQ(DescribeAge(std::chrono::seconds(59)), "59 s");
    EXPECT_EQ(DescribeAge(std::chrono::seconds(60 * 59)), "59 min");
    EXPECT_EQ(DescribeAge(std::chrono::seconds(3600 * 5 + 1)), "5 h");
    EXPECT_EQ(DescribeAge(std::chrono::seconds(86400 * 3)), "3 d");
}

TEST(Leftovers, AHostileFileNamedLikeALeftoverIsPassedOverQuicklyAndUntouched)
{
    TempDir folder;
    std::string deadPath;
    startKestrel(folder, 2, deadPath)->Kill();
    // Kestrel's stamp, and its tables, but STORES a view that never ends; and one
    // with a trigger. Both in WAL mode, whose readers would make files beside them.
    const std::string columns =
        "x as STORE_ID, 1 as SUB_CATEGORY_ID, '' as STORE_URL, '' as COMPANY_NAME, '' as STORE_NAME, "
        "'' as STORE_NAME_KANA, '' as STORE_INTRODUCTION, '' as ZIP_CODE, '' as ADDRESS, '' as PHONE_NUMBER, "
        "'' as FAX_NUMBER, '' as SALE_PERSON, '' as INQUIRY_WINDOW, '' as INQUIRY_ZIP_CODE, '' as INQUIRY_ADDRESS, "
        "'' as INQUIRY_PHONE_NUMBER, '' as INQUIRY_FAX_NUMBER, '' as INQUIRY_EMAIL_ADDRESS, '' as BUSINESS_DAY, "
        "'' as URL";
    const std::vector<std::pair<std::string, std::string>> hostile = {
        {"kestrel-view00.sqlite", "create view STORES as with recursive r(x) as (select 1 union all select x + 1 "
                                  "from r) select " +
                                      columns + " from r"},
        {"kestrel-trig00.sqlite", "create table STORES as select " + columns +
                                      " from (select 1 as x); "
                                      "create trigger T after insert on CHECKLISTS begin delete from STORES; end"},
    };
    for (const auto &[name, sql] : hostile) {
        sqlite::Connection db;
        db.Open((folder / name).string());
        db.Execute("pragma journal_mode=WAL");
        db.Execute("pragma application_id=" + std::to_string(0x4B455354));
        db.Execute("create table CATEGORIES(CATEGORY_ID, CATEGORY_NAME, SUB_CATEGORY_ID, SUB_CATEGORY_NAME)");
        db.Execute("create table CHECKLISTS(URL)");
        db.Execute(sql);
    }
    const auto before = std::set<std::filesystem::path>(std::filesystem::directory_iterator(folder.path()), {});

    const auto leftovers = FindLeftovers(folder.path());
    ASSERT_EQ(leftovers.size(), 1u);
    EXPECT_EQ(leftovers[0].Path, deadPath);
    EXPECT_EQ(leftovers[0].SubCategoryIds, (std::vector<std::int32_t>{2494}));
    EXPECT_EQ(std::set<std::filesystem::path>(std::filesystem::directory_iterator(folder.path()), {}), before);

    // A stop ends the scan before it looks into anything.
    const std::atomic_bool stop{true};
    EXPECT_TRUE(FindLeftovers(folder.path(), &stop).empty());
}

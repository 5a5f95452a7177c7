// The run store's groups on a kept file, seen from a second connection as a
// process started after a kill would see the file: only what was committed.
#include "store/RunStore.h"
#include "http/Hosts.h"
#include "store/Database.h"
#include "store/RunJournal.h"
#include "store/Sqlite.h"
#include "support/SessionAccess.h"
#include "support/TempDir.h"

#include "TestPaths.h"

#include <gtest/gtest.h>

#include <thread>

using namespace kestrel;
using kestrel::test::TempDir;

namespace {

constexpr std::int32_t Ladies = 2494;

// Gives each test a database on a file of its own. The tests write through a DatabaseRunStore and
// use the helpers to compare what the run sees with what has reached the file; the difference
// between the two is the group still open.
class RunStoreGroups : public ::testing::Test {
protected:
    void SetUp() override { database.ConnectFile(file); }

    // The id becomes the only path segment, so calling page("a") again gives the same StoreUrl,
    // which is how the tests name a store they inserted or recorded as failed.
    static StoreRecord page(const std::string& id)
    {
        StoreRecord p;
        p.StoreUrl = "http://" + StoreHost() + "/" + id + "/";
        p.CompanyName = "株式会社" + id;
        return p;
    }

    // What another connection finds in the file now.
    int committedStores()
    {
        // Opened for this one look and closed on return, so no read transaction stays behind to
        // show an old state of the file at the next look.
        sqlite::Connection other;
        other.Open(file.string());
        sqlite::Statement count(other, "select count(*) from STORES");
        // The result needs no check: a count(*) without grouping gives exactly one row, even for
        // an empty table.
        count.Step();
        return count.ColumnInt(0);
    }
    std::vector<std::int32_t> committedFinished()
    {
        sqlite::Connection other;
        other.Open(file.string());
        return RunJournal(other).FinishedSubCategories();
    }

    // A connection's synchronous setting: 2 when a commit waits for the disk, 1 when not.
    static int synchronous(const sqlite::Connection& connection)
    {
        sqlite::Statement query(connection, "pragma synchronous");
        query.Step();
        return query.ColumnInt(0);
    }

    // The order of these three matters: file is built from dir, so dir comes first, and
    // destruction runs backwards, so the database is gone before the directory is.
    TempDir dir;
    std::filesystem::path file = dir.path() / "kept.sqlite";
    Database database{KESTREL_SCRIPT_DIR};
};

TEST_F(RunStoreGroups, StoresAreKeptWhenTheirGroupIsCommittedAndNotBefore)
{
    DatabaseRunStore store(database);
    store.RestartSubCategory(Ladies);
    store.InsertStore(page("a"), Ladies);
    store.InsertStore(page("b"), Ladies);
    // The run's own connection sees them at once (the grid, the skip of a store met again).
    EXPECT_TRUE(store.StoreExists(Ladies, page("b").StoreUrl));
    EXPECT_EQ(committedStores(), 0);
    store.CommitGroup();
    EXPECT_EQ(committedStores(), 2);
    store.CommitGroup(); // nothing open: nothing to do
    EXPECT_EQ(committedStores(), 2);
}

TEST_F(RunStoreGroups, AFinishedMarkNeverReachesTheFileBeforeTheStoresItCovers)
{
    DatabaseRunStore store(database);
    store.RestartSubCategory(Ladies);
    store.InsertStore(page("a"), Ladies);
    // CommitGroup is not called here. The finish has to bring both the store and the mark to the
    // file, or a process killed afterwards could leave a sub-category marked as finished with
    // stores missing.
    store.FinishSubCategory(Ladies);
    EXPECT_EQ(committedStores(), 1);
    EXPECT_EQ(committedFinished(), std::vector<std::int32_t>{Ladies});
}

TEST_F(RunStoreGroups, AStoreDestroyedWithAGroupOpenCommitsIt)
{
    {
        DatabaseRunStore store(database);
        store.InsertStore(page("a"), Ladies);
    }
    EXPECT_EQ(committedStores(), 1);
}

TEST_F(RunStoreGroups, AGroupOpenForASecondIsCommittedAtTheNextStore)
{
    DatabaseRunStore store(database);
    store.InsertStore(page("a"), Ladies);
    // Waits 50 ms beyond the limit, so the group opened by store a is overdue when store b
    // arrives.
    std::this_thread::sleep_for(DatabaseRunStore::MaxGroupAge + std::chrono::milliseconds(50));
    store.InsertStore(page("b"), Ladies);
    // The count is 1 and not 2: the overdue group is committed with a alone, and b belongs to the
    // next group, which stays open until CommitGroup.
    EXPECT_EQ(committedStores(), 1);
    store.CommitGroup();
    EXPECT_EQ(committedStores(), 2);
}

TEST_F(RunStoreGroups, ARetriedStoreAndTheClearOfItsFailureLandTogether)
{
    DatabaseRunStore store(database);
    store.RestartSubCategory(Ladies);
    // The message stands before the URL in this struct, while RunJournal::RecordFailure takes the
    // URL before the message. Both are strings, so a swap would compile.
    RunFailure failure{FailureLevel::Store, "HTTP/1.1 503", page("a").StoreUrl};
    store.RecordFailure(Ladies, failure);
    store.CommitGroup();
    store.InsertRetriedStore(page("a"), Ladies);
    // The run's own connection already finds the failure gone, while the file still lists it and
    // has no store. A kill at this point would therefore leave the store marked as failed and not
    // lose it from both places.
    EXPECT_EQ(store.FailedStoreUrls(Ladies), std::vector<std::string>{});
    {
        sqlite::Connection other;
        other.Open(file.string());
        EXPECT_EQ(RunJournal(other).FailedStoreUrls(Ladies), std::vector<std::string>{page("a").StoreUrl});
    }
    EXPECT_EQ(committedStores(), 0);
    store.CommitGroup();
    EXPECT_EQ(committedStores(), 1);
    sqlite::Connection other;
    other.Open(file.string());
    EXPECT_EQ(RunJournal(other).FailedStoreUrls(Ladies), std::vector<std::string>{});
}

} // namespace

TEST_F(RunStoreGroups, OneGroupASecondWaitsForTheDiskAndTheLastOneAlways)
{
    {
        DatabaseRunStore store(database);
        // This is the connection the run writes on, not the database's own, which is looked at
        // after the block.
        const sqlite::Connection& run = DatabaseTestAccess::Connection(store);
        store.InsertStore(page("a"), Ladies);
        EXPECT_EQ(synchronous(run), 1);
        store.FinishSubCategory(Ladies);
        EXPECT_EQ(synchronous(run), 1);
        std::this_thread::sleep_for(DatabaseRunStore::MaxGroupAge + std::chrono::milliseconds(50));
        store.InsertStore(page("b"), Ladies);
        // More than MaxGroupAge has passed since the run began, so the group that b opens is one
        // that waits for the disk: 2 while it is open and 1 again after its commit. SQLite does
        // not allow this setting to change inside a transaction, so it has to be in place before
        // the group begins.
        EXPECT_EQ(synchronous(run), 2);
        store.CommitGroup();
        EXPECT_EQ(synchronous(run), 1);
        EXPECT_EQ(committedStores(), 2);
    }
    // What the window or an export writes after the run waits.
    EXPECT_EQ(synchronous(DatabaseTestAccess::Connection(database)), 2);
    EXPECT_EQ(committedStores(), 2);
}

TEST(RunStoreScratch, TheTemporaryDatabaseKeepsItsSettingsThroughARun)
{
    Database database{KESTREL_SCRIPT_DIR};
    database.Connect();
    const auto synchronous = [](const sqlite::Connection& connection) {
        sqlite::Statement query(connection, "pragma synchronous");
        query.Step();
        return query.ColumnInt(0);
    };
    {
        DatabaseRunStore store(database);
        StoreRecord p;
        p.StoreUrl = "http://" + StoreHost() + "/a/";
        store.InsertStore(p, Ladies);
        store.CommitGroup();
        // 0 means that SQLite never waits for the disk. The switching between 1 and 2 seen on a
        // kept file must not touch a scratch database, neither on the run's connection nor, after
        // the run, on the database's own.
        EXPECT_EQ(synchronous(DatabaseTestAccess::Connection(store)), 0);
    }
    EXPECT_EQ(synchronous(DatabaseTestAccess::Connection(database)), 0);
}

TEST(RunStoreFiles, AfterARunAndCloseAScratchFileIsGoneWholeAndAKeptOneStandsAlone)
{
    for (const bool kept : {false, true}) {
        SCOPED_TRACE(kept ? "kept file" : "scratch file");
        TempDir dir;
        Database database{KESTREL_SCRIPT_DIR};
        if (kept)
            database.ConnectFile(dir / "kept.sqlite");
        else
            database.Connect();
        // Asked for while the database is open, since the scratch file is expected to be gone
        // after Close and the checks below still need its name.
        const std::filesystem::path file = database.FileName();
        {
            // The store has to end before Close: its end is what commits b.
            DatabaseRunStore store(database);
            StoreRecord p;
            p.StoreUrl = "http://" + StoreHost() + "/a/";
            store.InsertStore(p, Ladies);
            store.CommitGroup();
            p.StoreUrl = "http://" + StoreHost() + "/b/";
            store.InsertStore(p, Ladies); // committed when the store ends
        }
        database.Close();
        // These are the files SQLite keeps beside a database: the write-ahead log, its shared
        // index and the rollback journal. The last connection to close folds the log into the main
        // file and removes it, so one left here would hint at a connection still open.
        for (const char* companion : {"-wal", "-shm", "-journal"})
            EXPECT_FALSE(std::filesystem::exists(file.string() + companion)) << companion;
        // The flag is also the expected answer: a kept file remains after Close, a scratch file
        // does not.
        EXPECT_EQ(std::filesystem::exists(file), kept);
        if (!kept)
            continue;
        // Read as it lies, without any log: every store is in the file itself.
        sqlite::Connection alone;
        alone.OpenImmutable(file.string());
        sqlite::Statement count(alone, "select count(*) from STORES");
        ASSERT_TRUE(count.Step());
        EXPECT_EQ(count.ColumnInt(0), 2);
    }
}

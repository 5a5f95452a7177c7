/*
 * Exercises the journal that records, for each sub-category, whether a run has begun or finished
 * it, which failures it met and where its search stood. Each test opens its own database, a
 * scratch one or a file in a temporary directory, drives the journal over its connection and reads
 * the state back through the journal's queries. Beginning a sub-category takes away its finished
 * mark and its failures but leaves its search cursor; finishing it takes the cursor away. The
 * order of the calls is therefore what most of the expectations rest on.
 */
#include "store/RunJournal.h"
#include "store/Database.h"
#include "store/RunStore.h"
#include "support/SessionAccess.h"
#include "support/TempDir.h"

#include "TestPaths.h"

#include <gtest/gtest.h>

using namespace kestrel;
using kestrel::test::TempDir;

namespace {

using Ids = std::vector<std::int32_t>;
using Urls = std::vector<std::string>;

} // namespace

TEST(RunJournal, RunsOfSubCategoriesAreStartedFinishedAndInterrupted)
{
    Database database(KESTREL_SCRIPT_DIR);
    database.Connect();
    RunJournal journal(database.Connection());
    EXPECT_TRUE(journal.FinishedSubCategories().empty());
    EXPECT_TRUE(journal.InterruptedSubCategories().empty());

    journal.BeginSubCategory(2495);
    journal.FinishSubCategory(2495);
    journal.BeginSubCategory(2494);
    journal.FinishSubCategory(2494);
    journal.BeginSubCategory(2496); // the run was killed here
    // 2495 was finished before 2494, yet 2494 comes first: the ids are given in ascending order,
    // not in the order of the runs.
    EXPECT_EQ(journal.FinishedSubCategories(), (Ids{2494, 2495}));
    EXPECT_EQ(journal.InterruptedSubCategories(), (Ids{2496}));

    // A later run starts a finished one again: it is no longer finished until it ends.
    journal.BeginSubCategory(2494);
    EXPECT_EQ(journal.FinishedSubCategories(), (Ids{2495}));
    EXPECT_EQ(journal.InterruptedSubCategories(), (Ids{2494, 2496}));
    journal.FinishSubCategory(2494);
    // 2496 is finished on the strength of its begin further up; it need not be begun a second time
    // to leave the interrupted ones.
    journal.FinishSubCategory(2496);
    EXPECT_EQ(journal.FinishedSubCategories(), (Ids{2494, 2495, 2496}));
    EXPECT_TRUE(journal.InterruptedSubCategories().empty());
}

TEST(RunJournal, FailuresAreThoseOfTheLastRunOfEachSubCategory)
{
    Database database(KESTREL_SCRIPT_DIR);
    database.Connect();
    RunJournal journal(database.Connection());
    journal.BeginSubCategory(2494);
    journal.RecordFailure(2494, FailureLevel::Store, "https://store.example/b/", "HTTP/1.1 503 Service Unavailable");
    journal.RecordFailure(2494, FailureLevel::ListingPage, "https://mall.example/category/1/2494/stores/?page=3",
                          "Read timed out.");
    journal.RecordFailure(2494, FailureLevel::Store, "https://store.example/a/", "Socket Error # 10054");
    journal.RecordFailure(2494, FailureLevel::Store, "https://store.example/b/", "HTTP/1.1 503 again");
    journal.BeginSubCategory(2495);
    journal.RecordFailure(2495, FailureLevel::SubCategory, "", "database is locked");

    // Store b failed first and fourth, but its URL comes once, at the place of its first failure
    // and so ahead of a. The listing page's URL is left out, as only failures of level Store count
    // here. Failures() below still holds all four records, in the order they were recorded.
    EXPECT_EQ(journal.FailedStoreUrls(2494), (Urls{"https://store.example/b/", "https://store.example/a/"}));
    const auto failures = journal.Failures(2494);
    ASSERT_EQ(failures.size(), 4u);
    EXPECT_EQ(failures[1].Level, FailureLevel::ListingPage);
    EXPECT_EQ(failures[1].Url, "https://mall.example/category/1/2494/stores/?page=3");
    EXPECT_EQ(failures[1].Message, "Read timed out.");
    EXPECT_EQ(failures[1].Time.size(), 19u) << failures[1].Time; // "YYYY-MM-DD HH:MM:SS"
    EXPECT_EQ(journal.Failures(2495).at(0).Level, FailureLevel::SubCategory);
    // 2495 has one failure, but it concerns the whole sub-category and has an empty URL, so there
    // is no store to try again.
    EXPECT_TRUE(journal.FailedStoreUrls(2495).empty());

    // A store that succeeds on a later try is no longer a failure (every record of it goes).
    journal.ClearFailure(2494, "https://store.example/b/");
    EXPECT_EQ(journal.FailedStoreUrls(2494), (Urls{"https://store.example/a/"}));

    // A new run of 2494 starts with no failures; 2495's stay.
    journal.BeginSubCategory(2494);
    EXPECT_TRUE(journal.Failures(2494).empty());
    EXPECT_EQ(journal.Failures(2495).size(), 1u);
}

TEST(RunJournal, TextsFromPagesAreStoredAsDataNotStatements)
{
    Database database(KESTREL_SCRIPT_DIR);
    database.Connect();
    RunJournal journal(database.Connection());
    // Pasted into the text of an insert, the quote and the bracket would end the value list and
    // the rest would drop STORES. Bound as a value, it has to come back letter for letter.
    const std::string hostile = "https://store.example/x'); drop table STORES; --/";
    journal.BeginSubCategory(1);
    journal.RecordFailure(1, FailureLevel::Store, hostile, "it's \"quoted\"\nand two lines");
    EXPECT_EQ(journal.FailedStoreUrls(1), (Urls{hostile}));
    EXPECT_EQ(journal.Failures(1).at(0).Message, "it's \"quoted\"\nand two lines");
    // SQLite refuses a query on a table that is gone, so it is enough that this one runs; the
    // count itself does not matter.
    sqlite::Statement stores(DatabaseTestAccess::Connection(database), "select count(*) from STORES");
    EXPECT_TRUE(stores.Step());
}

TEST(RunJournal, KeptFileRemembersTheJournalAcrossSessions)
{
    // Declared ahead of both databases, so it is destroyed after them and the directory outlives
    // every connection to the file in it.
    TempDir dir;
    {
        Database database(KESTREL_SCRIPT_DIR);
        database.ConnectFile(dir / "run.db");
        RunJournal journal(database.Connection());
        journal.BeginSubCategory(2494);
        journal.FinishSubCategory(2494);
        journal.BeginSubCategory(2495);
        journal.RecordFailure(2495, FailureLevel::Store, "https://store.example/c/", "Read timed out.");
    }
    Database database(KESTREL_SCRIPT_DIR);
    database.ConnectFile(dir / "run.db");
    RunJournal journal(database.Connection());
    EXPECT_EQ(journal.FinishedSubCategories(), (Ids{2494}));
    EXPECT_EQ(journal.InterruptedSubCategories(), (Ids{2495}));
    EXPECT_EQ(journal.FailedStoreUrls(2495), (Urls{"https://store.example/c/"}));
}

TEST(RunJournal, TheSearchCursorLastsUntilTheSubCategoryFinishesOrStartsAfresh)
{
    Database database(KESTREL_SCRIPT_DIR);
    database.Connect();
    // Each call goes through a new RunJournal, so a cursor that is found again can only have come
    // from the database and not from a member of the object that saved it.
    EXPECT_FALSE(RunJournal(database.Connection()).SavedSearchCursor(2499).has_value());
    RunJournal(database.Connection()).BeginSubCategory(2499);
    const SearchCursor cursor{1980, {"item-a", "item b", "item-c"}};
    RunJournal(database.Connection()).SaveSearchCursor(2499, cursor);
    // A cursor of 0 with no items still counts as saved, as the check of 2494 further down shows.
    // It belongs to another sub-category, so finishing 2499 must leave it alone.
    RunJournal(database.Connection()).SaveSearchCursor(2494, SearchCursor{0, {}});
    EXPECT_EQ(RunJournal(database.Connection()).SavedSearchCursor(2499), cursor);
    // A resumed run begins the sub-category again: the cursor stays for it.
    RunJournal(database.Connection()).BeginSubCategory(2499);
    EXPECT_EQ(RunJournal(database.Connection()).SavedSearchCursor(2499), cursor);
    RunJournal(database.Connection()).FinishSubCategory(2499);
    EXPECT_FALSE(RunJournal(database.Connection()).SavedSearchCursor(2499).has_value());
    // A collection afresh forgets where an earlier walk stood.
    EXPECT_TRUE(RunJournal(database.Connection()).SavedSearchCursor(2494).has_value());
    // The temporary store ends with this statement, and its end commits a group left open, so the
    // journal on the database's own connection sees the restart on the next line.
    DatabaseRunStore(database).RestartSubCategory(2494);
    EXPECT_FALSE(RunJournal(database.Connection()).SavedSearchCursor(2494).has_value());
}

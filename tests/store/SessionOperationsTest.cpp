// The tables: their column lists follow the field table, their statements are
// prepared once, and the run's connection and the window's keep their
// transactions apart.
#include "http/Hosts.h"
#include "pages/CompiledRules.h"
#include "pages/ReadingRules.h"
#include "pages/StorePage.h"
#include "store/CategoryTable.h"
#include "store/CheckListTable.h"
#include "store/Database.h"
#include "store/RunJournal.h"
#include "store/RunStore.h"
#include "store/StoreStatements.h"
#include "store/StoreTable.h"
#include "support/SessionAccess.h"

#include "TestPaths.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <thread>

using namespace kestrel;

namespace {

// The path segment is also the store's id under the built-in rules: page("plain") is the store
// that the check list entry "plain" marks.
StoreRecord page(const std::string& id)
{
    StoreRecord p;
    p.StoreUrl = "http://" + StoreHost() + "/" + id + "/";
    p.CompanyName = "株式会社" + id;
    return p;
}

// Despite its name, the URL column holds the store's id and not its address, so page("outer") is
// read back as "outer". The rows come in the order of STORE_ID, and they are read on the
// database's own connection, so a run's group has to be committed before its stores show up here.
std::vector<std::string> storedIds(Database& database)
{
    sqlite::Statement rows(DatabaseTestAccess::Connection(database), "select URL from STORES order by STORE_ID");
    std::vector<std::string> ids;
    while (rows.Step())
        ids.push_back(rows.ColumnText(0));
    return ids;
}

class SessionOperations : public ::testing::Test {
protected:
    void SetUp() override { database.Connect(); }
    Database database{KESTREL_SCRIPT_DIR};
};

} // namespace

TEST_F(SessionOperations, TheShippedTableScriptAndTheStatementsNameTheFieldTablesColumnsInOrder)
{
    std::vector<std::string> table;
    sqlite::Statement columns(DatabaseTestAccess::Connection(database), "select name from pragma_table_info('STORES')");
    while (columns.Step())
        table.push_back(columns.ColumnText(0));
    EXPECT_EQ(table, StoresTableColumns());

    // The expected list is built by hand: the two key columns first, then the field table's
    // columns in its own order, and URL at the end.
    std::vector<std::string> fields{"STORE_ID", "SUB_CATEGORY_ID"};
    for (const StoreField& field : StoreFields)
        fields.emplace_back(field.Column);
    fields.emplace_back("URL");
    EXPECT_EQ(StoresTableColumns(), fields);

    // The grid's columns are the field table's, then the mark; the export's keyed rows have the key first.
    const StoreGridRows grid = test::GridRows(database, 1);
    for (std::size_t i = 0; i < StoreFields.size(); ++i)
        EXPECT_EQ(grid.FieldNames[i], StoreFields[i].Column);
    EXPECT_EQ(grid.FieldNames.back(), "CHECKLIST");

    // A page's sixteen fields are the table's, StoreUrl left out.
    ASSERT_EQ(StorePageFields.size(), StoreFields.size() - 1);
    EXPECT_STREQ(StorePageFields.front().Name, "CompanyName");
    EXPECT_STREQ(StorePageFields.back().Name, "BusinessDay");
}

TEST_F(SessionOperations, ExportRowsCarryEveryFieldTheMarkTheKeyAndTheSubCategorysName)
{
    // The same list is added twice and the id from the second call is used. Whatever that call
    // gives back, the export has to find the name "list.txt" under it.
    CategoryTable(database.Connection()).AddStoreList("list.txt");
    const std::int32_t id = CategoryTable(database.Connection()).AddStoreList("list.txt");
    StoreRecord full = page("full");
    // Every field but StoreUrl gets a text made from its own name, so two columns read in the
    // wrong order cannot pass as equal. StoreUrl stays as it is because the key is taken from it.
    for (const StoreField& field : StoreFields)
        if (field.Member != &StoreRecord::StoreUrl)
            full.*field.Member = std::string(field.Name) + " value";
    test::InsertStore(database, full, id);
    test::InsertStore(database, page("plain"), id);
    CheckListTable(database.Connection()).Replace({"plain"});

    for (const bool keyed : {false, true}) {
        std::vector<std::string> seen;
        // 999 has no stores and must add no rows. The callback flattens each row into fields, mark
        // and key, so the one comparison below covers the order of the stores as well as the order
        // of the fields.
        StoreTable(database.Connection()).ForEachExportRow({id, 999}, keyed, [&](const ExportRow& row) {
            EXPECT_EQ(row.SubCategoryName, "list.txt");
            for (const StoreField& field : StoreFields)
                seen.push_back(row.Page.*field.Member);
            seen.push_back(row.Page.CheckList ? "○" : "");
            seen.push_back(row.Key);
        });
        std::vector<std::string> expected;
        const std::pair<StoreRecord, const char*> stores[] = {{full, ""}, {page("plain"), "○"}};
        for (const auto& [stored, mark] : stores) {
            for (const StoreField& field : StoreFields)
                expected.push_back(stored.*field.Member);
            expected.push_back(mark);
            // Without keys the row still carries the member, but empty; with keys it is the id
            // taken from the URL, "full" or "plain".
            expected.push_back(keyed ? StoreIdFromUrl(stored) : "");
        }
        EXPECT_EQ(seen, expected) << "keyed " << keyed;
    }
}

TEST_F(SessionOperations, EachStatementIsPreparedOnceAndNoneStaysOpen)
{
    // The tables as the run keeps them: each prepares its statements on first use.
    struct Tables {
        // All four tables share one connection, so the count of statements taken from the database
        // covers them together.
        explicit Tables(const sqlite::Connection& db) : Stores(db), Journal(db), Categories(db), CheckList(db) {}
        StoreTable Stores;
        RunJournal Journal;
        CategoryTable Categories;
        CheckListTable CheckList;
    };
    // Held in an optional so that the tables can be ended before Close and built again on the new
    // connection. SQLite does not fully close a connection while prepared statements on it are
    // alive.
    std::optional<Tables> tables(std::in_place, database.Connection());
    // Each i gives a URL not seen before, so Exists says no and the insert runs in every round.
    // The failure is recorded and cleared again, which uses both statements and leaves nothing
    // over for the next round.
    const auto roundOfWork = [&tables](int i) {
        const StoreRecord p = page("s" + std::to_string(i));
        if (!tables->Stores.Exists(5, p.StoreUrl))
            tables->Stores.Insert(p, 5, StoreIdFromUrl(p));
        tables->Journal.BeginSubCategory(5);
        tables->Journal.RecordFailure(5, FailureLevel::Store, p.StoreUrl, "timed out");
        tables->Journal.ClearFailure(5, p.StoreUrl);
        tables->Journal.FinishSubCategory(5);
        tables->Stores.GridRows(5);
        Category category;
        tables->Categories.Find(5, category);
        std::vector<std::string> urls;
        tables->CheckList.Urls(urls);
    };
    roundOfWork(0);
    // Round 0 has used every statement once. The 49 rounds that follow may add none; a higher
    // count would mean that a text changes with its values, or that a statement was still in use
    // when it was asked for again.
    const int prepared = DatabaseTestAccess::Statements(database);
    for (int i = 1; i < 50; ++i)
        roundOfWork(i);
    EXPECT_EQ(DatabaseTestAccess::Statements(database), prepared);
    EXPECT_FALSE(test::StatementOpen(database));
    EXPECT_EQ(storedIds(database).size(), 50u);

    // A reader that stops half-way (its caller threw) leaves nothing open either.
    EXPECT_THROW(
        tables->Stores.ForEachExportRow({5}, false, [](const ExportRow&) { throw std::runtime_error("disk full"); }),
        std::runtime_error);
    EXPECT_FALSE(test::StatementOpen(database));
    EXPECT_EQ(DatabaseTestAccess::Statements(database), prepared); // the export reads with the grid's statement

    // A connection opened anew prepares its statements anew.
    tables.reset();
    database.Close();
    database.Connect();
    tables.emplace(database.Connection());
    roundOfWork(0);
    // One store and not 50: the new connection has a fresh scratch database, and the stores of the
    // earlier rounds went with the old one.
    EXPECT_EQ(storedIds(database).size(), 1u);
}

TEST_F(SessionOperations, ATransactionKeepsItsOperationsOnlyWhenCommittedAndMayNest)
{
    // An inner commit only hands its work to the outer transaction, so {true, false} keeps
    // nothing. An inner one left uncommitted takes back its own store and no more, so {false,
    // true} keeps "outer" alone.
    const struct {
        bool commitInner;
        bool commitOuter;
        std::vector<std::string> stored;
    } cases[] = {
        {true, true, {"outer", "inner"}},
        {false, true, {"outer"}},
        {true, false, {}},
        {false, false, {}},
    };
    for (const auto& c : cases) {
        // Clears what the case before has stored, outside any transaction, so each case starts
        // with no stores.
        StoreTable(database.Connection()).Delete(1);
        {
            // A transaction that ends without Commit is undone by its destructor, so the block has
            // to close before the stores are read.
            Database::Transaction outer(database);
            test::InsertStore(database, page("outer"), 1);
            {
                Database::Transaction inner(database);
                test::InsertStore(database, page("inner"), 1);
                if (c.commitInner)
                    inner.Commit();
            }
            if (c.commitOuter)
                outer.Commit();
        }
        EXPECT_EQ(storedIds(database), c.stored) << c.commitInner << c.commitOuter;
    }
}

TEST_F(SessionOperations, ACheckListEditIsItsOwnTransactionBesideTheRunsGroup)
{
    // The run's group ends committed or undone; the window's edit is kept either way.
    for (const bool runCommits : {true, false}) {
        SCOPED_TRACE(runCommits ? "the run commits" : "the run's group is undone");
        StoreTable(database.Connection()).Delete(1);
        CheckListTable(database.Connection()).Replace({});
        std::atomic_bool editorDone = false;
        std::thread editor;
        {
            DatabaseRunStore run(database);
            run.InsertStore(page("a"), 1); // opens the run's group on the run's connection
            // The window reads what is committed, never the run's open group.
            EXPECT_EQ(test::GridRows(database, 1).RowCount(), 0u);
            // The edit needs a thread of its own because it blocks until the run's group ends, and
            // it is this thread that ends it.
            editor = std::thread([&] {
                CheckListTable(database.Connection()).Replace({"a"});
                editorDone = true;
            });
            // The file has one writer: the edit waits for the group to end.
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            // The pause gives the editor time to reach the lock. Should the thread be slow to
            // start, the flag is still false, so a busy machine cannot make this check fail.
            EXPECT_FALSE(editorDone);
            // In the other case the rollback goes straight to the run's connection, past the
            // store, so the store ends later with its group already undone beneath it.
            if (runCommits)
                run.CommitGroup();
            else
                sqlite::Statement(DatabaseTestAccess::Connection(run), "rollback").Step();
            // Joined while the store is still alive: the end of the group alone has to let the
            // edit through, not the end of the store.
            editor.join();
        }
        EXPECT_TRUE(editorDone);
        std::vector<std::string> urls;
        CheckListTable(database.Connection()).Urls(urls);
        EXPECT_EQ(urls, std::vector<std::string>{"a"});
        const StoreGridRows grid = test::GridRows(database, 1);
        // After the rollback the check list holds "a" although no such store exists. After the
        // commit, the mark in the grid's last column shows that the run's store and the window's
        // edit have met.
        ASSERT_EQ(grid.RowCount(), runCommits ? 1u : 0u);
        if (runCommits) {
            EXPECT_EQ(grid.Cell(0, StoreGridRows::ColumnCount - 1), "○");
        }
    }
}

TEST_F(SessionOperations, ARetriedStoreGetsItsIdFromTheRunsRules)
{
    ReadingRules rules = BuiltInReadingRules();
    // The bracketed part of the pattern is the id, so ".../shop-1/" gives "1". The built-in rules
    // would give "shop-1", which is how the expected ids tell whose rules were used.
    rules.Store.IdPattern = "http://{store_host}/shop-([^/]+)/";
    // Compiled after the pattern is changed, and declared before the store, which is given its
    // address, so it is still there when the store ends.
    const CompiledRules compiled(rules);
    DatabaseRunStore store(database, &compiled);
    store.InsertStore(page("shop-1"), 3);
    store.RecordFailure(3, {FailureLevel::Store, "timed out", page("shop-2").StoreUrl});
    store.InsertRetriedStore(page("shop-2"), 3);
    // storedIds reads on another connection and would find nothing while the group is open.
    store.CommitGroup();
    EXPECT_EQ(storedIds(database), (std::vector<std::string>{"1", "2"}));
    EXPECT_TRUE(store.FailedStoreUrls(3).empty());
}

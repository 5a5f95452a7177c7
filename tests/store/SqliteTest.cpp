/*
 * Exercises the layer over SQLite: binding and reading values, the cache of prepared statements,
 * the sorting of engine failures into error kinds and the limit on a query's work. The cache hands
 * out a statement for the length of one use and resets it when that use ends; a text asked for
 * again during its own use gets a separate statement. The databases live in memory, so each test
 * starts from an empty one. Failures arrive as an Error whose kind tells a full disk from other
 * engine failures.
 */
#include "store/Sqlite.h"
#include "store/StatementCache.h"
#include "support/ErrorKind.h"

#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <functional>

using namespace kestrel;

namespace {

class StatementCacheTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        db.Open(":memory:");
        db.Execute("create table T(ID integer, NAME text)");
    }
    // The cache is built on the connection before SetUp opens it, which works because nothing is
    // prepared until the first Use. This order also ends the cache, and the statements it holds,
    // ahead of the connection.
    sqlite::Connection db;
    StatementCache statements{db};

    // Gives the type and length of the stored value, not the name itself. The type is what tells
    // an empty text, "text:0", from a null, which would read as "null:0" because a null length
    // reads as zero.
    std::string storedName(int id)
    {
        const auto select =
            statements.Use("select NAME, typeof(NAME) as KIND, length(NAME) as LEN from T where ID=:ID");
        select->BindInt("ID", id);
        select->Step();
        return select->ColumnText(select->ColumnIndex("KIND")) + ":" +
               std::to_string(select->ColumnInt(select->ColumnIndex("LEN")));
    }
};

} // namespace

TEST_F(StatementCacheTest, BoundTextLosesTrailingControlsAndBlanksButNeverBecomesNull)
{
    // The second case keeps its two leading blanks and three letters, which makes 5. The third
    // loses two control characters and a blank and keeps only the x. Length counts characters, not
    // bytes, so the three bytes of the last case count as 1.
    const struct {
        std::string bound;
        std::string stored; // typeof:length
    } cases[] = {
        {"abc", "text:3"},
        {"  abc \t\r\n", "text:5"}, // leading blanks stay
        {std::string("x\x01\x1f\x20", 4), "text:1"},
        {"", "text:0"},
        {" \t\n", "text:0"},
        {"\xE3\x80\x80", "text:1"}, // U+3000 is not blank
    };
    int id = 0;
    for (const auto& c : cases) {
        {
            const auto insert = statements.Use("insert into T(ID, NAME) values(:ID, :NAME)");
            insert->BindInt("ID", ++id);
            insert->BindText("NAME", c.bound);
            insert->Step();
        }
        EXPECT_EQ(storedName(id), c.stored) << "bound: " << c.bound;
    }
}

TEST_F(StatementCacheTest, ReadTextLosesTrailingBlanksAndNullReadsAsEmptyOrZero)
{
    db.Execute("insert into T(ID, NAME) values(1, ' a b  ' || char(9) || char(10))");
    // SQLite sorts null below every number, so with the descending order this row comes second,
    // after the one with ID 1.
    db.Execute("insert into T(ID, NAME) values(null, null)");
    const auto select = statements.Use("select ID, NAME from T order by ID desc");
    ASSERT_TRUE(select->Step());
    EXPECT_EQ(select->ColumnText(select->ColumnIndex("name")), " a b"); // columns by name regardless of case
    ASSERT_TRUE(select->Step());
    EXPECT_EQ(select->ColumnInt(select->ColumnIndex("Id")), 0);
    EXPECT_EQ(select->ColumnText(select->ColumnIndex("NAME")), "");
    EXPECT_FALSE(select->Step());
}

TEST_F(StatementCacheTest, UnknownNamesAndBadStatementsThrowWithTheEngineMessage)
{
    {
        const auto select = statements.Use("select ID from T where ID=:ID");
        EXPECT_THROW_KIND(select->BindInt("NOPE", 1), ErrorKind::Database);
        // ID was never bound and is null, and a comparison with null matches no row. The column
        // lookup below therefore has to fail on the name alone, without a current row.
        select->Step();
        EXPECT_THROW_KIND(select->ColumnIndex("NAME"), ErrorKind::Database);
    }
    try {
        statements.Use("select * from MISSING");
        FAIL();
    } catch (const Error& e) {
        EXPECT_EQ(e.Kind(), ErrorKind::Database);
        // The text is the engine's own, with nothing put before or after it.
        EXPECT_STREQ(e.what(), "no such table: MISSING");
    }
    // A failed text is not kept; the next statement runs as ever.
    EXPECT_EQ(statements.Size(), 1u);
    const auto count = statements.Use("select count(*) as CNT from T");
    ASSERT_TRUE(count->Step());
    EXPECT_EQ(count->ColumnInt(0), 0);
}

TEST_F(StatementCacheTest, ATextIsPreparedOnceAndEachUseStartsAfresh)
{
    db.Execute("insert into T(ID, NAME) values(1, 'a'), (2, 'b')");
    const char* const sql = "select NAME from T order by ID";
    sqlite::Statement* first = nullptr;
    {
        const auto select = statements.Use(sql);
        // The address identifies the statement itself, so the checks can tell a statement handed
        // out again from one newly prepared.
        first = &*select;
        ASSERT_TRUE(select->Step()); // left on its first row
        // The same text inside its own use: a statement of its own, from the start.
        const auto inner = statements.Use(std::string(sql));
        EXPECT_NE(&*inner, first);
        ASSERT_TRUE(inner->Step());
        EXPECT_EQ(inner->ColumnText(0), "a");
        ASSERT_TRUE(select->Step());
        EXPECT_EQ(select->ColumnText(0), "b"); // the outer use was not disturbed
    }
    const auto again = statements.Use(std::string(sql)); // equal text, other pointer
    EXPECT_EQ(&*again, first);
    ASSERT_TRUE(again->Step());
    EXPECT_EQ(again->ColumnText(0), "a"); // reset when the last use ended
    // Still one entry: the extra statement made for the inner use has added none.
    EXPECT_EQ(statements.Size(), 1u);
}

// A database that can take no more is a full disk by the engine's result code, by
// statement text and by a prepared statement alike; any other failure is the engine's.
TEST(DatabaseError, AFullDatabaseIsToldApartByItsCode)
{
    sqlite::Connection db;
    db.Open(":memory:");
    db.Execute("create table T(V blob)");
    // The schema takes one page and the table the other, so the database is already at its limit.
    // At SQLite's usual 4096 bytes a page, a blob of 100000 bytes cannot fit.
    db.Execute("pragma max_page_count = 2");
    // Runs the action and gives the kind of its error, checking on the way that it is a database
    // error that carries the engine's message. If nothing is thrown, the test is marked as failed
    // and Internal comes back, a kind none of the callers expects.
    const auto kindOf = [](const std::function<void()>& fail) {
        try {
            fail();
        } catch (const Error& e) {
            EXPECT_TRUE(sqlite::IsDatabaseError(e)) << e.what();
            EXPECT_EQ(e.Data().EngineMessage, e.what());
            return e.Kind();
        }
        ADD_FAILURE() << "no error";
        return ErrorKind::Internal;
    };
    EXPECT_EQ(kindOf([&] { db.Execute("insert into T values(randomblob(100000))"); }), ErrorKind::DiskFull);
    EXPECT_EQ(kindOf([&] {
                  sqlite::Statement insert(db, "insert into T values(randomblob(100000))");
                  // Preparing the insert writes nothing, so the lack of room only shows when the
                  // statement is stepped.
                  insert.Step();
              }),
              ErrorKind::DiskFull);
    EXPECT_EQ(kindOf([&] { db.Execute("insert into MISSING values(1)"); }), ErrorKind::Database);
}

TEST(WorkBound, AQueryWithoutEndGivesUpAtTheBudgetOrAtAStop)
{
    sqlite::Connection db;
    db.Open(":memory:");
    // The recursion has no end condition, so count(*) never gets to give its row; only the bound
    // can end the Step.
    const char* endless = "with recursive r(x) as (select 1 union all select x + 1 from r) select count(*) from r";
    {
        const sqlite::WorkBound bound(db, 1'000'000);
        sqlite::Statement statement(db, endless);
        EXPECT_THROW_KIND(statement.Step(), ErrorKind::Database);
    }
    {
        const std::atomic_bool stop{true};
        // The budget is as large as it can be and the flag is already set, so it has to be the
        // stop that ends this query.
        const sqlite::WorkBound bound(db, LLONG_MAX, &stop);
        sqlite::Statement statement(db, endless);
        EXPECT_THROW_KIND(statement.Step(), ErrorKind::Database);
    }
    // Gone with the bound; a query within the budget is not disturbed.
    {
        const sqlite::WorkBound bound(db, 1'000'000);
        sqlite::Statement statement(
            db, "with recursive r(x) as (select 1 union all select x + 1 from r where x < 100) select count(*) from r");
        ASSERT_TRUE(statement.Step());
        EXPECT_EQ(statement.ColumnInt(0), 100);
    }
    // Counts 300000 rows where the query before counted 100, with no bound in force. A limit left
    // behind by one of the blocks above could cut it short.
    sqlite::Statement statement(
        db, "with recursive r(x) as (select 1 union all select x + 1 from r where x < 300000) select count(*) from r");
    ASSERT_TRUE(statement.Step());
    EXPECT_EQ(statement.ColumnInt(0), 300000);
}

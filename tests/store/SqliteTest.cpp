#include "store/Sqlite.h"
#include "store/Query.h"

#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <functional>

using namespace kestrel;

namespace {

class QueryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        db.Open(":memory:");
        db.Execute("create table T(ID integer, NAME text)");
    }
    sqlite::Database db;
    TQuery query{db};

    std::string storedName(int id)
    {
        query.SetSQL("select NAME, typeof(NAME) as KIND, length(NAME) as LEN from T where ID=:ID");
        query.BindInt("ID", id);
        query.Open();
        std::string result = query.FieldText("KIND") + ":" + std::to_string(query.FieldInt("LEN"));
        query.Close();
        return result;
    }
};

} // namespace

TEST_F(QueryTest, BoundTextLosesTrailingControlsAndBlanksButNeverBecomesNull)
{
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
        query.SetSQL("insert into T(ID, NAME) values(:ID, :NAME)");
        query.BindInt("ID", ++id);
        query.BindText("NAME", c.bound);
        query.ExecSQL();
        EXPECT_EQ(storedName(id), c.stored) << "bound: " << c.bound;
    }
}

TEST_F(QueryTest, ReadTextLosesTrailingBlanksAndNullReadsAsEmptyOrZero)
{
    db.Execute("insert into T(ID, NAME) values(1, ' a b  ' || char(9) || char(10))");
    db.Execute("insert into T(ID, NAME) values(null, null)");
    query.SetSQL("select ID, NAME from T order by ID desc");
    query.Open();
    EXPECT_EQ(query.FieldText("name"), " a b"); // columns by name regardless of case
    query.Next();
    EXPECT_EQ(query.FieldInt("Id"), 0);
    EXPECT_EQ(query.FieldText("NAME"), "");
    query.Next();
    EXPECT_TRUE(query.Eof());
}

TEST_F(QueryTest, UnknownNamesAndBadStatementsThrowWithTheEngineMessage)
{
    query.SetSQL("select ID from T where ID=:ID");
    EXPECT_THROW(query.BindInt("NOPE", 1), sqlite::EDatabaseError);
    query.Open();
    EXPECT_THROW(query.FieldText("NAME"), sqlite::EDatabaseError);
    try {
        query.SetSQL("select * from MISSING");
        FAIL();
    } catch (const sqlite::EDatabaseError& e) {
        EXPECT_STREQ(e.what(), "no such table: MISSING");
    }
    // The next statement clears whatever the failed one left.
    query.SetSQL("select count(*) as CNT from T");
    query.Open();
    EXPECT_EQ(query.FieldInt("CNT"), 0);
}

// A database that can take no more is a full disk by the engine's result code, by
// statement text and by a prepared statement alike; any other failure is the engine's.
TEST(DatabaseError, AFullDatabaseIsToldApartByItsCode)
{
    sqlite::Database db;
    db.Open(":memory:");
    db.Execute("create table T(V blob)");
    db.Execute("pragma max_page_count = 2");
    const auto kindOf = [](const std::function<void()>& fail) {
        try {
            fail();
        } catch (const sqlite::EDatabaseError& e) {
            EXPECT_EQ(e.Data().EngineMessage, e.what());
            return e.Kind();
        }
        ADD_FAILURE() << "no error";
        return TErrorKind::Internal;
    };
    EXPECT_EQ(kindOf([&] { db.Execute("insert into T values(randomblob(100000))"); }), TErrorKind::DiskFull);
    EXPECT_EQ(kindOf([&] {
                  sqlite::Statement insert(db, "insert into T values(randomblob(100000))");
                  insert.Step();
              }),
              TErrorKind::DiskFull);
    EXPECT_EQ(kindOf([&] { db.Execute("insert into MISSING values(1)"); }), TErrorKind::Database);
}

TEST(WorkBound, AQueryWithoutEndGivesUpAtTheBudgetOrAtAStop)
{
    sqlite::Database db;
    db.Open(":memory:");
    const char* endless = "with recursive r(x) as (select 1 union all select x + 1 from r) select count(*) from r";
    {
        const sqlite::WorkBound bound(db, 1'000'000);
        sqlite::Statement statement(db, endless);
        EXPECT_THROW(statement.Step(), sqlite::EDatabaseError);
    }
    {
        const std::atomic_bool stop{true};
        const sqlite::WorkBound bound(db, LLONG_MAX, &stop);
        sqlite::Statement statement(db, endless);
        EXPECT_THROW(statement.Step(), sqlite::EDatabaseError);
    }
    // Gone with the bound; a query within the budget is not disturbed.
    {
        const sqlite::WorkBound bound(db, 1'000'000);
        sqlite::Statement statement(
            db, "with recursive r(x) as (select 1 union all select x + 1 from r where x < 100) select count(*) from r");
        ASSERT_TRUE(statement.Step());
        EXPECT_EQ(statement.ColumnInt(0), 100);
    }
    sqlite::Statement statement(
        db, "with recursive r(x) as (select 1 union all select x + 1 from r where x < 300000) select count(*) from r");
    ASSERT_TRUE(statement.Step());
    EXPECT_EQ(statement.ColumnInt(0), 300000);
}

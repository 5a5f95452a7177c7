#include "store/Sqlite.h"
#include "store/Query.h"

#include <gtest/gtest.h>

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

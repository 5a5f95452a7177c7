/*
 * Drives the store history through successive update runs and checks which stores get fetched,
 * which state each one ends in and what the export later reads back. Helpers build a page, ask for
 * a visit decision or record a fetched page, each through a short-lived history object, so
 * whatever carries over between calls lives in the fixture's database. The first test is one long
 * scenario: its steps build on the rows left by earlier ones and can't be reordered.
 */
#include "store/StoreHistory.h"
#include "http/Hosts.h"
#include "pages/CompiledRules.h"
#include "pages/StorePage.h"
#include "store/Database.h"
#include "store/RunJournal.h"
#include "store/StoreTable.h"

#include "TestPaths.h"

#include <gtest/gtest.h>

using namespace kestrel;

namespace {

// The fixture shares its name with the class under test and hides it inside the tests, hence the
// qualified kestrel::StoreHistory throughout.
class StoreHistory : public ::testing::Test {
protected:
    void SetUp() override { database.Connect(); }

    // Two pages with the same id differ only in the phone, so a reported change can be pinned to
    // that one field.
    static StoreRecord page(const std::string& id, const std::string& phone = "03-0000-0000")
    {
        StoreRecord p;
        p.StoreUrl = "http://" + StoreHost() + "/" + id + "/";
        p.CompanyName = "株式会社" + id;
        p.PhoneNumber = phone;
        return p;
    }

    kestrel::StoreHistory::StoreVisit visit(int subCategoryId, const std::string& id, int days, int run)
    {
        const std::string url = page(id).StoreUrl;
        return kestrel::StoreHistory(database.Connection())
            .Visit(subCategoryId, url, StoreIdFromUrl(page(id)), days, run);
    }

    StoreState record(int subCategoryId, const StoreRecord& p, int run)
    {
        return kestrel::StoreHistory(database.Connection()).Record(p, subCategoryId, run, StoreIdFromUrl(p));
    }

    // The history of each store of a sub-category as the export reads it: state and changed fields.
    std::vector<std::pair<std::string, std::string>> changesOf(int subCategoryId, bool onlyChanges = false)
    {
        // Change is dereferenced unchecked for each row, so the export has to be asked for the
        // history, as the leading true in the options does.
        std::vector<std::pair<std::string, std::string>> rows;
        StoreTable(database.Connection())
            .ForEachExportRow({subCategoryId}, false, {true, onlyChanges}, [&](const ExportRow& row) {
                rows.emplace_back(row.Change->State, row.Change->ChangedFields);
            });
        return rows;
    }

    Database database{KESTREL_SCRIPT_DIR};
};

TEST_F(StoreHistory, WhatAnUpdateDecidesForEachStore)
{
    const int first = kestrel::StoreHistory(database.Connection()).StartRun(false);
    EXPECT_EQ(record(1, page("a"), first), StoreState::New);
    EXPECT_EQ(record(1, page("b"), first), StoreState::New);
    const int second = kestrel::StoreHistory(database.Connection()).StartRun(false);
    // The rest of the scenario tells "seen in this run" from "seen before" by these two numbers,
    // so equal ones end the test here.
    ASSERT_NE(first, second);
    EXPECT_EQ(kestrel::StoreHistory(database.Connection()).StartRun(true), second) << "a resume continues the last run";

    struct Case {
        const char* What;
        const char* Id;
        int Days;
        bool Fetch;
        StoreState State;
    };
    const Case cases[] = {
        {"not in the file: fetched", "new", 30, true, StoreState::Unchanged},
        {"fetched today, within the days: kept", "a", 30, false, StoreState::Unchanged},
        {"0 days: every store is fetched again", "b", 0, true, StoreState::Unchanged},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        const auto got = visit(1, c.Id, c.Days, second);
        EXPECT_EQ(got.Fetch, c.Fetch);
        // The state is compared only when the store is kept; for the two fetched cases the value
        // in the table is a filler.
        if (!got.Fetch) {
            EXPECT_EQ(got.State, c.State);
        }
    }
    // Decided once per run: a second listing of "a" has nothing more to tell.
    EXPECT_TRUE(visit(1, "a", 30, second).SeenThisRun);

    // "b" fetched again with another phone: changed, its row updated in place.
    EXPECT_EQ(record(1, page("b", "03-1111-1111"), second), StoreState::Changed);
    // Under another sub-category the store this run fetched is not fetched again.
    const auto elsewhere = visit(2, "b", 0, second);
    // 0 days would force a fetch, but "b" was already recorded in this run under sub-category 1.
    // The state is still New, because sub-category 2 has no earlier record of it.
    EXPECT_FALSE(elsewhere.Fetch);
    EXPECT_EQ(elsewhere.State, StoreState::New);

    // A store that failed is never taken for an unlisted one.
    EXPECT_EQ(record(1, page("c"), first), StoreState::New);
    // Both are recorded under the first run, so to the second run they look like stores it hasn't
    // met.
    EXPECT_EQ(record(1, page("d"), first), StoreState::New);
    RunJournal(database.Connection()).RecordFailure(1, FailureLevel::Store, page("d").StoreUrl, "HTTP/1.1 500");
    // Only "c" counts: "a" and "b" were met in the second run, and the failure recorded for "d"
    // exempts it.
    EXPECT_EQ(kestrel::StoreHistory(database.Connection()).MarkUnlisted(1, second), 1);
    EXPECT_EQ(kestrel::StoreHistory(database.Connection()).MarkUnlisted(1, second), 0) << "marked once";
    EXPECT_TRUE(kestrel::StoreHistory(database.Connection()).MarkGone(1, page("a").StoreUrl, second));
    EXPECT_FALSE(kestrel::StoreHistory(database.Connection()).MarkGone(1, page("unknown").StoreUrl, second));

    using Row = std::pair<std::string, std::string>;
    // One row each for a, b, c and d. "d" keeps the "new" of its first record, and the id "new"
    // has no row because it was visited but never recorded.
    EXPECT_EQ(changesOf(1),
              (std::vector<Row>{{"gone", ""}, {"changed", "PhoneNumber"}, {"delisted", ""}, {"new", ""}}));
    // None of the four is "unchanged", so the filter drops nothing.
    EXPECT_EQ(changesOf(1, true).size(), 4u);

    // A collection afresh forgets the history with the stores.
    StoreTable(database.Connection()).Delete(1);
    // "a" was fetched moments ago and 30 days would normally keep it; it is fetched because the
    // delete took its history too.
    EXPECT_TRUE(visit(1, "a", 30, kestrel::StoreHistory(database.Connection()).StartRun(false)).Fetch);
}

TEST_F(StoreHistory, AnUnchangedFetchLeavesTheRecordAndTrailingBlanksAreNoChange)
{
    const int first = kestrel::StoreHistory(database.Connection()).StartRun(false);
    record(1, page("a"), first);
    const int second = kestrel::StoreHistory(database.Connection()).StartRun(false);
    StoreRecord same = page("a");
    // The stored name has no trailing blanks, so the comparison must ignore the two spaces and the
    // line feed or this would come out as Changed.
    same.CompanyName += "  \n";
    EXPECT_EQ(record(1, same, second), StoreState::Unchanged);
    EXPECT_EQ(changesOf(1), (std::vector<std::pair<std::string, std::string>>{{"unchanged", ""}}));
}

} // namespace

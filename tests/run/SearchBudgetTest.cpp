// The day's budget of requests to the item search service: counted per id in a
// ledger that never holds the id, renewed at Japan's midnight.
#include "run/SearchBudget.h"

#include "support/ErrorKind.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

using namespace kestrel;
using namespace std::chrono;

namespace {

system_clock::time_point utc(int year, unsigned month, unsigned day, int hour, int minute = 0)
{
    // The parameter named year hides the chrono type of the same name, so the type has to be
    // written with its full qualification here.
    return sys_days{std::chrono::year{year} / month / day} + hours(hour) + minutes(minute);
}

std::string contents(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

} // namespace

TEST(SearchBudget, TheDayIsJapansCalendarDay)
{
    // Japan is nine hours ahead of UTC, so 14:59 UTC is still 23:59 of the same day and 15:00 UTC
    // is midnight of the next. The last two cases carry that step over a year's end and onto a
    // leap day.
    const struct {
        system_clock::time_point when;
        const char* day;
    } cases[] = {
        {utc(2026, 12, 18, 14, 59), "2026-12-18"},
        {utc(2026, 12, 18, 15, 0), "2026-12-19"},
        {utc(2026, 12, 31, 15, 0), "2027-01-01"},
        {utc(2028, 2, 28, 16, 0), "2028-02-29"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SearchBudget::JapanDay(c.when), c.day);
}

TEST(SearchBudget, RunsOfOneDaySpendFromOneBudgetPerIdAndTheLedgerNeverHoldsTheId)
{
    const test::TempDir dir;
    const auto ledger = dir.path() / "search-requests.json";
    system_clock::time_point now = utc(2026, 12, 18, 3);
    // Holds now by reference, so assigning now further down moves the time for each budget built
    // with this clock.
    const auto clock = [&now] { return now; };
    {
        // The block ends this object before the next ones are made, so the 3 requests that again
        // reports can only have come from the ledger file.
        SearchBudget budget(5, "SECRET-ID-1", ledger, clock);
        for (int i = 0; i < 3; ++i)
            budget.Spend();
        EXPECT_EQ(budget.Left(), 2);
    }
    SearchBudget again(5, "SECRET-ID-1", ledger, clock);
    SearchBudget other(5, "OTHER-ID", ledger, clock);
    EXPECT_EQ(again.UsedToday(), 3);
    EXPECT_EQ(other.UsedToday(), 0);
    again.Spend();
    again.Spend();
    try {
        again.Spend();
        ADD_FAILURE() << "a sixth request";
    } catch (const Error& e) {
        EXPECT_EQ(e.Kind(), ErrorKind::SearchBudgetSpent);
        // The run's message says the budget and when it renews (see FailureMessageTest).
        EXPECT_EQ(e.Data().Limit, 5);
        EXPECT_EQ(e.Data().RenewsAt, "2026-12-19 00:00 JST");
    }
    // Only the two requests this object made count: neither the 3 found in the ledger nor the
    // refused sixth.
    EXPECT_EQ(again.SpentByThisRun(), 2);
    other.Spend();
    const std::string written = contents(ledger);
    EXPECT_EQ(written.find("SECRET"), std::string::npos) << written;
    EXPECT_EQ(written.find("OTHER"), std::string::npos) << written;

    // Japan's next day begins at 15:00 UTC: a new budget.
    now = utc(2026, 12, 18, 15, 1);
    // The same object notices the new day by itself; it doesn't have to be built again.
    EXPECT_EQ(again.Left(), 5);
    again.Spend();
    EXPECT_EQ(SearchBudget(5, "SECRET-ID-1", ledger, clock).UsedToday(), 1);
}

TEST(SearchBudget, ALedgerThatIsNotOursCountsAsNothingSpentAndIsReplaced)
{
    const test::TempDir dir;
    const auto ledger = dir.path() / "search-requests.json";
    for (const char* garbage : {"", "not json", "[1,2]", R"({"x":{"day":5}})"}) {
        // The unnamed stream closes at the end of this statement, so the text is in the file
        // before the budget reads it.
        std::ofstream(ledger, std::ios::binary) << garbage;
        SearchBudget budget(2, "id", ledger);
        EXPECT_EQ(budget.UsedToday(), 0) << garbage;
        budget.Spend();
        EXPECT_EQ(SearchBudget(2, "id", ledger).UsedToday(), 1) << garbage;
    }
    // No ledger at all: counted for the object's life.
    SearchBudget alone(1, "id", {});
    alone.Spend();
    EXPECT_THROW_KIND(alone.Spend(), ErrorKind::SearchBudgetSpent);
}

// The one tally of a run's events: the window's end line counts every warning,
// the command line's account only the changed pages, and each its own end states.
#include "collect/RunTally.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace kestrel;

namespace {

// A failure of a GET of the client's kind, or of another kind (Other).
RunFailure failure(std::string message, HttpFailureKind kind = HttpFailureKind::Other, int status = 0)
{
    // A kind different from Other makes a Network failure, so failure("first",
    // HttpFailureKind::Status, 503) is a Network failure with status 503, and failure("x") an
    // Internal one with status 0.
    RunFailure f;
    f.Message = std::move(message);
    f.Kind = kind == HttpFailureKind::Other ? ErrorKind::Internal : ErrorKind::Network;
    f.HttpKind = kind;
    f.HttpStatus = status;
    return f;
}

RunWarning warning(RunWarning::Kind reason)
{
    RunWarning w;
    w.Reason = reason;
    return w;
}

// A new RunTally for each call keeps the counts of one event list out of the next.
RunSummary tallied(const std::vector<RunEvent>& events)
{
    RunTally tally;
    for (const RunEvent& event : events)
        tally.OnEvent(event);
    return tally.Summary();
}

} // namespace

TEST(RunTally, CountsEachEventForBothFrontEnds)
{
    const RunSummary s = tallied({
        RunStarted{2},
        PageFetched{"l", true},
        PageFetched{"a", false},
        StoreStored{"a"},
        StoreSkipped{"b"},
        RetryScheduled{},
        failure("first", HttpFailureKind::Status, 503),
        failure("second", HttpFailureKind::Status, 503),
        failure("third", HttpFailureKind::TimeOut),
        warning(RunWarning::Kind::PagesChanged),
        warning(RunWarning::Kind::StoreGone),
        warning(RunWarning::Kind::PaceChanged),
        StoreStates{StoreState::Changed, 3, ""},
        StoreStates{StoreState::Changed, 1, "c"},
        SubCategoryFinished{1},
        SubCategorySkipped{2, "two"},
        SearchRequestsCounted{7, 93, 100},
        RunFinished{true},
    });
    EXPECT_EQ(s.Stored, 1);
    EXPECT_EQ(s.Skipped, 1);
    EXPECT_EQ(s.ListingPages, 1);
    EXPECT_EQ(s.StorePages, 1);
    // The two PageFetched events differ in their flag and land in one count each; this is the sum
    // of both.
    EXPECT_EQ(s.PagesFetched(), 2);
    EXPECT_EQ(s.Retries, 1);
    EXPECT_EQ(s.Failures, 3);
    // The first message stays: "second" and "third" raise the number of failures to 3 but do not
    // replace it.
    EXPECT_EQ(s.FirstFailure, "first");
    EXPECT_EQ(s.FailuresByKind.at(FailureGroup::HttpStatus), 2);
    EXPECT_EQ(s.FailuresByKind.at(FailureGroup::TimeOut), 1);
    EXPECT_EQ(s.FailuresByStatus.at(503), 2);
    // The time-out carries status 0, which must not get an entry of its own beside 503.
    EXPECT_EQ(s.FailuresByStatus.size(), 1u);
    EXPECT_EQ(s.Warnings, 3);             // the window's end line: every warning
    EXPECT_EQ(s.PagesChangedWarnings, 1); // the account's "Warnings:"
    // The StoreGone warning counts twice, here and among the three warnings above.
    EXPECT_EQ(s.Gone, 1);
    // The numbers inside the events are added, 3 + 1, rather than the two events counted.
    EXPECT_EQ(s.States.at(StoreState::Changed), 4);
    EXPECT_EQ(s.SubCategoriesFinished, 1);
    EXPECT_EQ(s.SubCategoriesSkipped, 1);
    // Asserted, since the next line reads through Search and must not do so when it is empty.
    ASSERT_TRUE(s.Search);
    EXPECT_EQ(s.Search->BudgetLeft, 93);
    EXPECT_TRUE(s.Stopped);
}

TEST(RunTally, TellsARunThatFailedAsAWhole)
{
    // In these cases both verdicts need a failure, no stored store and a run that was not stopped.
    // A finished sub-category clears only failedAsAWhole; a store found gone or kept from before
    // clears only everyStoreFailed.
    const struct {
        const char* name;
        std::vector<RunEvent> events;
        bool failedAsAWhole;
        bool everyStoreFailed;
    } cases[] = {
        {"only failures", {failure("x"), RunFinished{false}}, true, true},
        {"only failures, then a stop", {failure("x"), RunFinished{true}}, false, false},
        {"a store stored", {StoreStored{"a"}, failure("x"), RunFinished{false}}, false, false},
        {"a sub-category finished, no store", {failure("x"), SubCategoryFinished{1}, RunFinished{false}}, false, true},
        {"a store found gone", {warning(RunWarning::Kind::StoreGone), failure("x"), RunFinished{false}}, true, false},
        {"a store kept from before", {StoreSkipped{"a"}, failure("x"), RunFinished{false}}, true, false},
        {"nothing at all", {RunFinished{false}}, false, false},
    };
    for (const auto& c : cases) {
        const RunSummary s = tallied(c.events);
        EXPECT_EQ(s.FailedAsAWhole(), c.failedAsAWhole) << c.name;
        EXPECT_EQ(s.EveryStoreFailed(), c.everyStoreFailed) << c.name;
    }
}

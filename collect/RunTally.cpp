/*
 * Folds a run's events into one summary as they arrive. A failure is also sorted into a group by
 * FailureGroupOf, so the total, the groups and the HTTP statuses all grow from the same event.
 * Time is kept apart from the events: ElapsedSeconds stays 0 until StopClock is called.
 */
#include "collect/RunTally.h"

namespace kestrel {

FailureGroup FailureGroupOf(const RunFailure& failure)
{
    if (failure.Kind == ErrorKind::Decoding)
        return FailureGroup::Decoding;
    if (failure.Kind != ErrorKind::Network)
        return FailureGroup::Other;
    // HttpKind is looked at only for a network failure; a kind without a group of its own leaves
    // the switch and ends in Other.
    switch (failure.HttpKind) {
    case HttpFailureKind::Status:
        return FailureGroup::HttpStatus;
    case HttpFailureKind::TimeOut:
        return FailureGroup::TimeOut;
    case HttpFailureKind::Connection:
    case HttpFailureKind::Tls:
        return FailureGroup::Connection;
    case HttpFailureKind::Size:
        return FailureGroup::Size;
    case HttpFailureKind::Redirect:
    case HttpFailureKind::Other:
        break;
    }
    return FailureGroup::Other;
}

void RunTally::OnEvent(const RunEvent& event)
{
    RunSummary& s = m_summary;
    // Counters add up over the run, while the search counts and the stop flag are replaced, so the
    // last such event wins.
    std::visit(RunEventHandlers{
                   [&s](const SubCategoryFinished&) { ++s.SubCategoriesFinished; },
                   [&s](const SubCategorySkipped&) { ++s.SubCategoriesSkipped; },
                   [&s](const SearchRequestsCounted& counted) { s.Search = counted; },
                   [&s](const StoreStored&) { ++s.Stored; },
                   [&s](const StoreSkipped&) { ++s.Skipped; },
                   [&s](const PageFetched& page) { ++(page.Listing ? s.ListingPages : s.StorePages); },
                   [&s](const RetryScheduled&) { ++s.Retries; },
                   [&s](const RunWarning& warning) {
                       // The two kinds below are counted again on their own: they are parts of
                       // Warnings, not additions to it.
                       ++s.Warnings;
                       if (warning.Reason == RunWarning::Kind::StoreGone)
                           ++s.Gone;
                       else if (warning.Reason == RunWarning::Kind::PagesChanged)
                           ++s.PagesChangedWarnings;
                   },
                   [&s](const RunFailure& failure) {
                       // The test sees the count before it grows, so only the first failure leaves
                       // its message.
                       if (s.Failures++ == 0)
                           s.FirstFailure = failure.Message;
                       const FailureGroup group = FailureGroupOf(failure);
                       ++s.FailuresByKind[group];
                       // A 404 adds one to Failures, to the HttpStatus group and to
                       // FailuresByStatus[404]; a time-out leaves the status map alone.
                       if (group == FailureGroup::HttpStatus)
                           ++s.FailuresByStatus[failure.HttpStatus];
                   },
                   [&s](const RunFinished& finished) { s.Stopped = finished.Stopped; },
                   [&s](const StoreStates& states) { s.States[states.State] += states.Count; },
                   // The tally counts what was done, not where the run was.
                   [](const RunStarted&) {},
                   [](const SubCategoryStarted&) {},
                   [](const ListingStarted&) {},
                   [](const ListingPageRead&) {},
               },
               event);
}

void RunTally::StopClock()
{
    // Measured from the tally's making and overwritten on each call, so calling it again gives the
    // longer time, not a sum.
    m_summary.ElapsedSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - m_start).count();
}

} // namespace kestrel

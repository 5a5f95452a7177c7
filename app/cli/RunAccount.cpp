/*
 * Gives the closing account of a run, as text for a person and as JSON for a program, from the
 * same RunSummary. Two tables hold the names of failure groups and store states and fix the order
 * in which both forms list them. The text leaves out parts that have nothing to tell, while the
 * JSON writes zeros so that its keys stay steady. Some sections depend on what the run counted and
 * are absent from both forms otherwise.
 */
#include "app/cli/RunAccount.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <ostream>
#include <string>

namespace kestrel::cli {
namespace {

// Ties a failure group to its name in each form. The keys are what readers of the JSON look up, so
// changing one breaks them, while a label can be reworded.
struct KindName {
    FailureGroup Kind;
    const char* Key;   // in the JSON document
    const char* Label; // in the printed account
};
// Both accounts loop over this table, not over the summary's map: a group without a row would be
// missing from both breakdowns though still part of the total.
constexpr KindName KindNames[] = {
    {FailureGroup::HttpStatus, "http_status", "HTTP status"}, {FailureGroup::TimeOut, "time_out", "time-out"},
    {FailureGroup::Connection, "connection", "connection"},   {FailureGroup::Size, "size", "size"},
    {FailureGroup::Decoding, "decoding", "decoding"},         {FailureGroup::Other, "other", "other"},
};

std::string fixed(double value, int decimals)
{
    // snprintf writes no more than the buffer holds and ends the text with a null; a longer number
    // would be cut.
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

struct StateName {
    StoreState State;
    const char* Key;   // in the JSON document
    const char* Label; // in the printed account
};
// As with the failure groups, a state without a row here would not be reported at all.
constexpr StateName StateNames[] = {
    {StoreState::New, "new", "new"},
    {StoreState::Unchanged, "unchanged", "unchanged"},
    {StoreState::Changed, "changed", "changed"},
    {StoreState::Gone, "gone", "gone"},
    {StoreState::Delisted, "delisted", "no longer listed"},
};

} // namespace

void PrintAccount(std::ostream& out, const RunSummary& summary, int subCategoriesAsked)
{
    const RunSummary& s = summary;
    const double seconds = s.ElapsedSeconds;
    // Sub-categories finished by an earlier run count as finished: 3 now and 2 earlier, of 6
    // asked, gives "5 of 6 (2 finished by an earlier run)".
    out << "Sub-categories finished: " << s.SubCategoriesFinished + s.SubCategoriesSkipped << " of "
        << subCategoriesAsked;
    if (s.SubCategoriesSkipped > 0)
        out << " (" << s.SubCategoriesSkipped << " finished by an earlier run)";
    if (s.Stopped)
        out << ", stopped";
    out << "\nStores stored: " << s.Stored << ", skipped as already stored: " << s.Skipped;
    if (s.Gone > 0)
        out << ", gone from the mall: " << s.Gone;
    if (s.CountsStates) {
        out << "\nStates:";
        // The separator is written before each entry and changes after the first, so no comma
        // trails at the end.
        const char* separator = " ";
        for (const StateName& state : StateNames) {
            // The summary is const, so the map is searched with find; operator[] would have to
            // insert. A state that never came up prints as 0.
            const auto found = s.States.find(state.State);
            out << separator << state.Label << ' ' << (found == s.States.end() ? 0 : found->second);
            separator = ", ";
        }
    }
    out << "\nPages fetched: " << s.ListingPages << " listing, " << s.StorePages << " store\n"
        << "Failures: " << s.Failures;
    if (s.Failures > 0) {
        out << " (";
        const char* separator = "";
        for (const KindName& kind : KindNames) {
            // A group with no entry is passed over here, while the JSON form gives it a 0.
            const auto found = s.FailuresByKind.find(kind.Kind);
            if (found == s.FailuresByKind.end())
                continue;
            out << separator << kind.Label << ' ' << found->second;
            if (kind.Kind == FailureGroup::HttpStatus) {
                // The statuses behind the HTTP failures follow in brackets, as in "HTTP status 3
                // [404: 2, 503: 1]".
                out << " [";
                const char* inner = "";
                for (const auto& [status, count] : s.FailuresByStatus) {
                    out << inner << status << ": " << count;
                    inner = ", ";
                }
                out << ']';
            }
            separator = ", ";
        }
        out << ')';
    }
    out << "\nRetries: " << s.Retries;
    if (s.Search)
        out << "\nSearch requests: " << s.Search->Requests << " (left of today's budget: " << s.Search->BudgetLeft
            << " of " << s.Search->Budget << ")";
    if (s.PagesChangedWarnings > 0)
        out << "\nWarnings: " << s.PagesChangedWarnings;
    // The rate is 0 when no time was measured, which avoids dividing by zero. 120 pages in 60
    // seconds print as "60.0 s, 2.0 pages/s".
    out << "\nElapsed: " << fixed(seconds, 1) << " s, "
        << fixed(seconds > 0 ? static_cast<double>(s.PagesFetched()) / seconds : 0.0, 1) << " pages/s\n"
        << std::flush;
}

std::string AccountJson(const RunSummary& summary, int subCategoriesAsked)
{
    const RunSummary& s = summary;
    const double seconds = s.ElapsedSeconds;
    nlohmann::ordered_json failures;
    failures["total"] = s.Failures;
    for (const KindName& kind : KindNames) {
        const auto found = s.FailuresByKind.find(kind.Kind);
        failures[kind.Key] = found == s.FailuresByKind.end() ? 0 : found->second;
    }
    // Made an object explicitly: a default-built value would stay null and be written as null when
    // no status failed.
    nlohmann::ordered_json statuses = nlohmann::ordered_json::object();
    for (const auto& [status, count] : s.FailuresByStatus)
        statuses[std::to_string(status)] = count;
    failures["by_status"] = statuses;

    nlohmann::ordered_json json;
    json["sub_categories_asked"] = subCategoriesAsked;
    json["sub_categories_finished"] = s.SubCategoriesFinished + s.SubCategoriesSkipped;
    json["sub_categories_finished_earlier"] = s.SubCategoriesSkipped;
    json["stopped"] = s.Stopped;
    json["stores_stored"] = s.Stored;
    json["stores_skipped"] = s.Skipped;
    // Depends on whether the run counted gone stores, not on the number, so a counted 0 is
    // written; the text form shows only a number above 0.
    if (s.CountsGone)
        json["gone"] = s.Gone;
    if (s.CountsStates) {
        nlohmann::ordered_json states;
        for (const StateName& state : StateNames) {
            const auto found = s.States.find(state.State);
            states[state.Key] = found == s.States.end() ? 0 : found->second;
        }
        json["states"] = states;
    }
    json["listing_pages_fetched"] = s.ListingPages;
    json["store_pages_fetched"] = s.StorePages;
    json["failures"] = failures;
    json["retries"] = s.Retries;
    json["warnings"] = s.PagesChangedWarnings;
    // Without search figures both keys are left out, so a missing key differs from a budget of 0.
    if (s.Search) {
        json["search_requests"] = s.Search->Requests;
        json["search_budget_left"] = s.Search->BudgetLeft;
    }
    // The JSON numbers are not rounded to one decimal as in the printed account.
    json["elapsed_seconds"] = seconds;
    json["pages_per_second"] = seconds > 0 ? static_cast<double>(s.PagesFetched()) / seconds : 0.0;
    return json.dump(2) + "\n";
}

} // namespace kestrel::cli

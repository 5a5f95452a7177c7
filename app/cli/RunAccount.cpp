#include "app/cli/RunAccount.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <ostream>
#include <string>

namespace kestrel::cli {
namespace {

using FailureGroup = RunAccount::FailureGroup;

struct KindName {
    FailureGroup Kind;
    const char* Key;   // in the JSON document
    const char* Label; // in the printed account
};
constexpr KindName KindNames[] = {
    {FailureGroup::HttpStatus, "http_status", "HTTP status"}, {FailureGroup::TimeOut, "time_out", "time-out"},
    {FailureGroup::Connection, "connection", "connection"},   {FailureGroup::Size, "size", "size"},
    {FailureGroup::Decoding, "decoding", "decoding"},         {FailureGroup::Other, "other", "other"},
};

std::string fixed(double value, int decimals)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

struct StateName {
    StoreState State;
    const char* Key;   // in the JSON document
    const char* Label; // in the printed account
};
constexpr StateName StateNames[] = {
    {StoreState::New, "new", "new"},
    {StoreState::Unchanged, "unchanged", "unchanged"},
    {StoreState::Changed, "changed", "changed"},
    {StoreState::Gone, "gone", "gone"},
    {StoreState::Delisted, "delisted", "no longer listed"},
};

} // namespace

RunAccount::RunAccount() : m_start(std::chrono::steady_clock::now()) {}

RunAccount::FailureGroup RunAccount::groupOf(const RunFailure& failure)
{
    if (failure.Kind == ErrorKind::Decoding)
        return FailureGroup::Decoding;
    if (failure.Kind != ErrorKind::Network)
        return FailureGroup::Other;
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

void RunAccount::OnEvent(const RunEvent& event)
{
    std::visit(RunEventHandlers{
                   [this](const SubCategoryFinished&) { ++m_finished; },
                   [this](const SubCategorySkipped&) { ++m_skippedSubCategories; },
                   [this](const SearchRequestsCounted& counted) { m_search = counted; },
                   [this](const StoreStored&) { ++m_stored; },
                   [this](const StoreSkipped&) { ++m_skippedStores; },
                   [this](const PageFetched& page) { ++(page.Listing ? m_listingPages : m_storePages); },
                   [this](const RetryScheduled&) { ++m_retries; },
                   [this](const RunWarning& warning) {
                       if (warning.Reason == RunWarning::Kind::StoreGone)
                           ++m_gone;
                       else if (warning.Reason == RunWarning::Kind::PagesChanged)
                           ++m_warnings;
                   },
                   [this](const RunFailure& failure) {
                       ++m_failures;
                       const FailureGroup group = groupOf(failure);
                       ++m_failuresByKind[group];
                       if (group == FailureGroup::HttpStatus)
                           ++m_failuresByStatus[failure.HttpStatus];
                   },
                   [this](const RunFinished& finished) { m_stopped = finished.Stopped; },
                   [this](const StoreStates& states) { m_states[states.State] += states.Count; },
                   // The account counts what was done, not where the run was.
                   [](const RunStarted&) {},
                   [](const SubCategoryStarted&) {},
                   [](const ListingStarted&) {},
                   [](const ListingPageRead&) {},
               },
               event);
}

double RunAccount::elapsedSeconds() const
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - m_start).count();
}

void RunAccount::Print(std::ostream& out, int subCategoriesAsked) const
{
    const double seconds = elapsedSeconds();
    out << "Sub-categories finished: " << m_finished + m_skippedSubCategories << " of " << subCategoriesAsked;
    if (m_skippedSubCategories > 0)
        out << " (" << m_skippedSubCategories << " finished by an earlier run)";
    if (m_stopped)
        out << ", stopped";
    out << "\nStores stored: " << m_stored << ", skipped as already stored: " << m_skippedStores;
    if (m_gone > 0)
        out << ", gone from the mall: " << m_gone;
    if (m_countsStates) {
        out << "\nStates:";
        const char* separator = " ";
        for (const StateName& state : StateNames) {
            const auto found = m_states.find(state.State);
            out << separator << state.Label << ' ' << (found == m_states.end() ? 0 : found->second);
            separator = ", ";
        }
    }
    out << "\nPages fetched: " << m_listingPages << " listing, " << m_storePages << " store\n"
        << "Failures: " << m_failures;
    if (m_failures > 0) {
        out << " (";
        const char* separator = "";
        for (const KindName& kind : KindNames) {
            const auto found = m_failuresByKind.find(kind.Kind);
            if (found == m_failuresByKind.end())
                continue;
            out << separator << kind.Label << ' ' << found->second;
            if (kind.Kind == FailureGroup::HttpStatus) {
                out << " [";
                const char* inner = "";
                for (const auto& [status, count] : m_failuresByStatus) {
                    out << inner << status << ": " << count;
                    inner = ", ";
                }
                out << ']';
            }
            separator = ", ";
        }
        out << ')';
    }
    out << "\nRetries: " << m_retries;
    if (m_search)
        out << "\nSearch requests: " << m_search->Requests << " (left of today's budget: " << m_search->BudgetLeft
            << " of " << m_search->Budget << ")";
    if (m_warnings > 0)
        out << "\nWarnings: " << m_warnings;
    out << "\nElapsed: " << fixed(seconds, 1) << " s, "
        << fixed(seconds > 0 ? static_cast<double>(pagesFetched()) / seconds : 0.0, 1) << " pages/s\n"
        << std::flush;
}

std::string RunAccount::Json(int subCategoriesAsked) const
{
    const double seconds = elapsedSeconds();
    nlohmann::ordered_json failures;
    failures["total"] = m_failures;
    for (const KindName& kind : KindNames) {
        const auto found = m_failuresByKind.find(kind.Kind);
        failures[kind.Key] = found == m_failuresByKind.end() ? 0 : found->second;
    }
    nlohmann::ordered_json statuses = nlohmann::ordered_json::object();
    for (const auto& [status, count] : m_failuresByStatus)
        statuses[std::to_string(status)] = count;
    failures["by_status"] = statuses;

    nlohmann::ordered_json json;
    json["sub_categories_asked"] = subCategoriesAsked;
    json["sub_categories_finished"] = m_finished + m_skippedSubCategories;
    json["sub_categories_finished_earlier"] = m_skippedSubCategories;
    json["stopped"] = m_stopped;
    json["stores_stored"] = m_stored;
    json["stores_skipped"] = m_skippedStores;
    if (m_countsGone)
        json["gone"] = m_gone;
    if (m_countsStates) {
        nlohmann::ordered_json states;
        for (const StateName& state : StateNames) {
            const auto found = m_states.find(state.State);
            states[state.Key] = found == m_states.end() ? 0 : found->second;
        }
        json["states"] = states;
    }
    json["listing_pages_fetched"] = m_listingPages;
    json["store_pages_fetched"] = m_storePages;
    json["failures"] = failures;
    json["retries"] = m_retries;
    json["warnings"] = m_warnings;
    if (m_search) {
        json["search_requests"] = m_search->Requests;
        json["search_budget_left"] = m_search->BudgetLeft;
    }
    json["elapsed_seconds"] = seconds;
    json["pages_per_second"] = seconds > 0 ? static_cast<double>(pagesFetched()) / seconds : 0.0;
    return json.dump(2) + "\n";
}

} // namespace kestrel::cli

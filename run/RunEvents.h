#pragma once
#include "text/Error.h"
#include "text/HttpFailure.h"

#include <cstdint>
#include <string>
#include <variant>

namespace kestrel {

// What a collection run reports, in the order it happens, on the worker's
// thread. They say what happened; the window and the command line each decide
// how to show it.

struct RunStarted {
    int SubCategoryCount = 0;
};

// The sub-category's old stores are gone and its walk begins.
struct SubCategoryStarted {
    int Position = 0; // 1-based, of Count
    int Count = 0;
    std::int32_t SubCategoryId = 0;
    std::string CategoryName;
    std::string SubCategoryName;
};

// One of the sub-category's listings (its own, then each narrower one) begins.
struct ListingStarted {
    int Listing = 0; // 1-based, of Listings
    int Listings = 0;
};

// A listing page was downloaded and read.
struct ListingPageRead {
    std::string Url;
    std::string CategoryPath; // the page's category names joined with " > "
    int PageInListing = 0;    // 1 for a listing's first page
};

struct StoreStored {
    std::string StoreUrl;
};

// Already stored under the sub-category: nothing was downloaded.
struct StoreSkipped {
    std::string StoreUrl;
};

// A page was downloaded (it may still fail to be read).
struct PageFetched {
    std::string Url;
    bool Listing = false; // a listing page, else a store's profile page
};

// A request failed in a way that passes; it is tried again after a wait.
struct RetryScheduled {
    std::string Url;
    std::string Message;
    int Attempt = 0; // the try that failed, 1 for the first
    double WaitSeconds = 0;
    bool RetryAfter = false; // the wait is the one the answer asked for
};

// Where a failure happened decides what its log line names.
enum class FailureLevel { Store, ListingPage, SubCategory };

// Which of the run's own messages a failure carries (None: the message comes
// from the server, a library or the client), so a front end can tell it in its language.
enum class FailureDetail {
    None,
    RepeatedListingPage,
    SearchBudgetSpent,          // the day's requests to the item search service are used
    AppIdRefused,               // the item search service refused the id at its first answer
    AppIdRefusedAfterAccepting, // ... after it had answered: the daily limit, likely
};

// What went wrong, for the account at the end of a run: the core's kind of the
// failure and, for a failed GET, the client's own kind and detail of it.
struct RunFailure {
    FailureLevel Level = FailureLevel::Store;
    std::string Message;
    std::string Url;                      // the store's listing URL or the listing page's URL; empty for a sub-category
    ErrorKind Kind = ErrorKind::Internal; // Internal also for an exception that is not the core's
    HttpFailureKind HttpKind = HttpFailureKind::Other; // for Network
    int HttpStatus = 0;                                // the answer's status, 0 for none
    FailureDetail Detail = FailureDetail::None;
    HttpFailureDetail HttpDetail = HttpFailureDetail::None; // for Network
};

// Pages that stopped matching the reading rules: the mall may have changed them.
// Also a store the mall no longer has, and a slower pace the mall asked for.
struct RunWarning {
    enum class Kind { PagesChanged, StoreGone, PaceChanged, SearchCap, Other };
    std::string Message;
    std::string Url; // the last such page; the gone store's page; the answer that asked
    Kind Reason = Kind::PagesChanged;
    // What a front end needs to word the warning itself.
    int Status = 0;         // PaceChanged: the answer's status
    double PaceSeconds = 0; // PaceChanged: the pace from now on
    std::int32_t SubCategoryId = 0;
    long Price = 0;  // SearchCap: the price that holds too many hits
    long Hits = 0;   // SearchCap: its hits, 0 when the service did not say
    long Unread = 0; // SearchCap: those that were not read
};

// The walk of a sub-category ended without a stop and without a listing given up.
struct SubCategoryFinished {
    std::int32_t SubCategoryId = 0;
};

// A resumed run leaves a sub-category that an earlier run finished.
struct SubCategorySkipped {
    std::int32_t SubCategoryId = 0;
    std::string SubCategoryName;
};

// The requests made to the item search service with the run's application id,
// and what is left of the day's budget: told as the run ends.
struct SearchRequestsCounted {
    long Requests = 0; // by this run, retries included
    long BudgetLeft = 0;
    long Budget = 0;
};

struct RunFinished {
    bool Stopped = false;
};

// What an update run found of a store the file keeps, against the file's record.
enum class StoreState { New, Unchanged, Changed, Gone, Delisted };

// An update run decided the state of Count stores (one, or the stores of a
// sub-category no longer listed); StoreUrl names the one.
struct StoreStates {
    StoreState State = StoreState::New;
    long Count = 1;
    std::string StoreUrl;
};

using RunEvent = std::variant<RunStarted, SubCategoryStarted, ListingStarted, ListingPageRead, StoreStored,
                              StoreSkipped, PageFetched, RetryScheduled, RunFailure, RunWarning, SubCategoryFinished,
                              SubCategorySkipped, SearchRequestsCounted, RunFinished, StoreStates>;

// The handlers of one std::visit over the events, as one overload set. Name every
// event: one without a handler does not compile, and an event a consumer leaves
// alone says so in an empty handler of its own.
template <class... Handlers> struct RunEventHandlers : Handlers... {
    using Handlers::operator()...;
};
template <class... Handlers> RunEventHandlers(Handlers...) -> RunEventHandlers<Handlers...>;

class IRunEvents {
public:
    virtual ~IRunEvents() = default;
    virtual void OnEvent(const RunEvent& event) = 0;
};

// "[Error]" + message: the line the log shows.
std::string ErrorLogLine(const std::string& message);
// A failure's log line: its message, and "(" + URL + ")" for a store or a listing page.
// Text from a page never starts a line of its own: control characters are
// written escaped ("%0A").
std::string ErrorLogLine(const RunFailure& failure);
// The warning's message when the mall's answer status made the pace paceSeconds.
std::string PaceWarningMessage(int status, double paceSeconds);
// The warning itself, with the status and the pace as data.
RunWarning PaceWarning(int status, double paceSeconds, const std::string& url);
// "[Warning]" + message + "(" + URL + ")".
std::string WarningLogLine(const RunWarning& warning);
// The message of a warning about a field whose pattern hit a bound on a page.
std::string BoundedPatternWarning(const std::string& field);

// A wait longer than this is told as it starts: minutes of silence look like a hang.
inline constexpr double LongWaitSeconds = 5;
// The line that tells of a long wait, with its length and reason; "" for a shorter one.
std::string WaitLogLine(const RetryScheduled& retry);
// The text on one line: bytes below 0x20 and 0x7F written as "%XX".
std::string OneLine(const std::string& text);

} // namespace kestrel

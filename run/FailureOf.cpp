/*
 * Turns an exception caught during the run into the RunFailure that the journal and the events
 * take. The text comes from StoredFailureMessage, and classify then adds the kind and the details
 * that go with it.
 */
#include "run/FailureOf.h"

#include "run/FailureMessage.h"
#include "run/SearchPages.h"
#include "text/Error.h"

namespace kestrel {
namespace {

// What kind of failure an exception of the run is, for the account.
void classify(const std::exception& e, RunFailure& failure)
{
    const auto* error = dynamic_cast<const Error*>(&e);
    // An exception that is no Error adds nothing here: the record keeps its level, message and
    // URL, and its other fields stay as initialised.
    if (!error)
        return;
    failure.Kind = error->Kind();
    if (error->Kind() == ErrorKind::Network) {
        failure.HttpKind = error->Data().HttpKind;
        failure.HttpDetail = error->Data().HttpDetail;
        failure.HttpStatus = error->Data().Status;
    } else if (error->Kind() == ErrorKind::SearchBudgetSpent) {
        failure.Detail = FailureDetail::SearchBudgetSpent;
    } else if (error->Kind() == ErrorKind::AppIdRefused) {
        failure.HttpStatus = error->Data().Status;
        failure.Detail = SearchRefusedAfterAccepting(*error) ? FailureDetail::AppIdRefusedAfterAccepting
                                                             : FailureDetail::AppIdRefused;
    }
}

} // namespace

RunFailure FailureOf(FailureLevel level, const std::exception& e, const std::string& url)
{
    RunFailure failure{level, StoredFailureMessage(e), url};
    classify(e, failure);
    return failure;
}

} // namespace kestrel

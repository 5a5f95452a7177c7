/*
 * Chooses the words under which a failure of the run is kept. Kinds whose text needs the error's
 * data are worded here; the rest keep their own what().
 */
#include "run/FailureMessage.h"

#include "text/Error.h"

namespace kestrel {

std::string StoredFailureMessage(const std::exception& failure)
{
    const auto* error = dynamic_cast<const Error*>(&failure);
    if (!error)
        return failure.what();
    // Detail is tested before Kind, so a page-encoding failure gets its fixed text whatever its
    // kind.
    const ErrorData& data = error->Data();
    // Journals written before keep these words; a resumed run compares and shows them.
    if (data.Detail == ErrorDetail::PageEncoding)
        return "HTMLの文字コードの変換に失敗しました。";
    switch (error->Kind()) {
    case ErrorKind::AppIdRefused:
        // A refusal after acceptance advises resuming later; any other points at the id itself.
        if (data.Detail == ErrorDetail::RefusedAfterAccepting)
            return "The item search service refused the application id after accepting it (" + data.Cause +
                   "): the daily limit may be reached; go on with --resume when it renews.";
        return "The item search service refused the application id (" + data.Cause +
               "): check KESTREL_APP_ID or the --app-id-file.";
    case ErrorKind::SearchBudgetSpent:
        return "The item search service's budget of " + std::to_string(data.Limit) +
               " requests for today (Japan time) is used; it renews at " + data.RenewsAt + ".";
    default:
        return failure.what();
    }
}

} // namespace kestrel

#include "run/FailureOf.h"

#include "run/SearchPages.h"
#include "text/Error.h"

namespace kestrel {
namespace {

// What kind of failure an exception of the run is, for the account.
void classify(const std::exception& e, RunFailure& failure)
{
    const auto* error = dynamic_cast<const Error*>(&e);
    if (error && error->Kind() == ErrorKind::Network) {
        const ErrorData& http = error->Data();
        failure.HttpStatus = http.Status;
        switch (http.HttpDetail) {
        case HttpFailureDetail::HeaderTooLarge:
            failure.Detail = FailureDetail::HeaderTooLarge;
            break;
        case HttpFailureDetail::TooManyRedirects:
            failure.Detail = FailureDetail::TooManyRedirects;
            break;
        case HttpFailureDetail::RedirectNotValid:
            failure.Detail = FailureDetail::RedirectNotValid;
            break;
        case HttpFailureDetail::RedirectToOtherHost:
            failure.Detail = FailureDetail::RedirectToOtherHost;
            break;
        case HttpFailureDetail::BodyTooLarge:
            failure.Detail = FailureDetail::BodyTooLarge;
            break;
        case HttpFailureDetail::None:
            break;
        }
        switch (http.HttpKind) {
        case HttpFailureKind::Status:
            failure.Kind = FailureKind::HttpStatus;
            break;
        case HttpFailureKind::TimeOut:
            failure.Kind = FailureKind::TimeOut;
            break;
        case HttpFailureKind::Connection:
        case HttpFailureKind::Tls:
            failure.Kind = FailureKind::Connection;
            break;
        case HttpFailureKind::Size:
            failure.Kind = FailureKind::Size;
            break;
        default:
            failure.Kind = FailureKind::Other;
            break;
        }
    } else if (error && error->Kind() == ErrorKind::Decoding) {
        failure.Kind = FailureKind::Decoding;
    } else if (error && error->Kind() == ErrorKind::SearchBudgetSpent) {
        failure.Detail = FailureDetail::SearchBudgetSpent;
    } else if (error && error->Kind() == ErrorKind::AppIdRefused) {
        failure.HttpStatus = error->Data().Status;
        failure.Detail = SearchRefusedAfterAccepting(*error) ? FailureDetail::AppIdRefusedAfterAccepting
                                                             : FailureDetail::AppIdRefused;
    }
}

} // namespace

RunFailure FailureOf(FailureLevel level, const std::exception& e, const std::string& url)
{
    RunFailure failure{level, e.what(), url};
    classify(e, failure);
    return failure;
}

} // namespace kestrel

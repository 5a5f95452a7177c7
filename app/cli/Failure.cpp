/*
 * Turns a failure into one printed line and an exit status. ReportFailure looks for the core's own
 * Error, whose kind ExitStatusOf maps to a status; another exception is told by its what() text.
 */
#include "app/cli/Failure.h"

#include <ostream>

namespace kestrel::cli {

int ExitStatusOf(ErrorKind kind)
{
    switch (kind) {
    case ErrorKind::Option:
    case ErrorKind::Rules:
    case ErrorKind::StoreList:
    case ErrorKind::KeptDatabase:
        return 2;
    case ErrorKind::InputFile:
    case ErrorKind::OutputFile:
    case ErrorKind::WriteFailed:
    case ErrorKind::DeleteFailed:
    case ErrorKind::Decoding:
    case ErrorKind::Database:
    case ErrorKind::DiskFull:
    case ErrorKind::StoreKeeping:
    case ErrorKind::Network:
    case ErrorKind::Stopped:
    case ErrorKind::AppIdRefused:
    case ErrorKind::SearchAnswer:
    case ErrorKind::SearchBudgetSpent:
    case ErrorKind::Internal:
        // These kinds share the status below. Leaving out a default label lets the compiler warn
        // about an unlisted kind.
        break;
    }
    return 1;
}

int ReportFailure(std::ostream& err, const std::exception& failure)
{
    if (const auto* error = dynamic_cast<const Error*>(&failure)) {
        err << EnglishMessage(*error) << '\n';
        return ExitStatusOf(error->Kind());
    }
    err << failure.what() << '\n';
    return 1;
}

} // namespace kestrel::cli

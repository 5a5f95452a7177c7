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
        break;
    }
    return 1;
}

std::string EnglishMessage(const Error& error)
{
    const ErrorData& data = error.Data();
    // Without its file the message has nothing to say in English; it is told as it was thrown.
    if (data.Path.empty())
        return error.what();
    switch (error.Kind()) {
    case ErrorKind::OutputFile:
        return "The file " + data.Path + " cannot be created: " + data.SystemMessage;
    case ErrorKind::WriteFailed:
        return "The file " + data.Path + " cannot be written to: " + data.SystemMessage;
    case ErrorKind::DeleteFailed:
        return "The file " + data.Path + " cannot be deleted: " + data.SystemMessage;
    case ErrorKind::InputFile:
        return "The file " + data.Path + " cannot be opened: " + data.SystemMessage;
    case ErrorKind::Decoding:
        return "The file " + data.Path + " cannot be read: " + data.SystemMessage + ".";
    default:
        return error.what();
    }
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

#include "app/cli/Failure.h"

#include <ostream>

namespace kestrel::cli {

int ExitStatusOf(TErrorKind kind)
{
    switch (kind) {
    case TErrorKind::Option:
    case TErrorKind::Rules:
    case TErrorKind::StoreList:
    case TErrorKind::KeptDatabase:
        return 2;
    case TErrorKind::InputFile:
    case TErrorKind::OutputFile:
    case TErrorKind::WriteFailed:
    case TErrorKind::DeleteFailed:
    case TErrorKind::Decoding:
    case TErrorKind::Database:
    case TErrorKind::DiskFull:
    case TErrorKind::StoreKeeping:
    case TErrorKind::Network:
    case TErrorKind::Stopped:
    case TErrorKind::AppIdRefused:
    case TErrorKind::SearchAnswer:
    case TErrorKind::SearchBudgetSpent:
    case TErrorKind::Internal:
        break;
    }
    return 1;
}

std::string EnglishMessage(const TError& error)
{
    const TErrorData& data = error.Data();
    // Without its file the message has nothing to say in English; it is told as it was thrown.
    if (data.Path.empty())
        return error.what();
    switch (error.Kind()) {
    case TErrorKind::OutputFile:
        return "The file " + data.Path + " cannot be created: " + data.SystemMessage;
    case TErrorKind::WriteFailed:
        return "The file " + data.Path + " cannot be written to: " + data.SystemMessage;
    case TErrorKind::DeleteFailed:
        return "The file " + data.Path + " cannot be deleted: " + data.SystemMessage;
    case TErrorKind::InputFile:
        return "The file " + data.Path + " cannot be opened: " + data.SystemMessage;
    case TErrorKind::Decoding:
        return "The file " + data.Path + " cannot be read: " + data.SystemMessage + ".";
    default:
        return error.what();
    }
}

int ReportFailure(std::ostream& err, const std::exception& failure)
{
    if (const auto* error = dynamic_cast<const TError*>(&failure)) {
        err << EnglishMessage(*error) << '\n';
        return ExitStatusOf(error->Kind());
    }
    err << failure.what() << '\n';
    return 1;
}

} // namespace kestrel::cli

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
    case TErrorKind::Decoding:
    case TErrorKind::Database:
    case TErrorKind::DiskFull:
    case TErrorKind::StoreKeeping:
    case TErrorKind::Network:
    case TErrorKind::Stopped:
    case TErrorKind::AppIdRefused:
    case TErrorKind::SearchAnswer:
    case TErrorKind::Internal:
        break;
    }
    return 1;
}

std::string EnglishMessage(const TError& error)
{
    const TErrorData& data = error.Data();
    if (error.Kind() == TErrorKind::OutputFile && !data.Path.empty())
        return "The file " + data.Path + " cannot be created: " + data.SystemMessage;
    return error.what();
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

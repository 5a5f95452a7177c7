#include "app/cli/ErrorMessages.h"

#include "run/FailureMessage.h"

namespace kestrel::cli {

std::string EnglishReason(const ErrorData& data)
{
    switch (data.Detail) {
    case ErrorDetail::NotRegularFile:
        return "Not a regular file";
    case ErrorDetail::ClosedAlready:
        return "Closed already";
    case ErrorDetail::NulByte:
        return "line " + std::to_string(data.Line) + ": a NUL byte, which no text holds";
    case ErrorDetail::NoNarrowName:
        return "The name is not in this system's code page and has no short name";
    case ErrorDetail::TemporaryFile:
    case ErrorDetail::PageEncoding:
    case ErrorDetail::None:
        break;
    }
    return data.SystemMessage;
}

std::string EnglishMessage(const Error& error)
{
    const ErrorData& data = error.Data();
    // A page's failure is told in the words the run's log and journal keep.
    if (data.Detail == ErrorDetail::PageEncoding)
        return StoredFailureMessage(error);
    // Without its file the message has nothing to say in English; it is told as it was thrown.
    if (data.Path.empty())
        return error.what();
    const std::string reason = EnglishReason(data);
    switch (error.Kind()) {
    case ErrorKind::OutputFile:
        return "The file " + data.Path + " cannot be created: " + reason;
    case ErrorKind::WriteFailed:
        return "The file " + data.Path + " cannot be written to: " + reason;
    case ErrorKind::DeleteFailed:
        return "The file " + data.Path + " cannot be deleted: " + reason;
    case ErrorKind::InputFile:
        return "The file " + data.Path + " cannot be opened: " + reason;
    case ErrorKind::Decoding:
        return "The file " + data.Path + " cannot be read: " + reason + ".";
    default:
        return error.what();
    }
}

} // namespace kestrel::cli

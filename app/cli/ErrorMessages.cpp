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
    default:
        break;
    }
    return data.SystemMessage;
}

std::string EnglishMessage(const Error& error)
{
    const ErrorData& data = error.Data();
    // Without its file the message is told in the words the run's log and journal keep.
    if (data.Path.empty())
        return StoredFailureMessage(error);
    const std::string reason = EnglishReason(data);
    switch (data.Detail) {
    case ErrorDetail::CaFileUnreadable:
        return "--ca-file " + data.Path + " cannot be read: " + reason;
    case ErrorDetail::CaFileEmpty:
        return "--ca-file " + data.Path + " is empty or a folder";
    case ErrorDetail::CaFileNoCertificate:
        return "--ca-file " + data.Path + " holds no certificate (PEM)";
    default:
        break;
    }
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
        return StoredFailureMessage(error);
    }
}

} // namespace kestrel::cli

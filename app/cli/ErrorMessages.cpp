/*
 * Puts an Error into English for the command line, working from its kind, its detail and the data
 * it carries. EnglishMessage goes from the narrowest wording to the widest: kept database, store
 * list, details that tell what the file is for, then the kind alone. An empty string from one of
 * the two helpers means that it has no wording for the case, and the search goes on. What no step
 * covers ends in StoredFailureMessage.
 */
#include "app/cli/ErrorMessages.h"

#include "run/FailureMessage.h"

namespace kestrel::cli {

// Gives a bare phrase with no file name and no closing full stop, because callers set it into a
// sentence of their own, as prepare does after the store list's name.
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
    // A detail without a phrase above is told by the system's message, which may be empty.
    return data.SystemMessage;
}

namespace {

// A database file that cannot be used as asked; empty for a case not told as data.
std::string keptDatabaseMessage(const ErrorData& data)
{
    const std::string& path = data.Path;
    // The system's message goes before the database engine's. This choice serves the cases that
    // failed on an operation such as locking or opening; those about the file's content quote
    // EngineMessage directly or use fixed words.
    const std::string reason = data.SystemMessage.empty() ? data.EngineMessage : data.SystemMessage;
    const auto notKestrel = [&path](const std::string& why) {
        return "The file " + path + " is not a Kestrel database (" + why + "); it was left as it is.";
    };
    const auto damaged = [&path](const std::string& why) {
        return "The database " + path + " is damaged (" + why + "); it was left as it is.";
    };
    switch (data.Detail) {
    case ErrorDetail::DatabaseInUse:
        return "The database " + path + " is in use by another Kestrel run; wait until it ends.";
    case ErrorDetail::LockFailed:
        return "The database " + path + " cannot be locked: " + reason;
    case ErrorDetail::NotWritable:
        return "The database " + path + " cannot be written: " + reason;
    case ErrorDetail::NotOpenable:
        return "The database " + path + " cannot be opened: " + reason;
    case ErrorDetail::NotCreatable:
        return "The database " + path + " cannot be created: " + reason;
    case ErrorDetail::NotUsable:
        return "The database " + path + " cannot be used: " + reason;
    case ErrorDetail::NotRegularFile:
        return "The database " + path + " is not a regular file.";
    case ErrorDetail::Unreadable:
        return "The database " + path + " cannot be read.";
    case ErrorDetail::NoDatabaseOpen:
        return "No database is open to be saved.";
    case ErrorDetail::NotADatabase:
        return notKestrel("not a database");
    case ErrorDetail::OtherProgramsDatabase:
        return notKestrel("another program's database");
    case ErrorDetail::OtherProgramsTables:
        return notKestrel("its tables are not Kestrel's");
    case ErrorDetail::NotKestrel:
        return notKestrel(data.EngineMessage);
    case ErrorDetail::NewerSchema:
        return "The database " + path + " was made by a newer Kestrel (schema " + std::to_string(data.Version) +
               "); it was left as it is.";
    case ErrorDetail::ShorterThanHeader:
        return damaged("the file is shorter than its header says");
    case ErrorDetail::CheckUnanswered:
        return damaged("no answer");
    case ErrorDetail::Damaged:
        return damaged(data.EngineMessage);
    case ErrorDetail::UpgradeCopyFailed:
        return "The database " + path + " cannot be upgraded: its copy " + data.Copy + " cannot be made (" +
               data.EngineMessage + "); it was left as it is.";
    case ErrorDetail::NoKestrelData:
        return "The file " + path + " holds no Kestrel data; it was left as it is.";
    default:
        // Empty rather than a general sentence, so that EnglishMessage can try its later steps.
        return {};
    }
}

// A store list's line that names no store, after the list's name where the data has it.
std::string storeListMessage(const ErrorData& data)
{
    std::string reason;
    switch (data.Detail) {
    case ErrorDetail::NulInLine:
        reason = "a NUL byte: not a text file";
        break;
    case ErrorDetail::NotAStoreLine:
        reason = "neither a store id (letters, digits, \".\", \"_\", \"-\") nor a store URL";
        break;
    case ErrorDetail::OtherStoreHost:
        reason = "a URL on another host than the store host " + data.Host;
        break;
    case ErrorDetail::NoStoreIdInUrl:
        reason = "a store URL without a store id as its first path segment";
        break;
    case ErrorDetail::StoreIdTooLong:
        reason = "a store id longer than " + std::to_string(data.Limit) + " bytes";
        break;
    case ErrorDetail::TooManyStoreIds:
        reason = "more than 4 GiB of store ids";
        break;
    default:
        // Leaves before the file and line are put in front; otherwise the result would not be
        // empty and the caller would take a bare prefix for a message.
        return {};
    }
    const std::string line = data.Line > 0 ? "line " + std::to_string(data.Line) + ": " : "";
    return (data.Path.empty() ? "" : data.Path + ": ") + line + reason;
}

} // namespace

std::string EnglishMessage(const Error& error)
{
    const ErrorData& data = error.Data();
    // These two kinds are tried before the test for an empty path, since some of their messages,
    // such as the one for NoDatabaseOpen, make sense without a file.
    if (error.Kind() == ErrorKind::KeptDatabase)
        if (std::string message = keptDatabaseMessage(data); !message.empty())
            return message;
    // prepare in the collect command also raises this kind with the data of a decoding or open
    // failure. A detail that storeListMessage does not know gives an empty string here, and the
    // error goes on to the steps below.
    if (error.Kind() == ErrorKind::StoreList)
        if (std::string message = storeListMessage(data); !message.empty())
            return message;
    // Without its file the message is told in the words the run's log and journal keep.
    if (data.Path.empty())
        return StoredFailureMessage(error);
    const std::string reason = EnglishReason(data);
    // The detail is asked before the kind because it tells what the file was for: a reader learns
    // that the application id file failed, not just that some file cannot be opened.
    switch (data.Detail) {
    case ErrorDetail::CaFileUnreadable:
        return "--ca-file " + data.Path + " cannot be read: " + reason;
    case ErrorDetail::CaFileEmpty:
        return "--ca-file " + data.Path + " is empty or a folder";
    case ErrorDetail::CaFileNoCertificate:
        return "--ca-file " + data.Path + " holds no certificate (PEM)";
    case ErrorDetail::AppIdFileUnreadable:
        return "The application id file " + data.Path + " cannot be read: " + reason + ".";
    case ErrorDetail::AppIdFileNotRegular:
        return "The application id file " + data.Path + " cannot be read: Not a regular file.";
    case ErrorDetail::AppIdLineTooLong:
        return "The application id file " + data.Path + " cannot be used: its first line is longer than " +
               std::to_string(data.Limit) + " bytes.";
    case ErrorDetail::AppIdFileEmpty:
        return "The application id file " + data.Path + " holds no application id on its first line.";
    default:
        break;
    }
    // Here only the kind is left to go by. OutputFile with path "out.csv" and the system message
    // "Permission denied" becomes "The file out.csv cannot be created: Permission denied".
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

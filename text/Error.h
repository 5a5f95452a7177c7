#pragma once
#include "text/HttpFailure.h"

#include <exception>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

namespace kestrel {

// What failed, as far as a front end decides anything by it: the words it uses
// and, on the command line, the exit status.
enum class ErrorKind {
    Option,            // a value given to the program that cannot be used (a CA file, a time)
    Rules,             // a reading-rules file
    StoreList,         // a store list, or one of its lines
    InputFile,         // a file that cannot be read
    OutputFile,        // a file that cannot be created
    WriteFailed,       // a file that cannot be written to, or is closed already
    DeleteFailed,      // a file that cannot be deleted
    Decoding,          // bytes that are not the text they should be
    Database,          // the store database's engine
    DiskFull,          // the store database's disk
    KeptDatabase,      // a database file that must not be used as asked: the message names it
    StoreKeeping,      // the place that keeps a run's stores can take no more
    Network,           // a GET that failed
    Stopped,           // a GET that the stop flag ended: not a failure of the page
    AppIdRefused,      // the item search service refused the application id
    SearchAnswer,      // an answer of the item search service that cannot be used
    SearchBudgetSpent, // the day's requests to the item search service are used up
    Internal,
};

// Which case of its kind a failure is, where the kind has several that are
// told apart; None where the kind and the data say it all.
enum class ErrorDetail {
    None,
    NotRegularFile,        // InputFile, OutputFile: a folder, a device, a pipe...
    ClosedAlready,         // WriteFailed: the file was closed before the write
    NulByte,               // Decoding: a NUL on Line of the file at Path
    TemporaryFile,         // OutputFile: the unique temporary file in Folder (Path: its pattern)
    PageEncoding,          // Decoding: a fetched page's bytes are not its character set's
    NoNarrowName,          // OutputFile: the name has no form in the system's code page for a library
    RefusedAfterAccepting, // AppIdRefused: the service had answered before: the daily limit, likely
    DiskFull,              // StoreKeeping: the database's disk is full
    CaFileUnreadable,      // Option: the CA file at Path cannot be read (Errno, SystemMessage)
    CaFileEmpty,           // Option: the CA file at Path is empty, or a folder
    CaFileNoCertificate,   // Option: the CA file at Path holds no PEM certificate
    // KeptDatabase, each about the database at Path:
    DatabaseInUse,         // another Kestrel run holds it
    LockFailed,            // it cannot be locked (Errno, SystemMessage)
    NotWritable,           // it cannot be written (Errno, SystemMessage)
    NotOpenable,           // it cannot be opened (Errno, SystemMessage)
    NotCreatable,          // it cannot be made (Errno, SystemMessage; or EngineMessage)
    Unreadable,            // its header cannot be read
    NoDatabaseOpen,        // there is none open to be saved (no Path)
    NotADatabase,          // its bytes are no database's
    OtherProgramsDatabase, // another program's stamp, or an unstamped file with a log
    OtherProgramsTables,   // its tables are not Kestrel's, or it has views or triggers
    NotKestrel,            // the engine cannot read an unstamped file (EngineMessage)
    NewerSchema,           // a newer Kestrel made it (Version)
    ShorterThanHeader,     // it is shorter than its header says
    CheckUnanswered,       // the integrity check gave no answer
    Damaged,               // the engine's findings, or its words for a stamped file (EngineMessage)
    UpgradeCopyFailed,     // its copy at Copy cannot be made before an upgrade (EngineMessage)
    NotUsable,             // the engine cannot use it (EngineMessage)
    NoKestrelData,         // it holds nothing of Kestrel's to be read or adopted
    // StoreList, each about a line (Line, LineText) once the list's reader has it:
    NulInLine,       // a NUL byte: the file is no text
    NotAStoreLine,   // neither a store id nor a store URL
    OtherStoreHost,  // a URL on another host than the store host (Host)
    NoStoreIdInUrl,  // a store URL whose first path segment is no store id
    StoreIdTooLong,  // a store id longer than Limit bytes
    TooManyStoreIds, // the ids would take more than 4 GiB
    // Option, each about the application id file at Path:
    AppIdFileUnreadable, // it cannot be read (Errno, SystemMessage)
    AppIdFileNotRegular, // it is a folder, a device, a pipe...
    AppIdLineTooLong,    // its first line is longer than Limit bytes
    AppIdFileEmpty,      // its first line holds no id
};

// What a failure is about, where it is about something; empty or 0 where not.
struct ErrorData {
    ErrorDetail Detail = ErrorDetail::None;
    std::string Path;          // the file, as UTF-8
    std::string Folder;        // the folder a file was to be made in, as UTF-8
    int Errno = 0;             // the system's code of the reason
    std::string SystemMessage; // the system's words for that code
    std::string EngineMessage; // the database engine's own message
    std::string Url;
    // A file's key that cannot be used (a rules file's "store.gone.value"), or the
    // line and column (from 1) where the file stops being what it should be.
    std::string Key;
    int Line = 0;
    int Column = 0;
    // A failed GET's: what went wrong, which of the client's own messages it
    // is, the answer's status code (0: no answer) and its valid Retry-After in
    // seconds from when it arrived.
    HttpFailureKind HttpKind = HttpFailureKind::Other;
    HttpFailureDetail HttpDetail = HttpFailureDetail::None;
    int Status = 0;
    std::optional<double> RetryAfterSeconds;
    // The words of the failure this one stands for: a refused GET's status line.
    std::string Cause;
    // A budget of requests a day (or the longest store id or id line, in bytes), and when a
    // spent budget renews ("2026-05-02 00:00 JST").
    long Limit = 0;
    std::string RenewsAt;
    // A database's schema version, and the copy made of it before an upgrade.
    int Version = 0;
    std::string Copy;
    // A line of a file as it was read (its start, for a long one), and a host it names.
    std::string LineText;
    std::string Host;
};

// The data of a failure told by its detail alone.
inline ErrorData DetailData(ErrorDetail detail)
{
    ErrorData data;
    data.Detail = detail;
    return data;
}

// The data of a failure about a file: its path, and the system's code and words for the reason.
inline ErrorData FileErrorData(std::string path, int code = 0, std::string reason = {})
{
    ErrorData data;
    data.Path = std::move(path);
    data.Errno = code;
    data.SystemMessage = std::move(reason);
    return data;
}

// The same for a case of the kind told by its detail, without the system's words.
inline ErrorData FileErrorData(std::string path, ErrorDetail detail)
{
    ErrorData data;
    data.Path = std::move(path);
    data.Detail = detail;
    return data;
}

// A neutral rendering of the kind and the data, for debugging: no front end shows it.
std::string TechnicalText(ErrorKind kind, const ErrorData &data);

// The one exception the core throws. The kind and the data are what a front end
// words in its own language; what() is TechnicalText, or for a failure not yet
// told as data the message it was thrown with.
class Error : public std::runtime_error {
public:
    Error(ErrorKind kind, ErrorData data)
        : std::runtime_error(TechnicalText(kind, data)), m_kind(kind), m_data(std::move(data))
    {
    }
    Error(ErrorKind kind, const std::string &message, ErrorData data = {})
        : std::runtime_error(message), m_kind(kind), m_data(std::move(data))
    {
    }

    ErrorKind Kind() const noexcept { return m_kind; }
    const ErrorData &Data() const noexcept { return m_data; }

private:
    ErrorKind m_kind;
    ErrorData m_data;
};

// Whether the exception is the core's error of that kind.
inline bool IsError(const std::exception &e, ErrorKind kind) noexcept
{
    const auto *error = dynamic_cast<const Error *>(&e);
    return error != nullptr && error->Kind() == kind;
}

} // namespace kestrel

/*
 * Renders a failure as one line of text: the name of its kind, then a name=value pair for each
 * rendered field that is set. Error's constructor from kind and data calls TechnicalText to make
 * what(), so the line is fixed when the exception is built. The two name functions turn
 * enumerators into literals for it.
 */
#include "text/Error.h"

namespace kestrel {
namespace {

const char* kindName(ErrorKind kind)
{
    // There is no default label, so a compiler that checks switches over enums can point out a new
    // kind without a name here.
    switch (kind) {
    case ErrorKind::Option:
        return "Option";
    case ErrorKind::Rules:
        return "Rules";
    case ErrorKind::StoreList:
        return "StoreList";
    case ErrorKind::InputFile:
        return "InputFile";
    case ErrorKind::OutputFile:
        return "OutputFile";
    case ErrorKind::WriteFailed:
        return "WriteFailed";
    case ErrorKind::DeleteFailed:
        return "DeleteFailed";
    case ErrorKind::Decoding:
        return "Decoding";
    case ErrorKind::Database:
        return "Database";
    case ErrorKind::DiskFull:
        return "DiskFull";
    case ErrorKind::KeptDatabase:
        return "KeptDatabase";
    case ErrorKind::StoreKeeping:
        return "StoreKeeping";
    case ErrorKind::Network:
        return "Network";
    case ErrorKind::Stopped:
        return "Stopped";
    case ErrorKind::AppIdRefused:
        return "AppIdRefused";
    case ErrorKind::SearchAnswer:
        return "SearchAnswer";
    case ErrorKind::SearchBudgetSpent:
        return "SearchBudgetSpent";
    case ErrorKind::Internal:
        break;
    }
    // Reached for Internal, and for a value that is no enumerator, so the result is never null.
    return "Internal";
}

const char* detailName(ErrorDetail detail)
{
    switch (detail) {
    case ErrorDetail::NotRegularFile:
        return "NotRegularFile";
    case ErrorDetail::ClosedAlready:
        return "ClosedAlready";
    case ErrorDetail::NulByte:
        return "NulByte";
    case ErrorDetail::TemporaryFile:
        return "TemporaryFile";
    case ErrorDetail::PageEncoding:
        return "PageEncoding";
    case ErrorDetail::NoNarrowName:
        return "NoNarrowName";
    case ErrorDetail::RefusedAfterAccepting:
        return "RefusedAfterAccepting";
    // The same word is also a kind: "StoreKeeping detail=DiskFull" comes from here, a line
    // starting with "DiskFull" from kindName.
    case ErrorDetail::DiskFull:
        return "DiskFull";
    case ErrorDetail::CaFileUnreadable:
        return "CaFileUnreadable";
    case ErrorDetail::CaFileEmpty:
        return "CaFileEmpty";
    case ErrorDetail::CaFileNoCertificate:
        return "CaFileNoCertificate";
    case ErrorDetail::DatabaseInUse:
        return "DatabaseInUse";
    case ErrorDetail::LockFailed:
        return "LockFailed";
    case ErrorDetail::NotWritable:
        return "NotWritable";
    case ErrorDetail::NotOpenable:
        return "NotOpenable";
    case ErrorDetail::NotCreatable:
        return "NotCreatable";
    case ErrorDetail::Unreadable:
        return "Unreadable";
    case ErrorDetail::NoDatabaseOpen:
        return "NoDatabaseOpen";
    case ErrorDetail::NotADatabase:
        return "NotADatabase";
    case ErrorDetail::OtherProgramsDatabase:
        return "OtherProgramsDatabase";
    case ErrorDetail::OtherProgramsTables:
        return "OtherProgramsTables";
    case ErrorDetail::NotKestrel:
        return "NotKestrel";
    case ErrorDetail::NewerSchema:
        return "NewerSchema";
    case ErrorDetail::ShorterThanHeader:
        return "ShorterThanHeader";
    case ErrorDetail::CheckUnanswered:
        return "CheckUnanswered";
    case ErrorDetail::Damaged:
        return "Damaged";
    case ErrorDetail::UpgradeCopyFailed:
        return "UpgradeCopyFailed";
    case ErrorDetail::NotUsable:
        return "NotUsable";
    case ErrorDetail::NoKestrelData:
        return "NoKestrelData";
    case ErrorDetail::NulInLine:
        return "NulInLine";
    case ErrorDetail::NotAStoreLine:
        return "NotAStoreLine";
    case ErrorDetail::OtherStoreHost:
        return "OtherStoreHost";
    case ErrorDetail::NoStoreIdInUrl:
        return "NoStoreIdInUrl";
    case ErrorDetail::StoreIdTooLong:
        return "StoreIdTooLong";
    case ErrorDetail::TooManyStoreIds:
        return "TooManyStoreIds";
    case ErrorDetail::AppIdFileUnreadable:
        return "AppIdFileUnreadable";
    case ErrorDetail::AppIdFileNotRegular:
        return "AppIdFileNotRegular";
    case ErrorDetail::AppIdLineTooLong:
        return "AppIdLineTooLong";
    case ErrorDetail::AppIdFileEmpty:
        return "AppIdFileEmpty";
    case ErrorDetail::None:
        break;
    }
    return "None";
}

} // namespace

// DecodeHtml's failure, for example, reads "Decoding detail=PageEncoding". HttpKind, HttpDetail
// and RetryAfterSeconds do not appear in the text; a handler that needs them takes them from
// Error::Data().
std::string TechnicalText(ErrorKind kind, const ErrorData& data)
{
    // The kind is written unconditionally, so even a failure with empty data has a text.
    std::string text = kindName(kind);
    // Each field brings its own leading space, so skipping an empty one leaves no gap and the
    // order of the calls is the order in the text.
    const auto field = [&text](const char* name, const std::string& value) {
        if (!value.empty())
            text += std::string(" ") + name + "=" + value;
    };
    // Tested here because detailName gives "None", which is not empty and would be printed.
    if (data.Detail != ErrorDetail::None)
        field("detail", detailName(data.Detail));
    field("path", data.Path);
    field("folder", data.Folder);
    // Numbers need a test of their own: to_string(0) is "0", which the check for an empty value in
    // field would let through.
    if (data.Errno != 0)
        field("errno", std::to_string(data.Errno));
    field("system", data.SystemMessage);
    field("engine", data.EngineMessage);
    field("url", data.Url);
    field("key", data.Key);
    // Lines and columns count from 1, so 0 stands for no position and is left out.
    if (data.Line > 0)
        field("line", std::to_string(data.Line));
    if (data.Column > 0)
        field("column", std::to_string(data.Column));
    // 0 means that no answer came; an answer's code, such as 404, is printed as "status=404".
    if (data.Status != 0)
        field("status", std::to_string(data.Status));
    field("cause", data.Cause);
    if (data.Limit != 0)
        field("limit", std::to_string(data.Limit));
    field("renews", data.RenewsAt);
    if (data.Version != 0)
        field("version", std::to_string(data.Version));
    field("copy", data.Copy);
    field("text", data.LineText);
    field("host", data.Host);
    // Values stand unquoted and may hold spaces, as the system's messages do, so the line is meant
    // to be read, not split back into fields.
    return text;
}

} // namespace kestrel

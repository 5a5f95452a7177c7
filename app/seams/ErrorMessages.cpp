/*
 * Words a core failure for the window from the fields of its ErrorData. JapaneseMessage tries the
 * builder for the error's kind first, then the file sentences when a path is known, and last the
 * words StoredFailureMessage gives. An empty string from a builder means that it has no sentence
 * for the case, and it is what sends the search on to the next step. A new detail therefore needs
 * a case in the right builder, or it is told in the stored words.
 */
#include "app/seams/ErrorMessages.h"

#include "app/seams/QtText.h"
#include "run/FailureMessage.h"
#include "text/Error.h"

namespace kestrel {
namespace {

// The reason after a file's sentence: the system's words, or for a case the
// system does not word the words the window has always used.
QString reason(const ErrorData &data) {
    // These two details are worded here, whatever SystemMessage holds; for the others an empty
    // SystemMessage gives an empty reason, and the sentence then ends after its fixed part.
    switch (data.Detail) {
    case ErrorDetail::NotRegularFile:
        return QStringLiteral("Not a regular file");
    case ErrorDetail::NoNarrowName:
        return QStringLiteral("The name is not in this system's code page and has no short name");
    default:
        break;
    }
    return ToQString(data.SystemMessage);
}

QString fileMessage(ErrorKind kind, const ErrorData &data) {
    // Path and reason go into one arg() call below, which replaces both places at once; with
    // chained calls a path containing "%2" would have the reason put into it.
    const QString path = ToQString(data.Path);
    // The window's options are told on its standard error as the command line's are.
    switch (data.Detail) {
    // Details about the certificate and application id files are settled before the kind is looked
    // at, so they get their option's sentence under whichever kind they arrive.
    case ErrorDetail::CaFileUnreadable:
        return QStringLiteral("--ca-file %1 cannot be read: %2").arg(path, reason(data));
    case ErrorDetail::CaFileEmpty:
        return QStringLiteral("--ca-file %1 is empty or a folder").arg(path);
    case ErrorDetail::CaFileNoCertificate:
        return QStringLiteral("--ca-file %1 holds no certificate (PEM)").arg(path);
    case ErrorDetail::AppIdFileUnreadable:
        return QStringLiteral("The application id file %1 cannot be read: %2.")
            .arg(path, reason(data));
    case ErrorDetail::AppIdFileNotRegular:
        return QStringLiteral("The application id file %1 cannot be read: Not a regular file.")
            .arg(path);
    case ErrorDetail::AppIdLineTooLong:
        // The limit is turned into text first because the arg() that fills several places at once
        // takes strings.
        return QStringLiteral("The application id file %1 cannot be used: its first line is longer "
                              "than %2 bytes.")
            .arg(path, QString::number(data.Limit));
    case ErrorDetail::AppIdFileEmpty:
        return QStringLiteral(
                   "The application id file %1 holds no application id on its first line.")
            .arg(path);
    default:
        break;
    }
    switch (kind) {
    // The blank at the end of both sentences sorts below ".", so DefaultErrorText adds no full
    // stop after them.
    case ErrorKind::InputFile:
        // A file that is no file is told in Japanese, unlike the system's words.
        if (data.Detail == ErrorDetail::NotRegularFile)
            return QStringLiteral("ファイル %1 は開けません。 通常のファイルではありません。 ")
                .arg(path);
        return QStringLiteral("ファイル %1 は開けません。 %2 ").arg(path, reason(data));
    case ErrorKind::OutputFile:
        // A temporary file is told by the folder it was to be made in, not by the path of the file
        // being written.
        if (data.Detail == ErrorDetail::TemporaryFile)
            return QStringLiteral("一時ファイルを作成できません。 %1 %2")
                .arg(ToQString(data.Folder), reason(data));
        return QStringLiteral("ファイル %1 を作成できません。 %2").arg(path, reason(data));
    case ErrorKind::WriteFailed:
        if (data.Detail == ErrorDetail::ClosedAlready)
            return QStringLiteral("ファイル %1 は閉じられています。").arg(path);
        return QStringLiteral("ファイル %1 に書き込めません。 %2").arg(path, reason(data));
    case ErrorKind::DeleteFailed:
        return QStringLiteral("ファイル %1 を削除できません。 %2").arg(path, reason(data));
    case ErrorKind::Decoding:
        // A NUL byte is the one decoding failure told here, with its line; another leaves the
        // switch and returns empty, so the stored words are used.
        if (data.Detail == ErrorDetail::NulByte)
            return QStringLiteral("ファイル %1 は読み込めません。 %2 行目に NUL 文字があります。 ")
                .arg(path, QString::number(data.Line));
        break;
    default:
        break;
    }
    return {};
}

// A database file that cannot be used as asked, in the command line's words the
// window has always shown; empty for a case not told as data.
QString keptDatabaseMessage(const ErrorData &data) {
    const QString path = ToQString(data.Path);
    const QString engine = ToQString(data.EngineMessage);
    // The system's reason wins over the engine's; with neither present the sentence ends after its
    // colon.
    const QString why = data.SystemMessage.empty() ? engine : ToQString(data.SystemMessage);
    // For a file that is something else: the reason goes in the parentheses, as in "The file a.db
    // is not a Kestrel database (not a database); it was left as it is."
    const auto notKestrel = [&path](const QString &reason) {
        return QStringLiteral("The file %1 is not a Kestrel database (%2); it was left as it is.")
            .arg(path, reason);
    };
    // For a file that is taken for a Kestrel database but is broken; kept apart from notKestrel so
    // that the user can tell a wrong file from a damaged one.
    const auto damaged = [&path](const QString &reason) {
        return QStringLiteral("The database %1 is damaged (%2); it was left as it is.")
            .arg(path, reason);
    };
    switch (data.Detail) {
    case ErrorDetail::DatabaseInUse:
        return QStringLiteral(
                   "The database %1 is in use by another Kestrel run; wait until it ends.")
            .arg(path);
    case ErrorDetail::LockFailed:
        return QStringLiteral("The database %1 cannot be locked: %2").arg(path, why);
    case ErrorDetail::NotWritable:
        return QStringLiteral("The database %1 cannot be written: %2").arg(path, why);
    case ErrorDetail::NotOpenable:
        return QStringLiteral("The database %1 cannot be opened: %2").arg(path, why);
    case ErrorDetail::NotCreatable:
        return QStringLiteral("The database %1 cannot be created: %2").arg(path, why);
    case ErrorDetail::NotUsable:
        return QStringLiteral("The database %1 cannot be used: %2").arg(path, why);
    // KeptDatabase errors come here before fileMessage, so this detail is told as a database and
    // not with the sentence for input files.
    case ErrorDetail::NotRegularFile:
        return QStringLiteral("The database %1 is not a regular file.").arg(path);
    case ErrorDetail::Unreadable:
        return QStringLiteral("The database %1 cannot be read.").arg(path);
    case ErrorDetail::NoDatabaseOpen:
        return QStringLiteral("No database is open to be saved.");
    case ErrorDetail::NotADatabase:
        return notKestrel(QStringLiteral("not a database"));
    case ErrorDetail::OtherProgramsDatabase:
        return notKestrel(QStringLiteral("another program's database"));
    case ErrorDetail::OtherProgramsTables:
        return notKestrel(QStringLiteral("its tables are not Kestrel's"));
    // Here and for Damaged the engine's text is the reason itself; SystemMessage is not consulted
    // as it is for the cases using why.
    case ErrorDetail::NotKestrel:
        return notKestrel(engine);
    case ErrorDetail::NewerSchema:
        return QStringLiteral(
                   "The database %1 was made by a newer Kestrel (schema %2); it was left as it is.")
            .arg(path, QString::number(data.Version));
    case ErrorDetail::ShorterThanHeader:
        return damaged(QStringLiteral("the file is shorter than its header says"));
    case ErrorDetail::CheckUnanswered:
        return damaged(QStringLiteral("no answer"));
    case ErrorDetail::Damaged:
        return damaged(engine);
    // Names two files: the database and the copy that had to be made before the upgrade.
    case ErrorDetail::UpgradeCopyFailed:
        return QStringLiteral("The database %1 cannot be upgraded: its copy %2 cannot be made "
                              "(%3); it was left as it is.")
            .arg(path, ToQString(data.Copy), engine);
    case ErrorDetail::NoKestrelData:
        return QStringLiteral("The file %1 holds no Kestrel data; it was left as it is.").arg(path);
    // Empty lets JapaneseMessage go on to the file sentences and then to the stored words.
    default:
        return {};
    }
}

// A store list's line that names no store, in the words the window has always shown.
QString storeListMessage(const ErrorData &data) {
    // Holds the part that differs by detail; the place in the list is put before it at the end.
    QString reason;
    switch (data.Detail) {
    case ErrorDetail::NulInLine:
        reason = QStringLiteral("a NUL byte: not a text file");
        break;
    case ErrorDetail::NotAStoreLine:
        reason = QStringLiteral(
            "neither a store id (letters, digits, \".\", \"_\", \"-\") nor a store URL");
        break;
    case ErrorDetail::OtherStoreHost:
        reason =
            QStringLiteral("a URL on another host than the store host ") + ToQString(data.Host);
        break;
    case ErrorDetail::NoStoreIdInUrl:
        reason = QStringLiteral("a store URL without a store id as its first path segment");
        break;
    case ErrorDetail::StoreIdTooLong:
        reason = QStringLiteral("a store id longer than %1 bytes").arg(data.Limit);
        break;
    case ErrorDetail::TooManyStoreIds:
        reason = QStringLiteral("more than 4 GiB of store ids");
        break;
    default:
        return {};
    }
    const QString line = data.Line > 0 ? QStringLiteral("line %1: ").arg(data.Line) : QString();
    return (data.Path.empty() ? QString() : ToQString(data.Path) + QStringLiteral(": ")) + line +
           reason;
}

} // namespace

QString JapaneseMessage(const Error &error) {
    const ErrorData &data = error.Data();
    // The kind's own builder must run before the path test below: database and list errors may
    // carry a path too, and fileMessage does not know their details.
    if (error.Kind() == ErrorKind::KeptDatabase)
        if (QString message = keptDatabaseMessage(data); !message.isEmpty())
            return message;
    if (error.Kind() == ErrorKind::StoreList)
        if (QString message = storeListMessage(data); !message.isEmpty())
            return message;
    // Without a path the file sentences would have a gap where the name belongs, so such an error
    // goes straight to the stored words.
    if (!data.Path.empty())
        if (QString message = fileMessage(error.Kind(), data); !message.isEmpty())
            return message;
    // The rest in the words the run's log and journal keep, as the window has always shown them.
    return ToQString(StoredFailureMessage(error));
}

QString JapaneseMessage(const std::exception &failure) {
    // The cast finds a core Error behind a std::exception reference, as CurrentExceptionMessage
    // passes it; without it the error's data would be ignored and what() shown instead.
    if (const auto *error = dynamic_cast<const Error *>(&failure))
        return JapaneseMessage(*error);
    return ToQString(failure.what());
}

} // namespace kestrel

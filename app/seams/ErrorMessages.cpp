#include "app/seams/ErrorMessages.h"

#include "app/seams/QtText.h"
#include "run/FailureMessage.h"
#include "text/Error.h"

namespace kestrel {
namespace {

// The reason after a file's sentence: the system's words, or for a case the
// system does not word the words the window has always used.
QString reason(const ErrorData &data) {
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
    const QString path = ToQString(data.Path);
    // The window's options are told on its standard error as the command line's are.
    switch (data.Detail) {
    case ErrorDetail::CaFileUnreadable:
        return QStringLiteral("--ca-file %1 cannot be read: %2").arg(path, reason(data));
    case ErrorDetail::CaFileEmpty:
        return QStringLiteral("--ca-file %1 is empty or a folder").arg(path);
    case ErrorDetail::CaFileNoCertificate:
        return QStringLiteral("--ca-file %1 holds no certificate (PEM)").arg(path);
    default:
        break;
    }
    switch (kind) {
    case ErrorKind::InputFile:
        // A file that is no file is told in Japanese, unlike the system's words.
        if (data.Detail == ErrorDetail::NotRegularFile)
            return QStringLiteral("ファイル %1 は開けません。 通常のファイルではありません。 ")
                .arg(path);
        return QStringLiteral("ファイル %1 は開けません。 %2 ").arg(path, reason(data));
    case ErrorKind::OutputFile:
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
        if (data.Detail == ErrorDetail::NulByte)
            return QStringLiteral("ファイル %1 は読み込めません。 %2 行目に NUL 文字があります。 ")
                .arg(path, QString::number(data.Line));
        break;
    default:
        break;
    }
    return {};
}

} // namespace

QString JapaneseMessage(const Error &error) {
    const ErrorData &data = error.Data();
    if (!data.Path.empty())
        if (QString message = fileMessage(error.Kind(), data); !message.isEmpty())
            return message;
    // The rest in the words the run's log and journal keep, as the window has always shown them.
    return ToQString(StoredFailureMessage(error));
}

QString JapaneseMessage(const std::exception &failure) {
    if (const auto *error = dynamic_cast<const Error *>(&failure))
        return JapaneseMessage(*error);
    return ToQString(failure.what());
}

} // namespace kestrel

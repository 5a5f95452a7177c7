/*
 * Turns a failure into the text of one error box. RunCommand's catch-all leads through
 * ShowCurrentFailure to CurrentFailureText, which rethrows the exception in flight and sorts it by
 * type; a core Error goes on to ErrorText, which picks a lead by detail and kind. Both functions
 * that rethrow need an exception being handled, since a bare throw outside a handler ends the
 * program.
 */
#include "app/seams/ErrorDisplay.h"

#include "app/seams/Dialogs.h"
#include "app/seams/ErrorMessages.h"
#include "app/seams/QtText.h"
#include "text/Error.h"

#include <new>

namespace kestrel {

// The comparison is by character code: "failed" becomes "failed.", while a text ending in ".", ")"
// or a blank stays as it is, as does an empty one.
QString DefaultErrorText(const QString &message) {
    if (!message.isEmpty() && message.back() > QLatin1Char('.'))
        return message + QLatin1Char('.');
    return message;
}

QString CurrentExceptionMessage() {
    try {
        throw;
    } catch (const std::exception &e) {
        return JapaneseMessage(e);
    } catch (...) {
        return QStringLiteral("不明なエラーが発生しました。");
    }
}

namespace {

// Whether the window words failures of that kind in Japanese itself, so that no
// lead goes above them; the others come in the engine's or the core's words.
bool toldInJapanese(ErrorKind kind) {
    switch (kind) {
    case ErrorKind::InputFile:
    case ErrorKind::OutputFile:
    case ErrorKind::WriteFailed:
    case ErrorKind::DeleteFailed:
    case ErrorKind::Decoding:
        return true;
    default:
        return false;
    }
}

QString diskFullLead() {
    return QStringLiteral("ディスクがいっぱいのため、データベースに書き込めませんでした。"
                          "ディスクの空きを増やしてからやり直してください。");
}

// An empty message leaves the lead alone, without the blank line that otherwise parts the two.
QString withLead(const QString &lead, const QString &message) {
    return message.isEmpty() ? lead : lead + QStringLiteral("\n\n") + DefaultErrorText(message);
}

} // namespace

QString FailureText(const QString &message, bool database) {
    // Looks for the engine's wording because a plain exception brings no ErrorDetail; a match
    // outranks the database flag.
    if (message.contains(QStringLiteral("database or disk is full")))
        return withLead(diskFullLead(), message);
    return withLead(database ? QStringLiteral("データベースの処理に失敗しました。")
                             : QStringLiteral("エラーが発生しました。"),
                    message);
}

QString ErrorText(const Error &error) {
    if (toldInJapanese(error.Kind()))
        return DefaultErrorText(JapaneseMessage(error));
    // Tested before the kind, so a full disk met during, say, a Database failure gets the disk
    // lead.
    if (error.Data().Detail == ErrorDetail::DiskFull)
        return withLead(diskFullLead(), JapaneseMessage(error));
    switch (error.Kind()) {
    case ErrorKind::DiskFull:
        return withLead(diskFullLead(), JapaneseMessage(error));
    case ErrorKind::Database:
    case ErrorKind::KeptDatabase:
    case ErrorKind::StoreKeeping:
        return FailureText(JapaneseMessage(error), true);
    case ErrorKind::AppIdRefused:
        return withLead(
            QStringLiteral(
                "商品検索サービスがアプリケーション ID を受け付けませんでした。"
                "ID が正しいか、1 日のリクエスト数の上限に達していないか確認してください。"),
            JapaneseMessage(error));
    case ErrorKind::SearchBudgetSpent:
        return withLead(
            QStringLiteral("商品検索サービスの本日（日本時間）のリクエスト数の上限に達しました。"
                           "上限は日本時間の午前 0 時に戻ります。"),
            JapaneseMessage(error));
    // The file and decoding kinds have returned above through toldInJapanese; they stand here so
    // that the switch names its kinds without a default.
    case ErrorKind::Option:
    case ErrorKind::Rules:
    case ErrorKind::StoreList:
    case ErrorKind::InputFile:
    case ErrorKind::OutputFile:
    case ErrorKind::WriteFailed:
    case ErrorKind::DeleteFailed:
    case ErrorKind::Decoding:
    case ErrorKind::Network:
    case ErrorKind::Stopped:
    case ErrorKind::SearchAnswer:
    case ErrorKind::Internal:
        break;
    }
    return FailureText(JapaneseMessage(error), false);
}

QString CurrentFailureText() {
    try {
        // bad_alloc must come before std::exception, its base, or memory exhaustion would be told
        // as a general error.
        throw;
    } catch (const std::bad_alloc &) {
        return QStringLiteral("メモリが足りません。");
    } catch (const Error &e) {
        return ErrorText(e);
    } catch (const std::exception &e) {
        return FailureText(ToQString(e.what()), false);
    } catch (...) {
        return QStringLiteral("不明なエラーが発生しました。");
    }
}

void ShowError(IDialogs &dialogs, QWidget *parent, const QString &message) {
    dialogs.Error(parent, DefaultErrorText(message));
}

void ShowCurrentFailure(IDialogs &dialogs, QWidget *parent) {
    dialogs.Error(parent, CurrentFailureText());
}

} // namespace kestrel

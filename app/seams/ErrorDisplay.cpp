#include "app/seams/ErrorDisplay.h"

#include "app/seams/Dialogs.h"
#include "app/seams/QtText.h"
#include "text/Error.h"

#include <new>

namespace kestrel {

QString DefaultErrorText(const QString &message) {
    if (!message.isEmpty() && message.back() > QLatin1Char('.'))
        return message + QLatin1Char('.');
    return message;
}

QString CurrentExceptionMessage() {
    try {
        throw;
    } catch (const std::exception &e) {
        return ToQString(e.what());
    } catch (...) {
        return QStringLiteral("不明なエラーが発生しました。");
    }
}

namespace {

// Whether the text already speaks to the user in Japanese (kana or kanji).
bool isJapanese(const QString &text) {
    for (const QChar c : text)
        if ((c.unicode() >= 0x3040 && c.unicode() <= 0x30FF) ||
            (c.unicode() >= 0x4E00 && c.unicode() <= 0x9FFF))
            return true;
    return false;
}

QString diskFullLead() {
    return QStringLiteral("ディスクがいっぱいのため、データベースに書き込めませんでした。"
                          "ディスクの空きを増やしてからやり直してください。");
}

QString withLead(const QString &lead, const QString &message) {
    if (isJapanese(message))
        return DefaultErrorText(message);
    return message.isEmpty() ? lead : lead + QStringLiteral("\n\n") + DefaultErrorText(message);
}

} // namespace

QString FailureText(const QString &message, bool database) {
    if (message.contains(QStringLiteral("database or disk is full")))
        return withLead(diskFullLead(), message);
    return withLead(database ? QStringLiteral("データベースの処理に失敗しました。")
                             : QStringLiteral("エラーが発生しました。"),
                    message);
}

QString ErrorText(const Error &error) {
    switch (error.Kind()) {
    case ErrorKind::DiskFull:
        return withLead(diskFullLead(), ToQString(error.what()));
    case ErrorKind::Database:
    case ErrorKind::KeptDatabase:
    case ErrorKind::StoreKeeping:
        return FailureText(ToQString(error.what()), true);
    case ErrorKind::AppIdRefused:
        return withLead(
            QStringLiteral(
                "商品検索サービスがアプリケーション ID を受け付けませんでした。"
                "ID が正しいか、1 日のリクエスト数の上限に達していないか確認してください。"),
            ToQString(error.what()));
    case ErrorKind::SearchBudgetSpent:
        return withLead(
            QStringLiteral("商品検索サービスの本日（日本時間）のリクエスト数の上限に達しました。"
                           "上限は日本時間の午前 0 時に戻ります。"),
            ToQString(error.what()));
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
    return FailureText(ToQString(error.what()), false);
}

QString CurrentFailureText() {
    try {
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

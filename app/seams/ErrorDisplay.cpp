#include "app/seams/ErrorDisplay.h"

#include "app/seams/Dialogs.h"
#include "app/seams/QtText.h"
#include "run/StoreSink.h"
#include "store/DatabaseLock.h"
#include "store/Sqlite.h"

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

} // namespace

QString FailureText(const QString &message, bool database) {
    if (isJapanese(message))
        return DefaultErrorText(message);
    QString lead = QStringLiteral("エラーが発生しました。");
    if (message.contains(QStringLiteral("database or disk is full")))
        lead = QStringLiteral("ディスクがいっぱいのため、データベースに書き込めませんでした。"
                              "ディスクの空きを増やしてからやり直してください。");
    else if (database)
        lead = QStringLiteral("データベースの処理に失敗しました。");
    return message.isEmpty() ? lead : lead + QStringLiteral("\n\n") + DefaultErrorText(message);
}

QString CurrentFailureText() {
    try {
        throw;
    } catch (const std::bad_alloc &) {
        return QStringLiteral("メモリが足りません。");
    } catch (const sqlite::EDatabaseError &e) {
        return FailureText(ToQString(e.what()), true);
    } catch (const EKeptDatabaseError &e) {
        return FailureText(ToQString(e.what()), true);
    } catch (const ERunStoreError &e) {
        return FailureText(ToQString(e.what()), true);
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

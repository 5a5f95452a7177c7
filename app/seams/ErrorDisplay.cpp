#include "app/seams/ErrorDisplay.h"

#include "app/seams/Dialogs.h"
#include "app/seams/QtText.h"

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

void ShowError(IDialogs &dialogs, QWidget *parent, const QString &message) {
    dialogs.Error(parent, DefaultErrorText(message));
}

} // namespace kestrel

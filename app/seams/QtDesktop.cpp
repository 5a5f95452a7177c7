#include "app/seams/QtDesktop.h"

#include "app/seams/HelpWindow.h"

#include <QDesktopServices>
#include <QProcess>
#include <QUrl>

namespace kestrel {

void TQtDesktop::StartDetached(const QString &program) {
    QProcess::startDetached(program, {});
}

bool TQtDesktop::OpenUrl(const QUrl &url) {
    return QDesktopServices::openUrl(url);
}

void TQtDesktop::ShowHelp(QWidget *parent, const QString &helpFile, int topic) {
    THelpWindow::Show(parent, helpFile, topic);
}

} // namespace kestrel

/*
 * Passes the desktop requests on to Qt and to the program's own help window, keeping no state;
 * StartDetached drops the result of the start.
 */
#include "app/seams/QtDesktop.h"

#include "app/seams/HelpWindow.h"

#include <QDesktopServices>
#include <QProcess>
#include <QUrl>

namespace kestrel {

void QtDesktop::StartDetached(const QString &program) {
    QProcess::startDetached(program, {});
}

bool QtDesktop::OpenUrl(const QUrl &url) {
    return QDesktopServices::openUrl(url);
}

void QtDesktop::ShowHelp(QWidget *parent, const QString &helpFile, int topic) {
    HelpWindow::Show(parent, helpFile, topic);
}

} // namespace kestrel

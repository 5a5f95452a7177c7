// The program entry: the application titled "Kestrel" and its main window.
#include "app/gui/Icons.h"
#include "app/seams/QtDesktop.h"
#include "app/seams/QtDialogs.h"
#include "app/gui/QtTranslations.h"
#ifdef Q_OS_LINUX
#include "app/gui/TerminationSignals.h"
#endif
#include "app/gui/UnitFormMain.h"

#include <QApplication>

#include <csignal>

int main(int argc, char *argv[]) {
#ifdef Q_OS_LINUX
    kestrel::TTerminationSignals::Block();
#endif
#ifdef Q_OS_UNIX
    // A closed pipe on stdout or stderr must not end the window (and its run).
    std::signal(SIGPIPE, SIG_IGN);
#endif
    QApplication app(argc, argv);
    kestrel::InstallQtTranslations(app);
    QApplication::setApplicationName(QString::fromUtf16(kestrel::ApplicationTitle));
    QApplication::setWindowIcon(QIcon(kestrel::ProgramIconPixmap()));

    kestrel::TQtDialogs dialogs;
    kestrel::TQtDesktop desktop;
    kestrel::TFormMain formMain(dialogs, desktop);
#ifdef Q_OS_LINUX
    kestrel::TTerminationSignals termination;
    QObject::connect(&termination, &kestrel::TTerminationSignals::terminationRequested, &formMain,
                     &QWidget::close);
#endif
    formMain.show();
    return QApplication::exec();
}

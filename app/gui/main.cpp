// The program entry: the application titled "Kestrel" and its main window.
#include "app/gui/Icons.h"
#include "app/seams/QtDesktop.h"
#include "app/seams/QtDialogs.h"
#ifdef Q_OS_LINUX
#include "app/gui/TerminationSignals.h"
#endif
#include "app/gui/UnitFormMain.h"

#include <QApplication>

int main(int argc, char *argv[]) {
#ifdef Q_OS_LINUX
    kestrel::TTerminationSignals::Block();
#endif
    QApplication app(argc, argv);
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

// The program entry: the application titled "Kestrel" and its main window.
#include "app/gui/Icons.h"
#include "app/gui/QtDesktop.h"
#include "app/gui/QtDialogs.h"
#include "app/gui/UnitFormMain.h"

#include <QApplication>

int main(int argc, char *argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QString::fromUtf16(kestrel::ApplicationTitle));
    QApplication::setWindowIcon(QIcon(kestrel::ProgramIconPixmap()));

    kestrel::TQtDialogs dialogs;
    kestrel::TQtDesktop desktop;
    kestrel::TFormMain formMain(dialogs, desktop);
    formMain.show();
    return QApplication::exec();
}

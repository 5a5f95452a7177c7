// The program entry: the application titled "Kestrel" and its main window.
#include "app/gui/Icons.h"
#include "app/gui/QtTranslations.h"
#include "app/gui/RunPreferences.h"
#include "app/seams/QtDesktop.h"
#include "app/seams/QtDialogs.h"
#ifdef Q_OS_LINUX
#include "app/gui/TerminationSignals.h"
#endif
#include "app/gui/UnitFormMain.h"

#include "collect/ReadingRules.h"
#include "collect/RunOptions.h"

#include <QApplication>
#include <QFile>

#include <iostream>
#include <optional>
#include <string>

namespace {

// "--rules FILE" and "--ca-file FILE" among the arguments Qt leaves. A CA file
// that cannot be read, or an option without its file, ends the program with
// status 2; a rules file is checked by the window, which opens all the same.
struct TCommandLine {
    kestrel::TRunOptions runOptions;
    std::optional<QString> rulesFile;
};

std::optional<TCommandLine> commandLineFrom(const QStringList &arguments) {
    TCommandLine commandLine;
    std::optional<std::string> caFile;
    try {
        for (qsizetype i = 1; i < arguments.size(); ++i) {
            const QString &arg = arguments[i];
            if (arg != u"--rules" && arg != u"--ca-file")
                continue;
            if (i + 1 >= arguments.size())
                throw kestrel::EOptionError(arg.toStdString() + " needs a file");
            if (arg == u"--rules")
                commandLine.rulesFile = arguments[++i];
            else
                caFile = QFile::encodeName(arguments[++i]).toStdString();
        }
        commandLine.runOptions = kestrel::LoadRunOptions(std::nullopt, caFile);
        return commandLine;
    } catch (const std::runtime_error &e) {
        std::cerr << e.what() << '\n';
        return std::nullopt;
    }
}

} // namespace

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
    auto commandLine = commandLineFrom(QApplication::arguments());
    if (!commandLine)
        return 2;

    kestrel::TQtDialogs dialogs;
    kestrel::TQtDesktop desktop;
    kestrel::TFormMain formMain(dialogs, desktop);
    formMain.SetRunOptions(std::move(commandLine->runOptions));
    formMain.SetSettingsFile(kestrel::UserSettingsFile());
    if (commandLine->rulesFile)
        formMain.SetCommandLineRules(*commandLine->rulesFile);
#ifdef Q_OS_LINUX
    kestrel::TTerminationSignals termination;
    QObject::connect(&termination, &kestrel::TTerminationSignals::terminationRequested, &formMain,
                     &QWidget::close);
#endif
    formMain.show();
    return QApplication::exec();
}

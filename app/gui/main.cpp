// The program entry: the application titled "Kestrel" and its main window.
#include "app/gui/Icons.h"
#include "app/gui/QtTranslations.h"
#include "app/gui/RunPreferences.h"
#include "app/seams/ErrorMessages.h"
#include "app/seams/QtDesktop.h"
#include "app/seams/QtDialogs.h"
#include "app/seams/QtText.h"
#ifdef Q_OS_LINUX
#include "app/gui/TerminationSignals.h"
#endif
#include "app/gui/MainWindow.h"

#include "collect/CollectSettings.h"
#include "pages/ReadingRules.h"

#include "BuildConfig.h"

#include <QApplication>
#include <QFile>

#include <cstring>
#include <iostream>
#include <optional>
#include <string>

namespace {

const char *const Usage =
    "使い方: kestrel [--rules ルールファイル] [--ca-file 証明書ファイル]\n"
    "\n"
    "Yahoo!ショッピングのストア情報を収集するウィンドウを開きます。\n"
    "\n"
    "  --rules FILE    ページの読み取りルール（JSON）を FILE から読み込みます\n"
    "  --ca-file FILE  システムの証明書に加えて信頼する認証局（PEM）\n"
    "  --help          この説明を表示して終了します\n"
    "  --version       バージョンを表示して終了します\n"
    "\n"
    "ウィンドウを使わない収集と出力は kestrel-cli で行えます（kestrel-cli "
    "--help）。\n";

// "--help" and "--version" are answered on stdout without a window (nor a display).
bool printedInformation(int argc, char *argv[]) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0) {
            // The same two numbers the About box names.
            std::cout << "Kestrel " << KESTREL_PRODUCT_VERSION << '\n'
                      << "製品バージョン: " << KESTREL_PRODUCT_VERSION << '\n'
                      << "ファイルバージョン: " << KESTREL_FILE_VERSION << '\n';
            return true;
        }
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::cout << Usage;
            return true;
        }
    }
    return false;
}

// "--rules FILE" and "--ca-file FILE" among the arguments Qt leaves. A CA file
// that cannot be read, an option without its file, or an unknown one (after the
// usage) ends the program with status 2; a rules file is checked by the window, which opens all the
// same.
struct CommandLine {
    kestrel::CollectSettings runOptions;
    std::optional<QString> rulesFile;
};

std::optional<CommandLine> commandLineFrom(const QStringList &arguments) {
    CommandLine commandLine;
    std::optional<std::string> caFile;
    try {
        for (qsizetype i = 1; i < arguments.size(); ++i) {
            const QString &arg = arguments[i];
            // Qt has taken its own options out; anything else left is a mistake.
            if (arg != u"--rules" && arg != u"--ca-file") {
                std::cerr << "kestrel: 不明なオプションです: " << arg.toStdString() << "\n\n"
                          << Usage;
                return std::nullopt;
            }
            if (i + 1 >= arguments.size())
                throw kestrel::Error(kestrel::ErrorKind::Option,
                                     arg.toStdString() + " needs a file");
            if (arg == u"--rules")
                commandLine.rulesFile = arguments[++i];
            else
#ifdef Q_OS_WIN
                caFile = arguments[++i].toStdString(); // the core's paths are UTF-8 there
#else
                caFile = QFile::encodeName(arguments[++i]).toStdString();
#endif
        }
        commandLine.runOptions = kestrel::LoadCollectSettings(std::nullopt, caFile);
        return commandLine;
    } catch (const kestrel::Error &e) {
        std::cerr << kestrel::ToUtf8(kestrel::JapaneseMessage(e)) << '\n';
        return std::nullopt;
    } catch (const std::runtime_error &e) {
        std::cerr << e.what() << '\n';
        return std::nullopt;
    }
}

} // namespace

#include <csignal>

int main(int argc, char *argv[]) {
#ifdef Q_OS_LINUX
    kestrel::TerminationSignals::Block();
#endif
#ifdef Q_OS_UNIX
    // A closed pipe on stdout or stderr must not end the window (and its run).
    std::signal(SIGPIPE, SIG_IGN);
#endif
    if (printedInformation(argc, argv))
        return 0;
    QApplication app(argc, argv);
    kestrel::InstallQtTranslations(app);
    QApplication::setApplicationName(QString::fromUtf16(kestrel::ApplicationTitle));
    QApplication::setWindowIcon(QIcon(kestrel::ProgramIconPixmap()));
    auto commandLine = commandLineFrom(QApplication::arguments());
    if (!commandLine)
        return 2;

    kestrel::QtDialogs dialogs;
    kestrel::QtDesktop desktop;
    kestrel::MainWindow formMain(dialogs, desktop);
    formMain.SetRunOptions(std::move(commandLine->runOptions));
    formMain.SetSettingsFile(kestrel::UserSettingsFile());
    if (commandLine->rulesFile)
        formMain.SetCommandLineRules(*commandLine->rulesFile);
#ifdef Q_OS_LINUX
    kestrel::TerminationSignals termination;
    QObject::connect(&termination, &kestrel::TerminationSignals::terminationRequested, &formMain,
                     &kestrel::MainWindow::CloseKeepingData);
#endif
    formMain.show();
    return QApplication::exec();
}

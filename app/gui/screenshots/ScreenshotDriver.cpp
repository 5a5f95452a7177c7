// Saves pictures of Kestrel's windows for the documentation:
//   kestrel-screenshots [--today RULES_FILE CA_FILE] OUT_DIR [SUB_CATEGORY_ID...]
// Runs the main window on the mall named by KESTREL_MALL_HOST/KESTREL_STORE_HOST
// (tools/screenshots.sh starts the demo mall), collects the given
// sub-categories (default: the first two lines), and writes main-opening.png, main-running.png,
// main-grid.png, main-grid-marks.png, main-log.png, check-list.png, about.png and help.png.
// With --today, the window on today's shape of the mall instead: the item search
// service chosen with the rules file, the test authority trusted, and today-opening.png,
// today-running.png, today-grid.png and today-log.png written.
#include "app/gui/AboutBox.h"
#include "app/gui/CategoryListPart.h"
#include "app/gui/CheckListEditor.h"
#include "app/gui/CollectCommands.h"
#include "app/gui/GridPart.h"
#include "app/gui/Icons.h"
#include "app/gui/MainWindow.h"
#include "app/gui/StoreGridModel.h"
#include "app/seams/Desktop.h"
#include "app/seams/Dialogs.h"
#include "app/seams/HelpWindow.h"
#include "collect/CollectSettings.h"
#include "store/CheckListTable.h"
#include "store/Database.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QScrollBar>
#include <QSettings>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <functional>
#include <mutex>

using namespace kestrel;

namespace {

// Nobody is there to answer: notices go to stderr, questions are declined.
class UnattendedDialogs final : public IDialogs {
public:
    void Information(QWidget *, const QString &text) override { report("information", text); }
    void Warning(QWidget *, const QString &text) override { report("warning", text); }
    void Error(QWidget *, const QString &text) override { report("error", text); }
    Answer Confirm(QWidget *, const QString &text) override {
        report("confirm", text);
        return Answer::Cancel;
    }
    int Choose(QWidget *, Icon, const QString &text, const QStringList &, int escape) override {
        report("choose", text);
        return escape;
    }
    QString SaveFileName(QWidget *, const FileDialogOptions &, QString *) override { return {}; }
    QString OpenFileName(QWidget *, const FileDialogOptions &) override { return {}; }

private:
    static void report(const char *kind, const QString &text) {
        std::fprintf(stderr, "%s: %s\n", kind, text.toUtf8().constData());
    }
};

class NoDesktop final : public IDesktop {
public:
    void StartDetached(const QString &) override {}
    bool OpenUrl(const QUrl &) override { return true; }
    void ShowHelp(QWidget *, const QString &, int) override {}
};

void settle(int milliseconds = 300) {
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

bool waitFor(const std::function<bool()> &condition, int timeoutMs) {
    for (int waited = 0; waited < timeoutMs; waited += 50) {
        if (condition())
            return true;
        settle(50);
    }
    return condition();
}

bool save(QWidget *widget, const QDir &folder, const QString &name) {
    const QString file = folder.filePath(name);
    const bool saved = widget->grab().save(file, "PNG");
    std::fprintf(stderr, "%s %s\n", saved ? "saved" : "could not save", file.toUtf8().constData());
    return saved;
}

// Photographs a modal window of type T once it shows, then closes it.
template <class T> void whenShown(const QDir &folder, const QString &name, bool *saved) {
    auto *timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer, folder, name, saved] {
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            if (auto *window = qobject_cast<T *>(widget); window && window->isVisible()) {
                timer->stop();
                timer->deleteLater();
                settle();
                *saved = save(window, folder, name);
                window->reject();
                return;
            }
        }
    });
    timer->start(50);
}

} // namespace

int main(int argc, char *argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QString::fromUtf16(ApplicationTitle));
    QApplication::setWindowIcon(QIcon(ProgramIconPixmap()));
    // Today's shape: the rules and the authority come before the usual arguments.
    const bool today = argc > 1 && QByteArray(argv[1]) == "--today";
    QString todayRules;
    QString todayAuthority;
    if (today) {
        if (argc < 5) {
            std::fprintf(stderr, "usage: kestrel-screenshots --today RULES_FILE CA_FILE OUT_DIR "
                                 "[SUB_CATEGORY_ID...]\n");
            return 2;
        }
        todayRules = QString::fromLocal8Bit(argv[2]);
        todayAuthority = QString::fromLocal8Bit(argv[3]);
        argv += 3;
        argc -= 3;
    }
    if (argc < 2) {
        std::fprintf(stderr, "usage: kestrel-screenshots [--today RULES_FILE CA_FILE] OUT_DIR "
                             "[SUB_CATEGORY_ID...]\n");
        return 2;
    }
    const QString prefix = today ? QStringLiteral("today-") : QStringLiteral("main-");
    QDir folder(QString::fromLocal8Bit(argv[1]));
    if (!folder.mkpath(QStringLiteral(".")))
        return 1;

    UnattendedDialogs dialogs;
    NoDesktop desktop;
    MainWindow form(dialogs, desktop);
    form.SetDataFolder({}); // the pictures show the window as it first opens
    QTemporaryDir settingsFolder;
    if (today) {
        // As a user who chose the item search service with today's rules.
        const QString settingsFile = settingsFolder.filePath(QStringLiteral("kestrel.ini"));
        {
            QSettings settings(settingsFile, QSettings::IniFormat);
            settings.setValue(QStringLiteral("run/source"), QStringLiteral("item_search"));
            settings.setValue(QStringLiteral("run/rules_file"), todayRules);
        }
        form.SetRunOptions(LoadCollectSettings(std::nullopt, todayAuthority.toStdString()));
        form.SetSettingsFile(settingsFile);
    }
    bool started = false;
    QObject::connect(&form, &MainWindow::startupFinished, [&](bool ok) { started = ok; });
    form.show();
    if (!waitFor([&] { return started; }, 20000))
        return 1;
    settle();
    // The window as it first opens, at its own size.
    bool opened = save(&form, folder, prefix + QStringLiteral("opening.png"));

    // Tick the requested sub-categories and show the first of them.
    const auto &categories = form.CategoryList().Categories();
    QListWidget *list = form.Ui().CategoryList;
    int firstTicked = -1;
    for (int i = 0; i < list->count(); ++i) {
        bool wanted = argc <= 2 ? i < 2 : false;
        for (int a = 2; a < argc; ++a)
            wanted = wanted || QByteArray(argv[a]).toInt() ==
                                   categories[static_cast<std::size_t>(i)].SubCategoryId;
        if (wanted) {
            list->item(i)->setCheckState(Qt::Checked);
            if (firstTicked < 0)
                firstTicked = i;
        }
    }
    if (firstTicked < 0)
        return 1;
    list->setCurrentRow(firstTicked);

    bool finished = false;
    QObject::connect(&form, &MainWindow::runFinished, [&] { finished = true; });
    form.Collect().StartCollection();
    waitFor([&] { return form.Ui().StoreProgress->value() >= 20 || finished; }, 60000);
    bool ok = save(&form, folder, prefix + QStringLiteral("running.png"));
    if (!waitFor([&] { return finished; }, 600000))
        return 1;

    if (today) {
        // The grid of the first line, then the log with the run's warnings.
        form.CategoryList().ShowSelectedStores();
        settle();
        ok = save(&form, folder, QStringLiteral("today-grid.png")) && ok;
        form.Ui().Tabs->setCurrentWidget(form.Ui().LogTab);
        settle();
        ok = save(&form, folder, QStringLiteral("today-log.png")) && ok;
        form.close();
        return ok && opened ? 0 : 1;
    }

    // Mark a few stores so the check-list column shows its marks.
    {
        const StoreGridModel &model = form.Grid().Model();
        std::vector<std::string> ids;
        for (int row = 1; row < model.rowCount() && ids.size() < 3; row += 3)
            ids.push_back(model.data(model.index(row, 0))
                              .toString()
                              .section(QLatin1Char('/'), 3, 3)
                              .toStdString());
        CheckListTable(form.database()->Connection()).Replace(ids);
    }
    form.CategoryList().ShowSelectedStores();
    settle();
    ok = save(&form, folder, QStringLiteral("main-grid.png")) && ok;
    // The far end of the grid: the check-list column with its marks.
    QTableView *grid = form.Ui().StoreGrid;
    grid->setFocus();
    grid->setCurrentIndex(grid->model()->index(1, StoreGridModel::CheckListColumn));
    grid->horizontalScrollBar()->setValue(grid->horizontalScrollBar()->maximum());
    settle();
    ok = save(&form, folder, QStringLiteral("main-grid-marks.png")) && ok;
    form.Ui().Tabs->setCurrentWidget(form.Ui().LogTab);
    settle();
    ok = save(&form, folder, QStringLiteral("main-log.png")) && ok;
    form.Ui().Tabs->setCurrentWidget(form.Ui().GridTab);

    bool editorSaved = false;
    whenShown<CheckListEditor>(folder, QStringLiteral("check-list.png"), &editorSaved);
    form.EditCheckList();
    bool aboutSaved = false;
    whenShown<AboutBox>(folder, QStringLiteral("about.png"), &aboutSaved);
    form.HandleSystemCommand(201);

    // The program's own help file, beside this driver.
    const QString helpFile = MainWindow::HelpFileOf(
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("kestrel")));
    HelpWindow *help = HelpWindow::Show(&form, helpFile, 152);
    help->resize(700, 520);
    settle();
    help->ShowTopic(helpFile, 152);
    settle();
    ok = save(help, folder, QStringLiteral("help.png")) && ok;
    help->close();

    form.close();
    return ok && opened && editorSaved && aboutSaved ? 0 : 1;
}

/*
 * Builds the main window from its parts, connects their signals and the menu commands, and runs
 * start-up and closing. The constructor makes each part before the ones that take a reference to
 * it, and the parts that need the data share one session. The first show restores the window's
 * state and queues InitializeOnIdle, which makes the database, fills the category list, loads the
 * settings and reports the outcome through startupFinished. Menu commands run inside RunCommand
 * and are handed to the part that does the work, while the keeping part decides whether the window
 * may close.
 */
#include "app/gui/MainWindow.h"

#include "app/gui/CategoryListPart.h"
#include "app/gui/CollectCommands.h"
#include "app/gui/ExportPart.h"
#include "app/gui/GridPart.h"
#include "app/gui/KeepingPart.h"
#include "app/gui/ListFile.h"
#include "app/gui/ListFilePart.h"
#include "app/gui/RulesPart.h"
#include "app/gui/RunPart.h"
#include "app/seams/Dialogs.h"
#include "app/seams/ErrorDisplay.h"
#include "store/Database.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QTimer>

#ifdef Q_OS_WIN
#include "app/gui/SystemMenuWin.h"
#endif

namespace kestrel {

MainWindow::MainWindow(IDialogs &dialogs, IDesktop &desktop, DatabaseFactory createDatabase,
                       QWidget *parent)
    : QMainWindow(parent), m_dialogs(dialogs), m_desktop(desktop),
      m_createDatabase(std::move(createDatabase)), m_leftovers(dialogs, this) {
    setObjectName(QStringLiteral("MainWindow"));
    // The widgets must exist before the first part is made, since the parts are given references
    // to them.
    m_ui.SetupUi(this);
    m_grid = std::make_unique<GridPart>(m_ui, m_storeRows, dialogs, desktop, this);
    m_categories = std::make_unique<CategoryListPart>(*m_ui.CategoryList, *m_ui.StoreCountLabel,
                                                      m_session, *m_grid, dialogs, this);
    m_rules = std::make_unique<RulesPart>(dialogs, this);
    // Given the window as its parent instead of being held by a unique_ptr. It comes before the
    // export part, which takes its ChangeColumns action.
    m_listCommands = new ListCommands(this);
    m_export = std::make_unique<ExportPart>(m_session, *m_listCommands->ChangeColumns(), dialogs,
                                            desktop, this);
    m_run = std::make_unique<RunPart>(m_ui, m_session, *m_categories, *m_rules, dialogs, this);
    m_keeping = std::make_unique<KeepingPart>(
        m_session, KeepingPart::Parts{*m_categories, *m_export, *m_run, *m_rules},
        *m_ui.MainSplitter, dialogs, desktop, this);
    m_lists = std::make_unique<ListFilePart>(
        m_session, *m_listCommands, ListFilePart::Parts{*m_categories, *m_grid, *m_keeping, *m_run},
        dialogs, this);
    connectParts();
    m_collect = std::make_unique<CollectCommands>(
        m_session, CollectCommands::Parts{*m_categories, *m_rules, *m_run, *m_keeping}, dialogs,
        this);
    connectCommands();

    setWindowTitle(QApplication::applicationName());
    m_helpFile = HelpFileOf(QCoreApplication::applicationFilePath());
#ifdef Q_OS_WIN
    // winId() makes Qt create the native window if there is none yet, so its system menu can be
    // extended before the first show.
    AppendSystemMenuEntries(winId());
#endif
    // Starts the controls in the idle state. The parts are connected by now, so a runningChanged
    // sent from here would reach the list commands.
    m_run->SetRunning(false);
    layOutRunSettingsMenu();
    // The session is made once the window is on screen.
    m_initializePending = true;
}

// Defined here because the header only forward-declares the parts, and a unique_ptr needs the
// complete type to destroy its object.
MainWindow::~MainWindow() = default;

void MainWindow::layOutRunSettingsMenu() {
    // After ファイル, before the window's and the help's menus.
    auto *menu = new QMenu(QStringLiteral("収集の設定(&S)"), this);
    menu->setObjectName(QStringLiteral("MenuRunSettings"));
    const QList<QAction *> menus = menuBar()->actions();
    // value(1) is the second menu, so the new one lands between the first and the second. With
    // fewer than two menus it is null, and insertMenu then adds at the end.
    menuBar()->insertMenu(menus.value(1), menu);
    menu->addAction(m_collect->ActionStoreListCollect());
    menu->addAction(m_rules->ActionRulesOpen());
    menu->addSeparator();
    menu->addAction(m_export->ActionFormulaGuard());
    menu->addAction(m_export->ActionMergeDuplicates());
    menu->addSeparator();
    menu->addAction(m_rules->ActionSettings());
    m_listCommands->AddTo(m_ui.FileMenu, m_ui.FileMenuListsEnd);
    statusBar()->addPermanentWidget(m_rules->LabelRules());
}

void MainWindow::connectParts() {
    connect(m_run.get(), &RunPart::storeStored, m_keeping.get(), &KeepingPart::StoreStored);
    // ListOpen is read when the signal arrives, so a list opened since the connection was made is
    // taken into account.
    connect(m_run.get(), &RunPart::runningChanged, m_listCommands,
            [this](bool running) { m_listCommands->SetState(m_session.ListOpen(), running); });
    connect(m_run.get(), &RunPart::finished, this, [this] {
        // Sent first, so directly connected listeners have finished before AfterRun begins.
        emit runFinished();
        m_keeping->AfterRun();
    });
    connect(m_export.get(), &ExportPart::exported, m_keeping.get(), &KeepingPart::Forget);
}

void MainWindow::connectCommands() {
    const std::pair<QAction *, std::function<void()>> commands[] = {
        {m_ui.ActionSearchStart, [this] { m_collect->StartCollection(); }},
        {m_ui.ActionSearchStop, [this] { m_run->RequestStop(); }},
        {m_ui.ActionCategorySelectAll, [this] { m_categories->SetAllTicks(true); }},
        {m_ui.ActionCategorySelectNone, [this] { m_categories->SetAllTicks(false); }},
        {m_ui.ActionExportCsv, [this] { ExportChecked(); }},
        {m_ui.ActionEditCheckList, [this] { EditCheckList(); }},
        {m_ui.ActionHelpShow, [this] { OpenHelp(); }},
        {m_ui.ActionDatabaseClear, [this] { m_keeping->ClearDatabase(); }},
        {m_listCommands->Update(), [this] { m_collect->UpdateList(); }},
    };
    for (const auto &[action, handler] : commands) {
        // Each connection holds its own copy of the handler, since the table ends with this
        // method. The handlers look up the parts only when triggered.
        connect(action, &QAction::triggered, this,
                [this, handler = handler] { RunCommand(m_dialogs, this, handler); });
    }
    for (QAction *entry : {m_ui.SystemMenuAbout, m_ui.SystemMenuHelp, m_ui.SystemMenuClear}) {
        // The entry's data holds the same id that the native window menu sends, so both ways end
        // in the same switch.
        connect(entry, &QAction::triggered, this,
                [this, entry] { HandleSystemCommand(entry->data().toInt()); });
    }
}

void MainWindow::SetRunOptions(CollectSettings options) {
    m_rules->SetRunOptions(std::move(options));
}

void MainWindow::SetSettingsFile(const QString &file) {
    m_rules->SetSettingsFile(file);
}

void MainWindow::SetCommandLineRules(const QString &file) {
    m_rules->SetCommandLineRules(file);
}

void MainWindow::SetProgramFolder(const QString &folder) {
    m_rules->SetProgramFolder(folder);
}

void MainWindow::CloseKeepingData() {
    m_keeping->CloseKeepingData();
}

// Only the last extension is replaced: "kestrel.exe" gives "kestrel.chm" and "a.b.exe" gives
// "a.b.chm", in the same folder. A name without a dot, or with its only dot in front, is kept
// whole and gets ".chm" added.
QString MainWindow::HelpFileOf(const QString &executablePath) {
    const QFileInfo info(executablePath);
    const QString name = info.fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString base = dot > 0 ? name.left(dot) : name;
    return info.dir().filePath(base + QStringLiteral(".chm"));
}

#ifdef Q_OS_WIN
bool MainWindow::nativeEvent(const QByteArray &eventType, void *message, qintptr *result) {
    if (const int id = SystemCommandId(eventType, message); id != 0)
        HandleSystemCommand(id);
    // The standard handling of the system command runs in every case.
    return QMainWindow::nativeEvent(eventType, message, result);
}
#endif

void MainWindow::showEvent(QShowEvent *event) {
    QMainWindow::showEvent(event);
    // A window gets a show event each time it is shown again, so the flag limits start-up to the
    // first one.
    if (m_initializePending) {
        m_initializePending = false;
        m_keeping->RestoreWindowState();
        // A zero timer fires once control is back in the event loop, so the database is opened
        // after this event and not inside it.
        QTimer::singleShot(0, this, &MainWindow::InitializeOnIdle);
    }
}

void MainWindow::InitializeOnIdle() {
    bool adopted = false;
    try {
        m_session.Db = m_createDatabase ? m_createDatabase() : std::make_unique<Database>();
        adopted = m_leftovers.Offer(*m_session.Db, m_keeping->Unexported());
        // A database that was taken over is used as it stands: it is not connected again here, and
        // the kept check list is not loaded into it.
        if (!adopted) {
            m_session.Db->Connect();
            m_keeping->LoadKeptCheckList();
        }
        // The lines must be there before ticks are restored and stored lines marked, as both work
        // on them.
        m_categories->Load();
        m_keeping->RestoreTicks();
        m_categories->MarkStored();
        // A database taken over opens on what it holds, not on an empty first line.
        if (adopted)
            m_categories->SelectFirstWithData();
        m_export->LoadSettings();
        m_lists->LoadSettings();
    } catch (...) {
        m_dialogs.Warning(this, CurrentFailureText());
        // Sent before close(), so listeners learn of the failure first. The return then skips the
        // reopening and the rules.
        emit startupFinished(false);
        close();
        return;
    }
    // A list that cannot be opened is said; the start goes on with the temporary database.
    if (!adopted)
        RunCommand(m_dialogs, this, [this] { m_lists->ReopenLastList(); });
    m_rules->UseRulesAtStart();
    emit startupFinished(true);
}

// close() called from code sends this event too, so the failed start above also passes through
// MayClose.
void MainWindow::closeEvent(QCloseEvent *event) {
    if (m_keeping->MayClose())
        event->accept();
    else
        event->ignore();
}

} // namespace kestrel

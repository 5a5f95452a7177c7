#pragma once
#include "app/gui/LeftoverOffer.h"
#include "app/gui/MainWindowUi.h"
#include "app/gui/StoreRowsSource.h"
#include "app/gui/WindowSession.h"
#include "collect/CollectSettings.h"

#include <QMainWindow>

#include <filesystem>
#include <functional>
#include <memory>

namespace kestrel {

class CategoryListPart;
class CollectCommands;
class Database;
class ExportPart;
class GridPart;
class IDesktop;
class IDialogs;
class KeepingPart;
class ListCommands;
class ListFilePart;
class RulesPart;
class RunPart;

// The application's title, also the main window's caption and the caption of its message boxes.
inline constexpr char16_t ApplicationTitle[] = u"Kestrel";

// The main window: it makes its parts (the category list, the grid, the run,
// the export, the rules, what is kept, the list files and the commands that
// start a collection), lays out their widgets and connects them.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    // Makes the window's data module when the window first shows; by default a
    // session on the schema scripts beside the executable.
    using DatabaseFactory = std::function<std::unique_ptr<Database>()>;

    MainWindow(IDialogs &dialogs, IDesktop &desktop, DatabaseFactory createDatabase = {},
               QWidget *parent = nullptr);
    ~MainWindow() override;

    void InitializeOnIdle();
    // Where start-up looks for leftovers (the temporary folder); empty: nowhere.
    void SetLeftoverFolder(std::filesystem::path folder) {
        m_leftovers.SetFolder(std::move(folder));
    }
    // Where the check list and the window's settings are kept between starts (the
    // user's data folder by default); empty: nothing is kept or remembered.
    void SetDataFolder(QString folder) { m_session.DataFolder = std::move(folder); }
    const QString &DataFolder() const { return m_session.DataFolder; }
    // The command line's "--rules" and "--ca-file", loaded and checked, for the collection run.
    void SetRunOptions(CollectSettings options);
    // The run settings are remembered in the file; none (the default): nothing is remembered.
    void SetSettingsFile(const QString &file);
    // "--rules FILE": used instead of the remembered rules file for this start.
    void SetCommandLineRules(const QString &file);
    // Where the bundled rules are looked for ("rules/" in it); the program's folder unless set.
    void SetProgramFolder(const QString &folder);
    // Closes without a question (a termination signal): stores not exported are
    // kept in the database file, which the next start offers back.
    void CloseKeepingData();

    // The window's commands that belong to no part.
    void ExportChecked();
    void EditCheckList();
    void OpenHelp();
    // The window menu's entries 201 (about box), 202 (help) and 203 (clear the database).
    void HandleSystemCommand(int id);
    static QString HelpFileOf(const QString &executablePath);
    const QString &HelpFile() const { return m_helpFile; }

    Database *database() const { return m_session.Db.get(); }
    const MainWindowUi &Ui() const { return m_ui; }
    CategoryListPart &CategoryList() { return *m_categories; }
    const CategoryListPart &CategoryList() const { return *m_categories; }
    GridPart &Grid() { return *m_grid; }
    RunPart &Run() { return *m_run; }
    const RunPart &Run() const { return *m_run; }
    RulesPart &Rules() { return *m_rules; }
    ExportPart &Export() { return *m_export; }
    KeepingPart &Keeping() { return *m_keeping; }
    ListFilePart &ListFiles() { return *m_lists; }
    CollectCommands &Collect() { return *m_collect; }

signals:
    // Start-up has ended: the session is open and the list filled (true), or
    // the failure has been shown and the window is closing (false).
    void startupFinished(bool succeeded);
    // A run has ended and the window is idle again.
    void runFinished();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
#ifdef Q_OS_WIN
    bool nativeEvent(const QByteArray &eventType, void *message, qintptr *result) override;
#endif

private:
    void layOutRunSettingsMenu();
    void connectCommands();
    void connectParts();

    IDialogs &m_dialogs;
    IDesktop &m_desktop;
    DatabaseFactory m_createDatabase;
    MainWindowUi m_ui;
    // Declared before the parts so that the run's worker, which uses the session,
    // is stopped and joined before the session goes.
    WindowSession m_session;
    SessionStoreRows m_storeRows{m_session};
    LeftoverOffer m_leftovers;
    ListCommands *m_listCommands = nullptr;
    std::unique_ptr<GridPart> m_grid;
    std::unique_ptr<CategoryListPart> m_categories;
    std::unique_ptr<RulesPart> m_rules;
    std::unique_ptr<ExportPart> m_export;
    std::unique_ptr<RunPart> m_run;
    std::unique_ptr<KeepingPart> m_keeping;
    std::unique_ptr<ListFilePart> m_lists;
    std::unique_ptr<CollectCommands> m_collect;
    QString m_helpFile;
    bool m_initializePending = false;
};

} // namespace kestrel

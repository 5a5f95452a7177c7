#pragma once
#include "app/gui/MainWindowUi.h"
#include "app/gui/RunDisplay.h"
#include "app/gui/RunPreferences.h"
#include "app/gui/WarningSummary.h"
#include "app/seams/Dialogs.h"
#include "collect/CollectSettings.h"
#include "collect/RunTally.h"
#include "pages/Category.h"
#include "pages/StoreIdList.h"
#include "run/RunEvents.h"
#include "store/StoreCounts.h"

#include <QMainWindow>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>

class QSettings;
#include <optional>
#include <string>
#include <vector>

class QLabel;

namespace kestrel {

class IDesktop;
struct ExportTarget;
struct LeftoverContents;
class CollectionWorker;
class Database;
class ListCommands;
class StoreGridModel;

// The application's title, also the main window's caption and the caption of its message boxes.
inline constexpr char16_t ApplicationTitle[] = u"Kestrel";

// The main window: category list, store grid, log and progress, the commands
// of the tool bar and the window menu, and the collection run's handlers.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    // Makes the window's data module when the window first shows; by default a
    // session on the schema scripts beside the executable.
    using DatabaseFactory = std::function<std::unique_ptr<Database>()>;

    MainWindow(IDialogs &dialogs, IDesktop &desktop, DatabaseFactory createDatabase = {},
               QWidget *parent = nullptr);
    ~MainWindow() override;

    // Start-up and grid
    void InitializeOnIdle();
    // Offers back, one at a time, the databases that killed Kestrels left in the
    // folder; true when one of them became this window's database.
    bool OfferLeftovers();
    static QString LeftoverQuestion(const LeftoverContents &contents, std::int64_t storeCount);
    // Where start-up looks for leftovers (the temporary folder); empty: nowhere.
    void SetLeftoverFolder(std::filesystem::path folder) { m_leftoverFolder = std::move(folder); }
    void LoadCategoryList();
    // A line of the category list: "category - sub-category", a store list's file name once.
    static QString CategoryLineText(const Category &category);
    void CheckListBoxCategoryClick();
    std::int32_t GetSelectedSubCategoryId() const;
    std::vector<std::int32_t> GetCheckedSubCategoryIds() const;
    void SetRunning(bool running);
    void AddErrorLog(const QString &message);

    // Commands
    void ActionSearchStartExecute();
    void ActionSearchStopExecute();
    void ActionCategorySelectAllExecute();
    void ActionCategorySelectNonExecute();
    void ActionExportCsvExecute();
    void ActionEditCheckListExecute();
    void ActionHelpShowExecute();
    void ActionDatabaseClearExecute();
    // The window menu's entries 201 (about box), 202 (help) and 203 (clear the database).
    void HandleSystemCommand(int id);

    Database *database() const { return m_database.get(); }
    const std::vector<Category> &Categories() const { return m_categories; }
    const std::vector<std::int32_t> &SubCategoryIds() const { return m_subCategoryIds; }
    bool IsRunning() const;
    const QString &HelpFile() const { return m_helpFile; }
    const MainWindowUi &Ui() const { return m_ui; }
    StoreGridModel &GridModel() { return *m_gridModel; }
    CollectionWorker &Worker() { return *m_worker; }
    // The export's save dialog; it offers the file chosen at the previous export.
    const FileDialogOptions &SaveDialogCsvOptions() const { return m_saveDialog; }
    // The export dialog's second file type: the same stores as an Excel workbook.
    static QString XlsxFilter() { return QStringLiteral("Excel ブック (*.xlsx)"); }
    static QString CsvFilter() { return QStringLiteral("CSVファイル(*.CSV)"); }

    static QString HelpFileOf(const QString &executablePath);
    // Status panel 1 from the stop request until the worker has ended.
    static QString StoppingText();
    // The line that ends every run, in the log and the status bar.
    static QString RunEndLine(const RunSummary &tally, bool stopped);
    const RunSummary &LastRunTally() const { return m_tally.Summary(); }
    const WarningSummary &LastRunWarnings() const { return m_warningSummary; }

    // Where the check list and the window's settings are kept between starts (the
    // user's data folder by default); empty: nothing is kept or remembered.
    void SetDataFolder(QString folder) { m_dataFolder = std::move(folder); }
    const QString &DataFolder() const { return m_dataFolder; }
    QString KeptCheckListFile() const;
    // Sub-categories whose stores were collected (or taken over) and not exported since.
    const std::set<std::int32_t> &UnexportedSubCategoryIds() const { return m_unexported; }
    // "保存" exports them, "破棄" lets them go; false when the user cancelled or the
    // save did not happen, so the caller must not go on.
    bool SaveOrDiscardUnexported(const std::vector<std::int32_t> &ids);
    static QString UnsavedQuestion();
    // Closes without a question (a termination signal): stores not exported are
    // kept in the database file, which the next start offers back.
    void CloseKeepingData();

    // The command line's "--rules" and "--ca-file", loaded and checked, for the collection run.
    void SetRunOptions(CollectSettings options) { m_runOptions = std::move(options); }
    const CollectSettings &CurrentRunOptions() const { return m_runOptions; }

    // Run settings (MainWindowRunSettings.cpp). The settings file remembers them
    // between starts; none (the default): nothing is remembered.
    void SetSettingsFile(const QString &file);
    // "--rules FILE": used instead of the remembered rules file for this start.
    void SetCommandLineRules(const QString &file) { m_commandLineRules = file; }
    const RunPreferences &Preferences() const { return m_preferences; }
    // The settings chosen in 「設定」: remembered, and used by the next run.
    void ApplyPreferences(const RunPreferences &preferences);
    // Where the bundled rules are looked for ("rules/" in it); the program's folder unless set.
    void SetProgramFolder(const QString &folder) { m_programFolder = folder; }
    // The rules file in use; empty for the built-in rules.
    const QString &RulesFileInUse() const { return m_rulesFileInUse; }
    QLabel *LabelRules() const { return m_labelRules; }
    QAction *ActionSettings() const { return m_actionSettings; }
    // The menu bar's ファイル: commands on files go before FileMenuListsEnd().
    QMenu *FileMenu() const { return m_ui.FileMenu; }
    QAction *FileMenuListsEnd() const { return m_ui.FileMenuListsEnd; }
    QAction *ActionRulesOpen() const { return m_actionRulesOpen; }
    QAction *ActionStoreListCollect() const { return m_actionStoreListCollect; }
    void ActionSettingsExecute();
    void ActionRulesOpenExecute();
    void ActionStoreListCollectExecute();
    // Why a rules file cannot be used, in Japanese; empty when it can.
    static QString RulesProblem(const QString &file);
    // Why the chosen rules cannot serve the chosen source, in Japanese; empty when they can.
    static QString SourceProblem(const RunPreferences &chosen);

    // List files (MainWindowList.cpp): the collection kept in a file of the
    // user's, written as it goes, instead of the temporary database.
    ListCommands &Lists() { return *m_listCommands; }
    // The list file open; empty: the temporary database.
    const QString &ListFile() const { return m_listFile; }
    // Makes the file the window's database; a file that is refused is said and left as it is.
    void OpenList(const QString &file);
    void ActionListOpenExecute();
    void ActionListSaveExecute();
    void ActionListUpdateExecute();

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
    void setUp();
    void AddSystemMenuItems();
    void onRunStarted();
    void onRunFinished(bool failed, const QString &errorMessage);
    void tellRunEnd(bool stopped, bool failed);
    void connectCommands();
    void connectRunEvents();
    void applyRunEvent(const RunEvent &event);
    void storeStored();
    // The grid follows the run (MainWindowFollow.cpp).
    void followSubCategory(std::int32_t subCategoryId);
    void lockTicks(bool locked);
    void showFirstLineWithData();
    // Asks a running worker to stop and shows at once that it is stopping.
    void requestStop();
    void clearDatabase();
    // The export dialog and the file; true when a file was written.
    bool exportStores(const std::vector<std::int32_t> &ids);
    // Writes the export; the notice that tells what was written. Throws as the exporters.
    QString saveExport(const ExportTarget &target, const std::vector<std::int32_t> &ids);
    static QString savedDetails(const QString &fileName, std::size_t rows);
    // What merging the duplicates did to the rows, for the save notice.
    QString mergedDetails(const std::vector<std::int32_t> &ids, std::size_t rows) const;
    // The folder and file name of the last export (remembered across starts); a
    // dated name of the last type when none was used yet.
    QString offeredExportName() const;
    void rememberExport(const QString &fileName, const QString &filter);
    std::vector<std::int32_t> inListOrder(const std::set<std::int32_t> &ids) const;
    std::unique_ptr<QSettings> settings() const;
    void loadKeptCheckList();
    void keepCheckList();
    void markStoredSubCategories();
    // The stores per sub-category; none without a session or when it fails.
    std::optional<std::vector<SubCategoryCount>> storeCounts();
    void restoreWindowState();
    void keepWindowState();
    void restoreTicks();
    void exportWorkbook(const QString &fileName, const std::vector<std::int32_t> &ids);
    void addRunSettingsCommands();
    void useRulesAtStart();
    // MainWindowFirstStart.cpp: false when the user cancelled the first-start choice.
    bool askFirstStartSource();
    bool useRulesFile(const QString &file);
    void showRulesInUse();
    void savePreferences();
    // Starts a run with the settings; false when something they need is missing (said).
    bool startRun(std::vector<std::int32_t> ids, std::optional<StoreIdList> storeIds = {},
                  bool update = false);
    void collectStoreList(const QString &file, bool update = false);
    // The catalogue read again (a store list's or a list file's lines added), the ticks
    // kept and the line of selectedId selected.
    void reloadCategoryListKeepingTicks(std::int32_t selectedId);
    void connectListCommands();
    void loadListSettings();
    void useList(const QString &file);
    void rememberList(const QString &file);
    // A collection over a list's stores deletes them and their history: asked
    // first (true: go on). Nothing to ask without a list.
    bool confirmCollectingAfresh(const std::vector<std::int32_t> &ids);

    // Declared in this order so that the worker, which uses the session, is
    // destroyed (stopped and joined) before the session.
    IDialogs &m_dialogs;
    IDesktop &m_desktop;
    DatabaseFactory m_createDatabase;
    MainWindowUi m_ui;
    RunDisplay m_runDisplay{m_ui};
    StoreGridModel *m_gridModel;
    std::unique_ptr<Database> m_database;
    std::unique_ptr<CollectionWorker> m_worker;
    std::vector<Category> m_categories;
    std::vector<std::int32_t> m_subCategoryIds;
    QString m_helpFile;
    std::filesystem::path m_leftoverFolder;
    FileDialogOptions m_saveDialog;
    bool m_initializePending = false;
    // Close and clear-database wait for a running worker: remembered here and
    // finished when the worker has ended.
    bool m_closeRequested = false;
    // The answer to the question asked when closing during a run: true for 保存.
    std::optional<bool> m_closeSaves;
    bool m_clearRequested = false;
    CollectSettings m_runOptions;
    QString m_dataFolder;
    std::set<std::int32_t> m_unexported;
    std::int32_t m_runSubCategoryId = -1;
    // The run's sub-categories that have not begun yet: their old counts are not shown.
    std::set<std::int32_t> m_runPendingIds;
    bool m_keepDataOnClose = false;
    RunTally m_tally;
    WarningSummary m_warningSummary;
    bool m_gridRefreshPending = false;
    QString m_settingsFile;
    RunPreferences m_preferences;
    std::optional<QString> m_commandLineRules;
    std::optional<QString> m_programFolder;
    QString m_rulesFileInUse;
    QLabel *m_labelRules = nullptr;
    QAction *m_actionSettings = nullptr;
    QAction *m_actionRulesOpen = nullptr;
    QAction *m_actionStoreListCollect = nullptr;
    QAction *m_actionFormulaGuard = nullptr;
    QAction *m_actionMergeDuplicates = nullptr;
    ListCommands *m_listCommands = nullptr;
    QString m_listFile;
};

} // namespace kestrel

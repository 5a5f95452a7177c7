#pragma once
#include <QString>

#include <array>

class QAction;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QSortFilterProxyModel;
class QLabel;
class QListWidget;
class QMainWindow;
class QMenu;
class QMenuBar;
class QPlainTextEdit;
class QProgressBar;
class QSplitter;
class QStatusBar;
class QTabWidget;
class QTableView;
class QToolBar;
class QWidget;

namespace kestrel {

// The window menu's command ids, as the system menu has them.
enum SystemCommandId : int {
    SystemCommandAbout = 201,
    SystemCommandHelp = 202,
    SystemCommandClear = 203
};

// The main window's components under their designer names, built in code.
struct MainWindowUi {
    QToolBar *ToolBar = nullptr;
    QAction *ActionSearchStart = nullptr;
    QAction *ActionSearchStop = nullptr;
    QAction *ActionCategorySelectAll = nullptr;
    QAction *ActionCategorySelectNone = nullptr;
    QAction *ActionExportCsv = nullptr;
    QAction *ActionEditCheckList = nullptr;
    QAction *ActionHelpShow = nullptr;
    QAction *ActionDatabaseClear = nullptr;

    QSplitter *MainSplitter = nullptr;
    QGroupBox *CategoryBox = nullptr;
    QListWidget *CategoryList = nullptr;
    QTabWidget *Tabs = nullptr;
    QWidget *GridTab = nullptr;
    QWidget *LogTab = nullptr;
    QTableView *StoreGrid = nullptr;
    // Between the stores and the grid: sorting by a column title, and the search box's
    // filter and the state box's (a StoreStateFilter).
    QSortFilterProxyModel *GridProxy = nullptr;
    QLineEdit *SearchEdit = nullptr;
    QComboBox *StateFilterBox = nullptr;
    QLabel *SearchCountLabel = nullptr; // how many rows match the search
    QAction *ActionGridCopy = nullptr;
    QAction *ActionOpenStorePage = nullptr;
    QPlainTextEdit *LogView = nullptr;
    QWidget *SearchPanel = nullptr;
    QProgressBar *CategoryProgress = nullptr;
    QProgressBar *StoreProgress = nullptr;
    QStatusBar *StatusBar = nullptr;
    std::array<QLabel *, 4> StatusPanels{};
    // The stores held, at the status bar's right end.
    QLabel *StoreCountLabel = nullptr;
    // The pace while the mall has slowed it, and the wait before a retry.
    QLabel *PaceLabel = nullptr;

    // Where the window's extra entries are offered: the menu bar's "ウィンドウ", always
    // in sight, and the same menu at the right end of the tool bar, which is also the
    // tool bar's context menu.
    QMenuBar *MenuBar = nullptr;
    // ファイル: 保存, the list commands, a separator (FileMenuListsEnd), the
    // database's clearing, 終了. ヘルプ: the help and the about box.
    QMenu *FileMenu = nullptr;
    QAction *FileMenuSave = nullptr;
    QAction *FileMenuListsEnd = nullptr;
    QAction *FileMenuQuit = nullptr;
    QMenu *HelpMenu = nullptr;
    QAction *HelpMenuHelp = nullptr;
    QAction *HelpMenuAbout = nullptr;
    QMenu *SystemMenu = nullptr;
    QAction *SystemMenuAbout = nullptr; // SystemCommandAbout
    QAction *SystemMenuHelp = nullptr;  // SystemCommandHelp
    QAction *SystemMenuClear = nullptr; // SystemCommandClear

    // Everything but the grid's widgets (GridPart makes them in GridTab).
    void SetupUi(QMainWindow *window);

private:
    void setupFileAndHelpMenus(QMainWindow *window);
};

} // namespace kestrel

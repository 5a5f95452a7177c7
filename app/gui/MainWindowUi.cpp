/*
 * Builds a main window's actions, menus and widgets in code and keeps pointers to them in
 * MainWindowUi for other code to use. SetupUi makes the actions from a table first, then the tool
 * bar, the menus, the split central area and the status bar. That order matters, because the file
 * and help menus forward to actions that must already exist. A command offered in several places
 * either shares one action or has a second entry that triggers the first. Objects get a Qt parent,
 * so they are deleted along with the window.
 */
#include "app/gui/MainWindowUi.h"

#include "app/gui/Icons.h"
#include "app/gui/RunDisplay.h"
#include "app/seams/ActionHint.h"

#include <QAction>
#include <QGridLayout>
#include <QGroupBox>
#include <QKeySequence>
#include <QLabel>
#include <QListWidget>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace kestrel {
namespace {

// One row of SetupUi's action table. The pointer to member says which MainWindowUi field receives
// the finished action, so one loop can fill them all.
struct ActionDesign {
    QAction *MainWindowUi::*member;
    const char *objectName;
    const char16_t *caption;
    const char16_t *itemCaption;
    // A negative index means no icon; ActionDatabaseClear uses -1.
    int imageIndex;
    QKeySequence shortcut;
    const char16_t *hint;
    // Affects only the tool bar button, which then shows its icon without the caption.
    bool iconOnly;
};

// The window becomes the action's parent and so its owner. The caller stores the pointer and must
// not delete it.
QAction *makeAction(QMainWindow *window, const ActionDesign &design) {
    auto *action = new QAction(window);
    action->setObjectName(QLatin1String(design.objectName));
    action->setText(QString::fromUtf16(design.caption));
    // Tool buttons show this icon text, while menus show the text set above; that is why a row
    // carries two captions.
    action->setIconText(QString::fromUtf16(design.itemCaption));
    action->setProperty("imageIndex", design.imageIndex);
    if (design.imageIndex >= 0)
        action->setIcon(ToolImage(design.imageIndex));
    action->setShortcut(design.shortcut);
    const QString hint = QString::fromUtf16(design.hint);
    // The tool tip includes the shortcut in the platform's notation, such as Ctrl+S. The plain
    // hint is kept in a property for use without it.
    action->setToolTip(HintWithShortcut(hint, design.shortcut.toString(QKeySequence::NativeText)));
    action->setProperty("hint", hint);
    return action;
}

// The number goes only into the object name; the position on the bar follows the order of the
// calls.
QLabel *makeStatusPanel(QStatusBar *bar, int number, int width) {
    auto *panel = new QLabel(bar);
    panel->setObjectName(QStringLiteral("StatusPanel%1").arg(number));
    panel->setFixedWidth(width);
    panel->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    bar->addWidget(panel);
    return panel;
}

} // namespace

// Needs MenuBar, the table's actions and SystemMenuAbout to exist already, since it connects to
// them. The save entry shows its key as text after a tab: giving the same shortcut to a second
// action would make the key ambiguous in Qt, and neither action would fire.
void MainWindowUi::setupFileAndHelpMenus(QMainWindow *window) {
    FileMenu = MenuBar->addMenu(QStringLiteral("ファイル(&F)"));
    FileMenu->setObjectName(QStringLiteral("FileMenu"));
    // The tool bar's command under the menu's own words: it saves CSV or a workbook.
    // The tool bar's action keeps Ctrl+S; the menu only names it.
    FileMenuSave =
        FileMenu->addAction(QStringLiteral("保存…(&S)\t") +
                            ActionExportCsv->shortcut().toString(QKeySequence::NativeText));
    FileMenuSave->setObjectName(QStringLiteral("FileMenuSave"));
    QObject::connect(FileMenuSave, &QAction::triggered, ActionExportCsv, &QAction::trigger);
    // Only changes are passed on. That is enough because both actions start out enabled.
    QObject::connect(ActionExportCsv, &QAction::enabledChanged, FileMenuSave, &QAction::setEnabled);
    // Kept in a member as a place marker: addRunSettingsCommands passes it on when the list
    // commands are added to this menu.
    FileMenuListsEnd = FileMenu->addSeparator();
    FileMenu->addAction(ActionDatabaseClear);
    FileMenu->addSeparator();
    FileMenuQuit = FileMenu->addAction(QStringLiteral("終了(&X)"));
    FileMenuQuit->setObjectName(QStringLiteral("FileMenuQuit"));
    QObject::connect(FileMenuQuit, &QAction::triggered, window, &QWidget::close);

    HelpMenu = MenuBar->addMenu(QStringLiteral("ヘルプ(&H)"));
    HelpMenu->setObjectName(QStringLiteral("HelpMenu"));
    HelpMenuHelp = HelpMenu->addAction(QStringLiteral("ヘルプを開く(&H)"));
    HelpMenuHelp->setObjectName(QStringLiteral("HelpMenuHelp"));
    // F1 belongs to this entry alone. ActionHelpShow has no shortcut of its own, so the key is not
    // claimed twice.
    HelpMenuHelp->setShortcut(QKeySequence(Qt::Key_F1));
    QObject::connect(HelpMenuHelp, &QAction::triggered, ActionHelpShow, &QAction::trigger);
    HelpMenu->addSeparator();
    HelpMenuAbout = HelpMenu->addAction(QStringLiteral("バージョン情報(&A)"));
    HelpMenuAbout->setObjectName(QStringLiteral("HelpMenuAbout"));
    // Forwards to the window menu's entry, so a handler connected there serves both menus.
    QObject::connect(HelpMenuAbout, &QAction::triggered, SystemMenuAbout, &QAction::trigger);
}

void MainWindowUi::SetupUi(QMainWindow *window) {
    // Room for the tool bar, the column titles and a list of categories.
    window->resize(1100, 700);
    QFont font = window->font();
    font.setPointSize(8);
    window->setFont(font);

    // An empty QKeySequence means no shortcut. The table is read twice, here to make the actions
    // and again below for the icon-only buttons, so a new command needs a row and, if it belongs
    // on the tool bar, an addAction call.
    const ActionDesign designs[] = {
        {&MainWindowUi::ActionSearchStart, "ActionSearchStart", u"ストア情報取得開始",
         u"ストア情報取得開始(&Z)", 0, QKeySequence(Qt::Key_F5),
         u"チェックされているカテゴリーのストア情報を取得します。", false},
        {&MainWindowUi::ActionSearchStop, "ActionSearchStop", u"中止", u"中止(&Y)", 1,
         QKeySequence(Qt::Key_F6), u"ストア情報の取得処理を中止します。", false},
        {&MainWindowUi::ActionCategorySelectAll, "ActionCategorySelectAll", u"すべて選択",
         u"すべて選択(&X)", 3, QKeySequence(Qt::CTRL | Qt::Key_A),
         u"すべてのカテゴリーにチェックを入れます。", false},
        {&MainWindowUi::ActionCategorySelectNone, "ActionCategorySelectNone", u"選択解除",
         u"選択解除(&W)", 4, QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_A),
         u"すべてのカテゴリーのチェックを外します。", false},
        {&MainWindowUi::ActionExportCsv, "ActionExportCsv", u"CSV保存", u"CSV保存(&C)", 2,
         QKeySequence(Qt::CTRL | Qt::Key_S),
         u"チェックされているカテゴリーのストア情報をCSVファイルに保存します。", false},
        {&MainWindowUi::ActionEditCheckList, "ActionEditCheckList", u"チェックリストの編集",
         u"チェックリストの編集(&V)", 5, QKeySequence(), u"チェックリストの編集", true},
        {&MainWindowUi::ActionHelpShow, "ActionHelpShow", u"ヘルプ", u"ヘルプ(&U)", 6,
         QKeySequence(), u"ヘルプ", true},
        {&MainWindowUi::ActionDatabaseClear, "ActionDatabaseClear", u"データベースのクリア",
         u"データベースのクリア", -1, QKeySequence(), u"", false},
    };
    // Writes through the pointer to member; the first row, for example, sets ActionSearchStart.
    // Until this loop has run, the action fields must not be used.
    for (const ActionDesign &design : designs)
        this->*design.member = makeAction(window, design);
    ActionExportCsv->setProperty("category", QStringLiteral("出力"));
    // With an empty tool tip Qt falls back to the action's text.
    ActionDatabaseClear->setToolTip(QString());
    window->addAction(ActionDatabaseClear); // not on the tool bar; reached from the window menu

    ToolBar = new QToolBar(window);
    ToolBar->setObjectName(QStringLiteral("ToolBar"));
    ToolBar->setMovable(false);
    ToolBar->setFloatable(false);
    ToolBar->setIconSize(QSize(32, 32));
    ToolBar->setMinimumHeight(42);
    ToolBar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    window->addToolBar(Qt::TopToolBarArea, ToolBar);
    ToolBar->addAction(ActionSearchStart);
    ToolBar->addAction(ActionSearchStop);
    ToolBar->addSeparator();
    ToolBar->addAction(ActionCategorySelectAll);
    ToolBar->addAction(ActionCategorySelectNone);
    ToolBar->addSeparator();
    ToolBar->addAction(ActionExportCsv);
    ToolBar->addAction(ActionEditCheckList);
    ToolBar->addAction(ActionHelpShow);
    // Must follow the addAction calls, because a tool bar creates an action's button only when the
    // action is added. For an action that is not on the bar, widgetForAction returns null and the
    // cast lets it pass.
    for (const ActionDesign &design : designs) {
        if (!design.iconOnly)
            continue;
        if (auto *button =
                qobject_cast<QToolButton *>(ToolBar->widgetForAction(this->*design.member)))
            button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    }

    // The window's extra entries (ids 201..203) after the standard ones.
    SystemMenu = new QMenu(QStringLiteral("ウィンドウ"), window);
    SystemMenu->setObjectName(QStringLiteral("SystemMenu"));
    QObject::connect(SystemMenu->addAction(QStringLiteral("元のサイズに戻す(&R)")),
                     &QAction::triggered, window, &QWidget::showNormal);
    QObject::connect(SystemMenu->addAction(QStringLiteral("最小化(&N)")), &QAction::triggered,
                     window, &QWidget::showMinimized);
    QObject::connect(SystemMenu->addAction(QStringLiteral("最大化(&X)")), &QAction::triggered,
                     window, &QWidget::showMaximized);
    SystemMenu->addSeparator();
    QObject::connect(SystemMenu->addAction(QStringLiteral("閉じる(&C)")), &QAction::triggered,
                     window, &QWidget::close);
    SystemMenu->addSeparator();
    SystemMenuAbout = SystemMenu->addAction(QStringLiteral("バージョン情報"));
    SystemMenuAbout->setObjectName(QStringLiteral("SystemMenuAbout"));
    SystemMenuAbout->setData(SystemCommandAbout);
    SystemMenuHelp = SystemMenu->addAction(QStringLiteral("ヘルプ"));
    SystemMenuHelp->setObjectName(QStringLiteral("SystemMenuHelp"));
    SystemMenuHelp->setData(SystemCommandHelp);
    SystemMenuClear = SystemMenu->addAction(QStringLiteral("データベースのクリア"));
    SystemMenuClear->setObjectName(QStringLiteral("SystemMenuClear"));
    SystemMenuClear->setData(SystemCommandClear);
    // menuBar() creates the bar on first use. It is fetched after the window menu is built and
    // before setupFileAndHelpMenus, which needs both.
    MenuBar = window->menuBar();
    MenuBar->setObjectName(QStringLiteral("MenuBar"));
    // Keeps the bar inside the window on platforms that would otherwise show it elsewhere, as
    // macOS does.
    MenuBar->setNativeMenuBar(false);
    setupFileAndHelpMenus(window);
#ifndef Q_OS_WIN
    // The menu bar keeps the entries in sight; a right click on the tool bar stands in
    // for the title bar's menu that Windows offers.
    MenuBar->insertMenu(HelpMenu->menuAction(), SystemMenu);
    // With this policy Qt emits customContextMenuRequested instead of showing the tool bar's own
    // menu. The position arrives in tool bar coordinates, while popup expects screen coordinates,
    // hence mapToGlobal.
    ToolBar->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(ToolBar, &QWidget::customContextMenuRequested, SystemMenu,
                     [this](const QPoint &pos) { SystemMenu->popup(ToolBar->mapToGlobal(pos)); });
#endif

    MainSplitter = new QSplitter(Qt::Horizontal, window);
    MainSplitter->setObjectName(QStringLiteral("MainSplitter"));
    // Neither pane can be dragged shut, so the category list cannot vanish by accident.
    MainSplitter->setChildrenCollapsible(false);
    window->setCentralWidget(MainSplitter);

    CategoryBox = new QGroupBox(QStringLiteral("カテゴリ"), MainSplitter);
    CategoryBox->setObjectName(QStringLiteral("CategoryBox"));
    CategoryList = new QListWidget(CategoryBox);
    CategoryList->setObjectName(QStringLiteral("CategoryList"));
    // Lets Qt measure one line and reuse its size for the others, which is faster for long lists
    // but holds only while every line has the same height.
    CategoryList->setUniformItemSizes(true);
    CategoryList->setSelectionMode(QAbstractItemView::SingleSelection);
    // Ctrl+A ticks every line only from the list: in the grid it selects the grid's cells.
    ActionCategorySelectAll->setShortcutContext(Qt::WidgetShortcut);
    // A widget shortcut works only while a widget holding the action has the focus. Without this
    // line Ctrl+A would do nothing in the list, and only the tool bar button would be left.
    CategoryList->addAction(ActionCategorySelectAll);
    auto *groupLayout = new QVBoxLayout(CategoryBox);
    groupLayout->setContentsMargins(2, 2, 2, 2);
    groupLayout->addWidget(CategoryList);

    // The tabs over the run's bars: the bars stay in sight whichever tab is shown.
    auto *rightPane = new QWidget(MainSplitter);
    rightPane->setObjectName(QStringLiteral("RightPane"));
    Tabs = new QTabWidget(rightPane);
    Tabs->setObjectName(QStringLiteral("Tabs"));
    GridTab = new QWidget(Tabs);
    GridTab->setObjectName(QStringLiteral("GridTab"));
    LogTab = new QWidget(Tabs);
    LogTab->setObjectName(QStringLiteral("LogTab"));
    Tabs->addTab(GridTab, QStringLiteral("取得済みデータ"));
    Tabs->addTab(LogTab, QStringLiteral("取得処理ログ"));
    // Both panes already have the splitter as parent. Adding them in this order settles the
    // indexes used below: 0 for the categories, 1 for the right side.
    MainSplitter->addWidget(CategoryBox);
    MainSplitter->addWidget(rightPane);
    // Extra width goes to the right pane: widening the window from 1100 to 1300 leaves the
    // categories at about 300 and gives the other 200 to the tabs.
    MainSplitter->setStretchFactor(0, 0);
    MainSplitter->setStretchFactor(1, 1);
    // Adds up to the window's initial width of 1100. Qt scales the two numbers to the space there
    // really is, so in effect they set a ratio.
    MainSplitter->setSizes({300, 800});

    // The grid's widgets are made by its part (GridPart).

    LogView = new QPlainTextEdit(LogTab);
    LogView->setObjectName(QStringLiteral("LogView"));
    LogView->setReadOnly(true);
    LogView->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    LogView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    SearchPanel = new QWidget(rightPane);
    SearchPanel->setObjectName(QStringLiteral("SearchPanel"));
    SearchPanel->setFixedHeight(34);
    CategoryProgress = new QProgressBar(SearchPanel);
    CategoryProgress->setObjectName(QStringLiteral("CategoryProgress"));
    CategoryProgress->setRange(0, 100);
    CategoryProgress->setValue(0);
    CategoryProgress->setTextVisible(false);
    StoreProgress = new QProgressBar(SearchPanel);
    StoreProgress->setObjectName(QStringLiteral("StoreProgress"));
    StoreProgress->setRange(0, StoreProgressMaximum);
    StoreProgress->setValue(0);
    StoreProgress->setTextVisible(false);
    auto *panelLayout = new QGridLayout(SearchPanel);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    panelLayout->setSpacing(0);
    panelLayout->addWidget(CategoryProgress, 0, 0);
    panelLayout->addWidget(StoreProgress, 2, 0);
    // The bars sit in rows 0 and 2, and row 1 stays empty. Equal stretch gives the empty row a
    // share of the panel's fixed 34 pixels, which makes the gap between the bars.
    for (int row = 0; row < 3; ++row)
        panelLayout->setRowStretch(row, 1);
    auto *logLayout = new QVBoxLayout(LogTab);
    logLayout->setContentsMargins(0, 0, 0, 0);
    logLayout->setSpacing(0);
    logLayout->addWidget(LogView);
    auto *rightLayout = new QVBoxLayout(rightPane);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    rightLayout->setSpacing(0);
    // The panel below has a fixed height, so the tabs take up all the height gained when the
    // window grows.
    rightLayout->addWidget(Tabs);
    rightLayout->addWidget(SearchPanel);

    StatusBar = window->statusBar();
    StatusBar->setObjectName(QStringLiteral("StatusBar"));
    // Four widths for four panels. The loop counts from 0 but the object names from 1, so i = 2
    // gives StatusPanel3 with width 250. Changing the number of panels means changing this array,
    // the loop bound and StatusPanels together.
    const int widths[] = {150, 200, 250, 50};
    for (int i = 0; i < 4; ++i)
        StatusPanels[static_cast<std::size_t>(i)] = makeStatusPanel(StatusBar, i + 1, widths[i]);
    PaceLabel = new QLabel(StatusBar);
    PaceLabel->setObjectName(QStringLiteral("PaceLabel"));
    // Permanent widgets stand at the right end and stay visible while the status bar shows a
    // temporary message, which can cover the panels added with addWidget.
    StatusBar->addPermanentWidget(PaceLabel);
    StoreCountLabel = new QLabel(StatusBar);
    StoreCountLabel->setObjectName(QStringLiteral("StoreCountLabel"));
    StatusBar->addPermanentWidget(StoreCountLabel);
}

} // namespace kestrel

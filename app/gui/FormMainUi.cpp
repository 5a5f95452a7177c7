/*
 * Builds the main window's widgets, actions and menus in code and wires those connections that
 * need only the widgets themselves. SetupUi runs from the top down and the order matters: the
 * actions come first, then the tool bar and window menu that show them, then the menu bar, whose
 * entries trigger those actions. The splitter follows, with the category list on the left and the
 * grid, log and progress bars on the right, and the status bar ends it. The grid reads the
 * caller's model through a filter proxy, which the search box and the state box both narrow.
 * Widgets that other code needs are kept in members.
 */
#include "app/gui/FormMainUi.h"

#include "app/gui/Icons.h"
#include "app/gui/RunDisplay.h"
#include "app/gui/SearchCount.h"
#include "app/gui/StoreGridModel.h"
#include "app/gui/StoreStateFilter.h"
#include "app/seams/ActionHint.h"

#include <QAction>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QSortFilterProxyModel>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace kestrel {
namespace {

// One row of the action table in SetupUi. The member pointer says which field of TFormMainUi
// receives the action, so a single loop can create them all. caption becomes the action's text and
// itemCaption its icon text, which tool buttons show. A negative imageIndex means no icon, and
// iconOnly hides the text on the tool bar button.
struct ActionDesign {
    QAction *TFormMainUi::*member;
    const char *objectName;
    const char16_t *caption;
    const char16_t *itemCaption;
    int imageIndex;
    QKeySequence shortcut;
    const char16_t *hint;
    bool iconOnly;
};

// The window becomes the action's parent and so deletes it. The index and the bare hint are also
// stored as properties, because the tool tip holds the hint already combined with the shortcut.
QAction *makeAction(QMainWindow *window, const ActionDesign &design) {
    auto *action = new QAction(window);
    action->setObjectName(QLatin1String(design.objectName));
    action->setText(QString::fromUtf16(design.caption));
    action->setIconText(QString::fromUtf16(design.itemCaption));
    action->setProperty("imageIndex", design.imageIndex);
    if (design.imageIndex >= 0)
        action->setIcon(ToolImage(design.imageIndex));
    action->setShortcut(design.shortcut);
    const QString hint = QString::fromUtf16(design.hint);
    action->setToolTip(HintWithShortcut(hint, design.shortcut.toString(QKeySequence::NativeText)));
    action->setProperty("hint", hint);
    return action;
}

// The number is used only for the object name: 1 gives "StatusPanel1". The fixed width keeps a
// panel from growing or shrinking with its text.
QLabel *makeStatusPanel(QStatusBar *bar, int number, int width) {
    auto *panel = new QLabel(bar);
    panel->setObjectName(QStringLiteral("StatusPanel%1").arg(number));
    panel->setFixedWidth(width);
    panel->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    bar->addWidget(panel);
    return panel;
}

} // namespace

// Needs the actions, MenuBar1 and SystemMenuAbout to exist already, since it adds to them or
// connects to them; SetupUi therefore calls it after the window menu is built.
void TFormMainUi::setupFileAndHelpMenus(QMainWindow *window) {
    FileMenu = MenuBar1->addMenu(QStringLiteral("ファイル(&F)"));
    FileMenu->setObjectName(QStringLiteral("FileMenu"));
    // The tool bar's command under the menu's own words: it saves CSV or a workbook.
    // The tool bar's action keeps Ctrl+S; the menu only names it.
    FileMenuSave =
        FileMenu->addAction(QStringLiteral("保存…(&S)\t") +
                            ActionExportCsv->shortcut().toString(QKeySequence::NativeText));
    FileMenuSave->setObjectName(QStringLiteral("FileMenuSave"));
    // The menu entry triggers the tool bar's action instead of doing the work itself, so both run
    // the same handler.
    QObject::connect(FileMenuSave, &QAction::triggered, ActionExportCsv, &QAction::trigger);
    // Only later changes are passed on. That is enough here because both actions start enabled.
    QObject::connect(ActionExportCsv, &QAction::enabledChanged, FileMenuSave, &QAction::setEnabled);
    FileMenuListsEnd = FileMenu->addSeparator();
    // This is the action itself, not a second entry that forwards to it, so its enabled state and
    // text need no connection.
    FileMenu->addAction(ActionDatabaseClear);
    FileMenu->addSeparator();
    FileMenuQuit = FileMenu->addAction(QStringLiteral("終了(&X)"));
    FileMenuQuit->setObjectName(QStringLiteral("FileMenuQuit"));
    QObject::connect(FileMenuQuit, &QAction::triggered, window, &QWidget::close);

    HelpMenu = MenuBar1->addMenu(QStringLiteral("ヘルプ(&H)"));
    HelpMenu->setObjectName(QStringLiteral("HelpMenu"));
    HelpMenuHelp = HelpMenu->addAction(QStringLiteral("ヘルプを開く(&H)"));
    HelpMenuHelp->setObjectName(QStringLiteral("HelpMenuHelp"));
    // F1 sits on this entry because ActionHelpShow is created without a shortcut; the same key on
    // both would be ambiguous to Qt.
    HelpMenuHelp->setShortcut(QKeySequence(Qt::Key_F1));
    QObject::connect(HelpMenuHelp, &QAction::triggered, ActionHelpShow, &QAction::trigger);
    HelpMenu->addSeparator();
    HelpMenuAbout = HelpMenu->addAction(QStringLiteral("バージョン情報(&A)"));
    HelpMenuAbout->setObjectName(QStringLiteral("HelpMenuAbout"));
    // Sent through the window menu's entry, so whatever answers that entry serves this one too.
    QObject::connect(HelpMenuAbout, &QAction::triggered, SystemMenuAbout, &QAction::trigger);
}

// The model must outlive the grid's proxy, which only refers to it. Calling this twice would
// create a second set of widgets.
void TFormMainUi::SetupUi(QMainWindow *window, QAbstractItemModel *gridModel) {
    // Room for the tool bar, the column titles and a list of categories.
    window->resize(1100, 700);
    QFont font = window->font();
    // Set before the grid exists, because the row height further down is calculated once from the
    // grid's font metrics.
    font.setPointSize(8);
    window->setFont(font);

    // The index in the fifth column selects the picture, and ActionDatabaseClear's -1 leaves it
    // without one. The table is walked twice: here to create the actions, and again after the tool
    // bar is filled to find the icon-only ones.
    const ActionDesign designs[] = {
        {&TFormMainUi::ActionSearchStart, "ActionSearchStart", u"ストア情報取得開始",
         u"ストア情報取得開始(&Z)", 0, QKeySequence(Qt::Key_F5),
         u"チェックされているカテゴリーのストア情報を取得します。", false},
        {&TFormMainUi::ActionSearchStop, "ActionSearchStop", u"中止", u"中止(&Y)", 1,
         QKeySequence(Qt::Key_F6), u"ストア情報の取得処理を中止します。", false},
        {&TFormMainUi::ActionCategorySelectAll, "ActionCategorySelectAll", u"すべて選択",
         u"すべて選択(&X)", 3, QKeySequence(Qt::CTRL | Qt::Key_A),
         u"すべてのカテゴリーにチェックを入れます。", false},
        {&TFormMainUi::ActionCategorySelectNon, "ActionCategorySelectNon", u"選択解除",
         u"選択解除(&W)", 4, QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_A),
         u"すべてのカテゴリーのチェックを外します。", false},
        {&TFormMainUi::ActionExportCsv, "ActionExportCsv", u"CSV保存", u"CSV保存(&C)", 2,
         QKeySequence(Qt::CTRL | Qt::Key_S),
         u"チェックされているカテゴリーのストア情報をCSVファイルに保存します。", false},
        {&TFormMainUi::ActionEditCheckList, "ActionEditCheckList", u"チェックリストの編集",
         u"チェックリストの編集(&V)", 5, QKeySequence(), u"チェックリストの編集", true},
        {&TFormMainUi::ActionHelpShow, "ActionHelpShow", u"ヘルプ", u"ヘルプ(&U)", 6,
         QKeySequence(), u"ヘルプ", true},
        {&TFormMainUi::ActionDatabaseClear, "ActionDatabaseClear", u"データベースのクリア",
         u"データベースのクリア", -1, QKeySequence(), u"", false},
    };
    // Everything below uses these members, so no action may be touched before this loop has run.
    for (const ActionDesign &design : designs)
        this->*design.member = makeAction(window, design);
    ActionExportCsv->setProperty("category", QStringLiteral("出力"));
    // With an empty tool tip, Qt shows the action's own text instead.
    ActionDatabaseClear->setToolTip(QString());
    window->addAction(ActionDatabaseClear); // not on the tool bar; reached from the window menu

    ActionToolBar1 = new QToolBar(window);
    ActionToolBar1->setObjectName(QStringLiteral("ActionToolBar1"));
    ActionToolBar1->setMovable(false);
    ActionToolBar1->setFloatable(false);
    ActionToolBar1->setIconSize(QSize(32, 32));
    ActionToolBar1->setMinimumHeight(42);
    ActionToolBar1->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    window->addToolBar(Qt::TopToolBarArea, ActionToolBar1);
    ActionToolBar1->addAction(ActionSearchStart);
    ActionToolBar1->addAction(ActionSearchStop);
    ActionToolBar1->addSeparator();
    ActionToolBar1->addAction(ActionCategorySelectAll);
    ActionToolBar1->addAction(ActionCategorySelectNon);
    ActionToolBar1->addSeparator();
    ActionToolBar1->addAction(ActionExportCsv);
    ActionToolBar1->addAction(ActionEditCheckList);
    ActionToolBar1->addAction(ActionHelpShow);
    // Has to follow the addAction calls: a tool bar makes an action's button only when the action
    // is added, and widgetForAction gives null before that.
    for (const ActionDesign &design : designs) {
        if (!design.iconOnly)
            continue;
        if (auto *button =
                qobject_cast<QToolButton *>(ActionToolBar1->widgetForAction(this->*design.member)))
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
    // The entry carries its command id as data. HandleSystemCommand switches on the same
    // constants, so an entry added here also needs a case there.
    SystemMenuAbout->setData(SystemCommandAbout);
    SystemMenuHelp = SystemMenu->addAction(QStringLiteral("ヘルプ"));
    SystemMenuHelp->setObjectName(QStringLiteral("SystemMenuHelp"));
    SystemMenuHelp->setData(SystemCommandHelp);
    SystemMenuClear = SystemMenu->addAction(QStringLiteral("データベースのクリア"));
    SystemMenuClear->setObjectName(QStringLiteral("SystemMenuClear"));
    SystemMenuClear->setData(SystemCommandClear);
    MenuBar1 = window->menuBar();
    MenuBar1->setObjectName(QStringLiteral("MenuBar1"));
    // Keeps the menu bar inside the window on platforms that would otherwise show it in a global
    // bar.
    MenuBar1->setNativeMenuBar(false);
    setupFileAndHelpMenus(window);
#ifndef Q_OS_WIN
    // At the window's opening size the tool bar's right end falls into its "»"
    // overflow; the menu bar keeps the entries in sight.
    MenuBar1->insertMenu(HelpMenu->menuAction(), SystemMenu);
    // The empty widget takes up the free width and so pushes the button after it to the right end.
    auto *spacer = new QWidget(ActionToolBar1);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    ActionToolBar1->addWidget(spacer);
    SystemMenuButton = new QToolButton(ActionToolBar1);
    SystemMenuButton->setObjectName(QStringLiteral("SystemMenuButton"));
    SystemMenuButton->setText(QStringLiteral("ウィンドウ ▾"));
    SystemMenuButton->setToolTip(QStringLiteral("バージョン情報、ヘルプ、データベースのクリア"));
    // The button has no action of its own, so a click opens the menu at once.
    SystemMenuButton->setPopupMode(QToolButton::InstantPopup);
    SystemMenuButton->setToolButtonStyle(Qt::ToolButtonTextOnly);
    SystemMenuButton->setMenu(SystemMenu);
    ActionToolBar1->addWidget(SystemMenuButton);
    // The custom policy replaces the menu Qt would show for tool bars. The signal's position is
    // relative to the tool bar, hence the mapping to screen coordinates before the popup.
    ActionToolBar1->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(
        ActionToolBar1, &QWidget::customContextMenuRequested, SystemMenu,
        [this](const QPoint &pos) { SystemMenu->popup(ActionToolBar1->mapToGlobal(pos)); });
#endif

    Splitter1 = new QSplitter(Qt::Horizontal, window);
    Splitter1->setObjectName(QStringLiteral("Splitter1"));
    Splitter1->setChildrenCollapsible(false);
    window->setCentralWidget(Splitter1);

    GroupBox1 = new QGroupBox(QStringLiteral("カテゴリ"), Splitter1);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    CheckListBoxCategory = new QListWidget(GroupBox1);
    CheckListBoxCategory->setObjectName(QStringLiteral("CheckListBoxCategory"));
    CheckListBoxCategory->setUniformItemSizes(true);
    CheckListBoxCategory->setSelectionMode(QAbstractItemView::SingleSelection);
    // Ctrl+A ticks every line only from the list: in the grid it selects the grid's cells.
    ActionCategorySelectAll->setShortcutContext(Qt::WidgetShortcut);
    // A widget-context shortcut answers only while a widget holding the action has the focus, so
    // without this line Ctrl+A would do nothing in the list.
    CheckListBoxCategory->addAction(ActionCategorySelectAll);
    auto *groupLayout = new QVBoxLayout(GroupBox1);
    groupLayout->setContentsMargins(2, 2, 2, 2);
    groupLayout->addWidget(CheckListBoxCategory);

    // The tabs over the run's bars: the bars stay in sight whichever tab is shown.
    auto *rightPane = new QWidget(Splitter1);
    rightPane->setObjectName(QStringLiteral("RightPane"));
    PageControl1 = new QTabWidget(rightPane);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    TabSheet1 = new QWidget(PageControl1);
    TabSheet1->setObjectName(QStringLiteral("TabSheet1"));
    TabSheet2 = new QWidget(PageControl1);
    TabSheet2->setObjectName(QStringLiteral("TabSheet2"));
    PageControl1->addTab(TabSheet1, QStringLiteral("取得済みデータ"));
    PageControl1->addTab(TabSheet2, QStringLiteral("取得処理ログ"));
    // Both panes are already children of the splitter; adding them in this order fixes the list at
    // index 0 and the right pane at index 1, which the stretch factors and sizes below count on.
    Splitter1->addWidget(GroupBox1);
    Splitter1->addWidget(rightPane);
    // With 0 against 1, the extra width of a larger window goes to the right pane and the list
    // keeps its own.
    Splitter1->setStretchFactor(0, 0);
    Splitter1->setStretchFactor(1, 1);
    // 300 and 800 add up to the 1100 the window opens with.
    Splitter1->setSizes({300, 800});

    DBGrid1 = new QTableView(TabSheet1);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGrid1->setShowGrid(true);
    DBGrid1->setWordWrap(false);
    DBGrid1->setTabKeyNavigation(true);
    // The proxy stands between the model and the view, so the grid's row numbers are proxy rows;
    // they must be mapped before they are used on gridModel.
    GridProxy = new TStoreStateFilter(window);
    GridProxy->setSourceModel(gridModel);
    // Key column -1 lets the search text match in every column instead of column 0 alone.
    GridProxy->setFilterKeyColumn(-1);
    GridProxy->setFilterCaseSensitivity(Qt::CaseInsensitive);
    GridProxy->setSortCaseSensitivity(Qt::CaseInsensitive);
    DBGrid1->setModel(GridProxy);
    // The stored order until a title is clicked; a third click brings it back.
    DBGrid1->horizontalHeader()->setSortIndicatorClearable(true);
    // Must come before sorting is enabled, because setSortingEnabled sorts at once by the section
    // the indicator is on; -1 means none.
    DBGrid1->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    DBGrid1->setSortingEnabled(true);
    ActionGridCopy = new QAction(QStringLiteral("コピー(&C)"), DBGrid1);
    ActionGridCopy->setObjectName(QStringLiteral("ActionGridCopy"));
    ActionGridCopy->setShortcut(QKeySequence::Copy);
    // Limits the copy key to the grid, so the search box and the log keep their own copy.
    ActionGridCopy->setShortcutContext(Qt::WidgetShortcut);
    ActionOpenStorePage = new QAction(QStringLiteral("ストアのページを開く(&O)"), DBGrid1);
    ActionOpenStorePage->setObjectName(QStringLiteral("ActionOpenStorePage"));
    DBGrid1->addAction(ActionGridCopy);
    DBGrid1->addAction(ActionOpenStorePage);
    // The context menu is made from the actions added to the grid, in the order they were added.
    DBGrid1->setContextMenuPolicy(Qt::ActionsContextMenu);
    // Every row the same height: the view never measures rows, so a large
    // sub-category opens and scrolls at once.
    QHeaderView *rowHeader = DBGrid1->verticalHeader();
    rowHeader->setSectionResizeMode(QHeaderView::Fixed);
    // Text height plus 6 pixels: a font 14 pixels high gives rows of 20.
    rowHeader->setDefaultSectionSize(DBGrid1->fontMetrics().height() + 6);
    rowHeader->setFixedWidth(16);
    rowHeader->setDefaultAlignment(Qt::AlignCenter);
    QHeaderView *titles = DBGrid1->horizontalHeader();
    titles->setSectionResizeMode(QHeaderView::Interactive);
    titles->setHighlightSections(true);
    titles->setStretchLastSection(false);
    // A title wider than its column loses its end, with "…"; the whole title is its tool tip.
    titles->setTextElideMode(Qt::ElideRight);
    // The header has sections only once a model is set, so the widths follow setModel.
    for (int column = 0; column < TStoreGridModel::ColumnCount; ++column)
        titles->resizeSection(column, TStoreGridModel::ColumnWidth(column));
    EditSearch = new QLineEdit(TabSheet1);
    EditSearch->setObjectName(QStringLiteral("EditSearch"));
    EditSearch->setPlaceholderText(QStringLiteral("検索（すべての列）"));
    EditSearch->setClearButtonEnabled(true);
    // The text is taken as it is typed: "." or "*" finds that character and is not a pattern.
    QObject::connect(EditSearch, &QLineEdit::textChanged, GridProxy,
                     &QSortFilterProxyModel::setFilterFixedString);
    SearchCountLabel = new QLabel(TabSheet1);
    SearchCountLabel->setObjectName(QStringLiteral("SearchCountLabel"));
    FollowSearchCount(*EditSearch, *GridProxy, *SearchCountLabel);
    // Created without a parent; gridLayout takes it over in addLayout. The widgets in it already
    // belong to TabSheet1.
    auto *searchRow = new QHBoxLayout;
    searchRow->setSpacing(6);
    searchRow->addWidget(EditSearch, 1);
    searchRow->addWidget(SearchCountLabel);
    auto *gridLayout = new QVBoxLayout(TabSheet1);
    gridLayout->setContentsMargins(0, 0, 0, 0);
    gridLayout->setSpacing(2);
    // The states of a list's stores; shown while a list is open.
    StateFilterBox = new QComboBox(TabSheet1);
    StateFilterBox->setObjectName(QStringLiteral("StateFilterBox"));
    StateFilterBox->setToolTip(QStringLiteral("状態で絞り込み"));
    // The cast holds because GridProxy was created above as a TStoreStateFilter; with another
    // proxy class there it would be undefined behaviour.
    static_cast<TStoreStateFilter *>(GridProxy)->Attach(StateFilterBox);
    StateFilterBox->setVisible(false);
    searchRow->addWidget(StateFilterBox);
    gridLayout->addLayout(searchRow);
    gridLayout->addWidget(DBGrid1);

    MemoLog = new QPlainTextEdit(TabSheet2);
    MemoLog->setObjectName(QStringLiteral("MemoLog"));
    MemoLog->setReadOnly(true);
    MemoLog->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    MemoLog->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // A child of the right pane and not of a tab, which is what keeps the bars visible when the
    // tab changes.
    GridPanelSearching = new QWidget(rightPane);
    GridPanelSearching->setObjectName(QStringLiteral("GridPanelSearching"));
    GridPanelSearching->setFixedHeight(34);
    ProgressBarCategory = new QProgressBar(GridPanelSearching);
    ProgressBarCategory->setObjectName(QStringLiteral("ProgressBarCategory"));
    ProgressBarCategory->setRange(0, 100);
    ProgressBarCategory->setValue(0);
    ProgressBarCategory->setTextVisible(false);
    ProgressBarStore = new QProgressBar(GridPanelSearching);
    ProgressBarStore->setObjectName(QStringLiteral("ProgressBarStore"));
    ProgressBarStore->setRange(0, StoreProgressMaximum);
    ProgressBarStore->setValue(0);
    ProgressBarStore->setTextVisible(false);
    auto *panelLayout = new QGridLayout(GridPanelSearching);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    panelLayout->setSpacing(0);
    // The bars take rows 0 and 2, and the unused row 1 between them is the gap.
    panelLayout->addWidget(ProgressBarCategory, 0, 0);
    panelLayout->addWidget(ProgressBarStore, 2, 0);
    // The empty middle row gets a stretch as well; without it, it would collapse and the bars
    // would touch.
    for (int row = 0; row < 3; ++row)
        panelLayout->setRowStretch(row, 1);
    auto *logLayout = new QVBoxLayout(TabSheet2);
    logLayout->setContentsMargins(0, 0, 0, 0);
    logLayout->setSpacing(0);
    logLayout->addWidget(MemoLog);
    auto *rightLayout = new QVBoxLayout(rightPane);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    rightLayout->setSpacing(0);
    rightLayout->addWidget(PageControl1);
    rightLayout->addWidget(GridPanelSearching);

    StatusBar1 = window->statusBar();
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    const int widths[] = {150, 200, 250, 50};
    // Index 0 holds "StatusPanel1" with 150 pixels and index 3 "StatusPanel4" with 50. The loop's
    // 4 must agree with both the widths and the size of StatusPanels.
    for (int i = 0; i < 4; ++i)
        StatusPanels[static_cast<std::size_t>(i)] = makeStatusPanel(StatusBar1, i + 1, widths[i]);
    PaceLabel = new QLabel(StatusBar1);
    PaceLabel->setObjectName(QStringLiteral("PaceLabel"));
    // Permanent widgets stand at the right end and stay visible during a temporary status message,
    // which hides the panels added with addWidget.
    StatusBar1->addPermanentWidget(PaceLabel);
    StoreCountLabel = new QLabel(StatusBar1);
    StoreCountLabel->setObjectName(QStringLiteral("StoreCountLabel"));
    StatusBar1->addPermanentWidget(StoreCountLabel);
}

} // namespace kestrel

/*
 * Builds the store table with its search box, state filter and count label inside the tab the
 * window provides, and carries out the copy and open-page actions. Rows go from the rows source
 * into the model, then through a filtering and sorting proxy to the view, so indexes taken from
 * the view are proxy indexes and need mapping before they mean anything to the model. The widgets
 * and the proxy are published in MainWindowUi, and the later methods read them back from there, so
 * build has to run first.
 */
#include "app/gui/GridPart.h"

#include "app/gui/GridCopy.h"
#include "app/gui/HeaderLabelStyle.h"
#include "app/gui/MainWindowUi.h"
#include "app/gui/SearchCount.h"
#include "app/gui/StoreGridModel.h"
#include "app/gui/StoreRowsSource.h"
#include "app/gui/StoreStateFilter.h"
#include "app/seams/Desktop.h"
#include "app/seams/Dialogs.h"
#include "app/seams/QtText.h"
#include "http/Hosts.h"

#include <QAction>
#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <QStyleFactory>
#include <QTableView>
#include <QUrl>
#include <QVBoxLayout>

namespace kestrel {

GridPart::GridPart(MainWindowUi &ui, IStoreRowsSource &rows, IDialogs &dialogs, IDesktop &desktop,
                   QWidget *window)
    : m_ui(ui), m_rows(rows), m_dialogs(dialogs), m_desktop(desktop), m_window(window),
      m_model(new StoreGridModel(this)) {
    build(window);
    // The view has a selection model for the proxy only after build has called setModel, so this
    // connection must follow build.
    connect(m_ui.StoreGrid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &current) {
                // The view reports a proxy row, which sorting and filtering shift against the
                // model's own. With no current cell the mapped index is invalid and the model
                // receives row -1.
                m_model->SetIndicatorRow(m_ui.GridProxy->mapToSource(current).row());
            });
    connect(m_ui.ActionGridCopy, &QAction::triggered, this, &GridPart::CopySelection);
    connect(m_ui.ActionOpenStorePage, &QAction::triggered, this, &GridPart::OpenStorePage);
}

void GridPart::build(QWidget *window) {
    QWidget *tab = m_ui.GridTab;
    QTableView *grid = m_ui.StoreGrid = new QTableView(tab);
    grid->setObjectName(QStringLiteral("StoreGrid"));
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setShowGrid(true);
    grid->setWordWrap(false);
    grid->setTabKeyNavigation(true);
    auto *proxy = new StoreStateFilter(window);
    m_ui.GridProxy = proxy;
    proxy->setSourceModel(m_model);
    // -1 makes the filter look in all columns instead of one.
    proxy->setFilterKeyColumn(-1);
    proxy->setFilterCaseSensitivity(Qt::CaseInsensitive);
    proxy->setSortCaseSensitivity(Qt::CaseInsensitive);
    grid->setModel(proxy);
    // The stored order until a title is clicked; a third click brings it back.
    grid->horizontalHeader()->setSortIndicatorClearable(true);
    // Section -1 means no sort column. It is set before setSortingEnabled, which sorts at once by
    // whatever the indicator then shows.
    grid->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    grid->setSortingEnabled(true);
    m_ui.ActionGridCopy = new QAction(QStringLiteral("コピー(&C)"), grid);
    m_ui.ActionGridCopy->setObjectName(QStringLiteral("ActionGridCopy"));
    m_ui.ActionGridCopy->setShortcut(QKeySequence::Copy);
    // The shortcut fires only while the grid itself has the focus, so copying in the search box
    // keeps its usual meaning.
    m_ui.ActionGridCopy->setShortcutContext(Qt::WidgetShortcut);
    m_ui.ActionOpenStorePage = new QAction(QStringLiteral("ストアのページを開く(&O)"), grid);
    m_ui.ActionOpenStorePage->setObjectName(QStringLiteral("ActionOpenStorePage"));
    grid->addAction(m_ui.ActionGridCopy);
    grid->addAction(m_ui.ActionOpenStorePage);
    // The context menu is made from the actions added to the grid, in the order they were added.
    grid->setContextMenuPolicy(Qt::ActionsContextMenu);
    // Every row the same height: the view never measures rows, so a large
    // sub-category opens and scrolls at once.
    QHeaderView *rowHeader = grid->verticalHeader();
    rowHeader->setSectionResizeMode(QHeaderView::Fixed);
    // The row height follows the font: a font 15 pixels high gives rows of 21.
    rowHeader->setDefaultSectionSize(grid->fontMetrics().height() + 6);
    rowHeader->setFixedWidth(16);
    rowHeader->setDefaultAlignment(Qt::AlignCenter);
    QHeaderView *titles = grid->horizontalHeader();
    titles->setSectionResizeMode(QHeaderView::Interactive);
    titles->setHighlightSections(true);
    titles->setStretchLastSection(false);
    // A title wider than its column loses its end, with "…"; the whole title is its tool tip.
    titles->setTextElideMode(Qt::ElideRight);
    // QProxyStyle takes ownership of its base, so it gets a fresh style of the same name; passing
    // titles->style() itself would hand over a style that other widgets share.
    auto *titleStyle = new HeaderLabelStyle(QStyleFactory::create(titles->style()->name()));
    // setStyle does not take ownership; the parent makes the header delete the style.
    titleStyle->setParent(titles);
    titles->setStyle(titleStyle);
    for (int column = 0; column < StoreGridModel::ColumnCount; ++column)
        titles->resizeSection(column, StoreGridModel::ColumnWidth(column));
    QLineEdit *search = m_ui.SearchEdit = new QLineEdit(tab);
    search->setObjectName(QStringLiteral("SearchEdit"));
    search->setPlaceholderText(QStringLiteral("検索（すべての列）"));
    search->setClearButtonEnabled(true);
    // The typed text is matched literally, so characters such as "." or "*" have no pattern
    // meaning. An empty box lets all rows through again.
    QObject::connect(search, &QLineEdit::textChanged, proxy,
                     &QSortFilterProxyModel::setFilterFixedString);
    m_ui.SearchCountLabel = new QLabel(tab);
    m_ui.SearchCountLabel->setObjectName(QStringLiteral("SearchCountLabel"));
    FollowSearchCount(*search, *proxy, *m_ui.SearchCountLabel);
    auto *searchRow = new QHBoxLayout;
    searchRow->setSpacing(6);
    searchRow->addWidget(search, 1);
    searchRow->addWidget(m_ui.SearchCountLabel);
    auto *gridLayout = new QVBoxLayout(tab);
    gridLayout->setContentsMargins(0, 0, 0, 0);
    gridLayout->setSpacing(2);
    // The states of a list's stores; shown while a list is open.
    m_ui.StateFilterBox = new QComboBox(tab);
    m_ui.StateFilterBox->setObjectName(QStringLiteral("StateFilterBox"));
    m_ui.StateFilterBox->setToolTip(QStringLiteral("状態で絞り込み"));
    proxy->Attach(m_ui.StateFilterBox);
    m_ui.StateFilterBox->setVisible(false);
    searchRow->addWidget(m_ui.StateFilterBox);
    gridLayout->addLayout(searchRow);
    gridLayout->addWidget(grid);
}

// An empty optional leaves the model untouched, so the rows shown before stay.
void GridPart::ShowSubCategory(std::int32_t subCategoryId) {
    if (std::optional<StoreGridRows> rows = m_rows.RowsOf(subCategoryId))
        m_model->SetRows(std::move(*rows));
}

void GridPart::ShowStates() {
    m_model->SetStatesShown(true);
    m_ui.StateFilterBox->setVisible(true);
}

// The selected indexes belong to the proxy, so the proxy is also the model passed along; the
// copied text then has the order seen on screen.
void GridPart::CopySelection() {
    QGuiApplication::clipboard()->setText(
        SelectionAsTsv(*m_ui.GridProxy, m_ui.StoreGrid->selectionModel()->selectedIndexes()));
}

void GridPart::OpenStorePage() {
    const QModelIndex current = m_ui.StoreGrid->currentIndex();
    if (!current.isValid())
        return;
    // Whichever cell is current, the address is read from column 0 of its row, through the proxy
    // because the row number is the view's. An address that fails the check below is ignored
    // without a message; the warning appears only when OpenUrl returns false.
    const QString url = m_ui.GridProxy->index(current.row(), 0).data().toString();
    // Only the store's own page: a stored text never names what the browser opens.
    if (IsStorePageUrl(url, ToQString(StoreHost())) && !m_desktop.OpenUrl(QUrl(url)))
        m_dialogs.Warning(
            m_window,
            QStringLiteral("ストアのページを開くブラウザーが見つかりませんでした。\n%1").arg(url));
}

} // namespace kestrel

/*
 * Tests the main window from the outside, by triggering its actions, keys and clicks and then
 * checking widgets, files and the requests recorded by the harness. Tests build their own
 * WindowHarness; start() brings up the window and its database, and tests that need no data leave
 * it out. Answers to dialogs are queued before the action that asks for them, and an empty
 * file-answer queue stands for a cancelled save dialog. Stores go straight into the database, so a
 * test then calls ShowSelectedStores() or changes the line to make the grid read them. What the
 * window asked of the user or the desktop is read back from h.dialogs and h.desktop.
 */
#include "WindowHarness.h"

#include "app/gui/AboutBox.h"
#include "app/gui/CategoryListPart.h"
#include "app/gui/CheckListEditor.h"
#include "app/gui/GridCopy.h"
#include "http/Hosts.h"
#include "pages/StorePage.h"
#include "store/CategoryTable.h"
#include "store/CheckListTable.h"
#include "store/Database.h"
#include "support/SessionAccess.h"

#include <QAction>
#include <QClipboard>
#include <QDir>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>

using namespace kestrel;
using namespace Qt::StringLiterals;
using namespace kestrel::test;

namespace {

// Stores a profile under a sub-category, straight through the session.
void insertStore(Database &database, std::int32_t subCategoryId, const std::string &storeId,
                 const std::string &company) {
    StoreRecord page;
    page.StoreUrl = "http://" + StoreHost() + "/" + storeId + "/";
    page.CompanyName = company;
    test::InsertStore(database, page, subCategoryId);
}

// Runs raw SQL on the window's own database, for changes the window does not know about, such as
// dropping a table to make its next query fail.
void execute(Database &database, const std::string &sql) {
    test::ExecuteSql(database, sql);
}

} // namespace

// Qt Test runs each private slot as a test of its own. A slot ending in _data fills a table for
// the slot of the same name, which then runs once per row and picks up its values with QFETCH by
// column name, so the names and types in both slots must agree.
class MainWindowTest : public QObject {
    Q_OBJECT
private slots:
    // Runs once before the first test. Without it Qt would fall back to the executable's name,
    // while the tests expect "Kestrel" as the window title and as the product name in the about
    // box.
    void initTestCase() { QApplication::setApplicationName(QStringLiteral("Kestrel")); }

    // The expected lines are not written out here. A second database is built from ScriptDir() and
    // read through CategoryTable, so the test keeps up with changes to the catalogue scripts.
    void startsWithTheFullCatalogueLineOneSelectedAndNothingTicked() {
        Database reference(ScriptDir());
        reference.Connect();
        std::vector<Category> catalogue;
        CategoryTable(reference.Connection()).Load(catalogue);
        // With an empty catalogue the equal counts below would prove nothing and catalogue[0]
        // would be out of range.
        QVERIFY(catalogue.size() > 10);

        WindowHarness h;
        QCOMPARE(h.form.windowTitle(), QStringLiteral("Kestrel"));
        QVERIFY(h.form.database() == nullptr); // made only once the window is on screen
        QVERIFY(h.start());
        QVERIFY(h.dialogs.notices.empty());
        QVERIFY(std::filesystem::exists(h.form.database()->FileName()));
        QCOMPARE(h.list()->count(), static_cast<int>(catalogue.size()));
        QCOMPARE(h.list()->item(0)->text(),
                 QString::fromStdString(catalogue[0].CategoryName + " - " +
                                        catalogue[0].SubCategoryName));
        QCOMPARE(h.list()->currentRow(), 0);
        QCOMPARE(h.form.CategoryList().SelectedSubCategoryId(), catalogue[0].SubCategoryId);
        QVERIFY(h.form.CategoryList().CheckedSubCategoryIds().empty());
        // The first line is already selected at this point, but a new database holds no stores, so
        // the grid is empty.
        QCOMPARE(h.form.Grid().Model().rowCount(), 0);
        QVERIFY(h.form.Ui().ActionSearchStart->isEnabled());
        QVERIFY(!h.form.Ui().ActionSearchStop->isEnabled());
        QCOMPARE(h.form.HelpFile(),
                 MainWindow::HelpFileOf(QCoreApplication::applicationFilePath()));
        // The help file takes its name from the running program, which here is the test
        // executable. Renaming the test target means changing this text too.
        QVERIFY(h.form.HelpFile().endsWith(QStringLiteral("/test_gui_main_window.chm")));
    }

    // The extension of the file name, if it has one, is replaced by ".chm"; a name without one
    // gets it appended.
    void helpFileIsTheExecutablePathWithChm_data() {
        QTest::addColumn<QString>("executable");
        QTest::addColumn<QString>("helpFile");
        QTest::newRow("no extension")
            << QStringLiteral("/opt/k/bin/kestrel") << QStringLiteral("/opt/k/bin/kestrel.chm");
        QTest::newRow("exe") << QStringLiteral("/opt/k/bin/kestrel.exe")
                             << QStringLiteral("/opt/k/bin/kestrel.chm");
        // The dot belongs to the folder, not to the file. Cutting at the last dot of the whole
        // path would turn this into "/opt/k.chm".
        QTest::newRow("dotted folder")
            << QStringLiteral("/opt/k.1/kestrel") << QStringLiteral("/opt/k.1/kestrel.chm");
    }
    // A store list's line is named by its file once; a catalogue line by both its names.
    void eachLineNamesWhatItHoldsOnce() {
        // The names are narrow strings, as the records hold them, and the expected lines are
        // UTF-16, so the conversion of Japanese text is covered along with the joining. Equal
        // names collapse to one; different names are joined by " - ".
        const struct {
            const char *category;
            const char *subCategory;
            const char16_t *line;
        } cases[] = {
            {"ファッション", "レディースファッション", u"ファッション - レディースファッション"},
            {"stores.txt", "stores.txt", u"stores.txt"},
            {"店舗一覧.txt", "店舗一覧.txt", u"店舗一覧.txt"},
        };
        for (const auto &c : cases) {
            Category category;
            category.CategoryName = c.category;
            category.SubCategoryName = c.subCategory;
            QCOMPARE(CategoryListPart::LineText(category), QString::fromUtf16(c.line));
        }
    }

    void helpFileIsTheExecutablePathWithChm() {
        QFETCH(QString, executable);
        QFETCH(QString, helpFile);
        QCOMPARE(MainWindow::HelpFileOf(executable), helpFile);
    }

    // With no categories, "select all" has nothing to tick, so starting and exporting both stop at
    // a message that asks for a ticked category. The export must not get as far as its save
    // dialog, and no run may begin.
    void anEmptyCatalogueGivesAnEmptyListAndNothingToStartOrExport() {
        ScriptFolder scripts({});
        WindowHarness h(scripts.path());
        QVERIFY(h.start());
        QCOMPARE(h.list()->count(), 0);
        // -1 stands for "no line selected"; callers must not take it for a category id.
        QCOMPARE(h.form.CategoryList().SelectedSubCategoryId(), -1);
        h.form.Ui().ActionCategorySelectAll->trigger();
        h.form.Ui().ActionSearchStart->trigger();
        h.form.Ui().ActionExportCsv->trigger();
        // The messages come in the order of the triggers: first the one about fetching, then the
        // one about saving. Select-all itself shows none, or the list would be longer.
        QCOMPARE(
            h.dialogs.texts(QStringLiteral("information")),
            QStringList(
                {QStringLiteral("取得するストア情報のカテゴリーにチェックを入れてください。"),
                 QStringLiteral("保存するストア情報のカテゴリーにチェックを入れてください。")}));
        QVERIFY(h.dialogs.saveDialogs.empty());
        QVERIFY(!h.form.Run().IsRunning());
    }

    // A failed start must leave nothing behind: one warning that names the script it could not
    // use, a closed window and no database file.
    void aMissingScriptFolderShowsTheWarningAndClosesTheWindow() {
        TempDir empty;
        WindowHarness h(empty / "no-such-folder");
        QVERIFY(!h.start());
        const QStringList warnings = h.dialogs.texts(QStringLiteral("warning"));
        QCOMPARE(warnings.size(), 1);
        QVERIFY2(warnings[0].contains(QStringLiteral("table.sql")), qPrintable(warnings[0]));
        QVERIFY(!h.form.isVisible());
        // The database object outlives the failed start, so its file name can still be asked for;
        // it is the file on disk that must not exist.
        QVERIFY(!std::filesystem::exists(h.form.database()->FileName()));
    }

    // The caption is compared with the action's text and the item caption with its icon text. Only
    // the latter carries the mnemonic, such as "(&Z)". An empty shortcut means that the action has
    // none, and its hint then names no key.
    void actionsCarryTheirCaptionsHintsShortcutsAndImages_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("itemCaption");
        QTest::addColumn<int>("image");
        QTest::addColumn<QString>("shortcut");
        QTest::addColumn<QString>("hint");
        QTest::addColumn<bool>("iconOnly");
        QTest::newRow("start") << u"ActionSearchStart"_s << u"ストア情報取得開始"_s
                               << u"ストア情報取得開始(&Z)"_s << 0 << u"F5"_s
                               << u"チェックされているカテゴリーのストア情報を取得します。 (F5)"_s
                               << false;
        QTest::newRow("stop") << u"ActionSearchStop"_s << u"中止"_s << u"中止(&Y)"_s << 1 << u"F6"_s
                              << u"ストア情報の取得処理を中止します。 (F6)"_s << false;
        QTest::newRow("all") << u"ActionCategorySelectAll"_s << u"すべて選択"_s
                             << u"すべて選択(&X)"_s << 3 << u"Ctrl+A"_s
                             << u"すべてのカテゴリーにチェックを入れます。 (Ctrl+A)"_s << false;
        QTest::newRow("none") << u"ActionCategorySelectNone"_s << u"選択解除"_s << u"選択解除(&W)"_s
                              << 4 << u"Ctrl+Alt+A"_s
                              << u"すべてのカテゴリーのチェックを外します。 (Ctrl+Alt+A)"_s
                              << false;
        QTest::newRow("csv")
            << u"ActionExportCsv"_s << u"CSV保存"_s << u"CSV保存(&C)"_s << 2 << u"Ctrl+S"_s
            << u"チェックされているカテゴリーのストア情報をCSVファイルに保存します。 (Ctrl+S)"_s
            << false;
        QTest::newRow("check list")
            << u"ActionEditCheckList"_s << u"チェックリストの編集"_s
            << u"チェックリストの編集(&V)"_s << 5 << QString() << u"チェックリストの編集"_s << true;
        QTest::newRow("help") << u"ActionHelpShow"_s << u"ヘルプ"_s << u"ヘルプ(&U)"_s << 6
                              << QString() << u"ヘルプ"_s << true;
    }
    void actionsCarryTheirCaptionsHintsShortcutsAndImages() {
        QFETCH(QString, name);
        QFETCH(QString, caption);
        QFETCH(QString, itemCaption);
        QFETCH(int, image);
        QFETCH(QString, shortcut);
        QFETCH(QString, hint);
        QFETCH(bool, iconOnly);
        WindowHarness h;
        // Found by object name, so renaming an action in the window breaks this lookup even if its
        // member keeps its name.
        auto *action = h.form.findChild<QAction *>(name);
        QVERIFY(action);
        QCOMPARE(action->text(), caption);
        QCOMPARE(action->iconText(), itemCaption);
        // The image number is kept as a dynamic property beside the icon, since a QIcon cannot be
        // asked which picture it was made from.
        QCOMPARE(action->property("imageIndex").toInt(), image);
        QVERIFY(!action->icon().isNull());
        // The portable form reads "Ctrl+A" on every platform; the native form would differ, for
        // example on macOS.
        QCOMPARE(action->shortcut().toString(QKeySequence::PortableText), shortcut);
        QCOMPARE(action->toolTip(), hint);
        // The tool bar makes the button for an action itself, so the style has to be read from
        // that widget and not from the action.
        auto *button = qobject_cast<QToolButton *>(h.form.Ui().ToolBar->widgetForAction(action));
        QVERIFY(button);
        QCOMPARE(button->toolButtonStyle() == Qt::ToolButtonIconOnly, iconOnly);
    }

    // Works on the window as constructed, without start(): names, sizes and headers must be in
    // place before any data is loaded.
    void theLayoutCarriesTheDesignNamesAndSizes() {
        WindowHarness h;
        for (const char *name :
             {"ToolBar", "CategoryBox", "CategoryList", "MainSplitter", "Tabs", "GridTab", "LogTab",
              "StoreGrid", "LogView", "SearchPanel", "CategoryProgress", "StoreProgress",
              "StatusBar", "ActionDatabaseClear"}) {
            // The name doubles as the failure message, so a failing run tells which object is
            // missing.
            QVERIFY2(h.form.findChild<QObject *>(QLatin1String(name)), name);
        }
        const MainWindowUi &ui = h.form.Ui();
        QCOMPARE(ui.CategoryBox->title(), QStringLiteral("カテゴリ"));
        QCOMPARE(ui.Tabs->tabText(0), QStringLiteral("取得済みデータ"));
        QCOMPARE(ui.Tabs->tabText(1), QStringLiteral("取得処理ログ"));
        QCOMPARE(ui.StoreProgress->maximum(), 1000);
        const int widths[] = {150, 200, 250, 50};
        // The panels' object names count from 1 while the widths are indexed from 0:
        // "StatusPanel1" is 150 wide and "StatusPanel4" is 50.
        for (int i = 0; i < 4; ++i) {
            auto *panel =
                ui.StatusBar->findChild<QLabel *>(QStringLiteral("StatusPanel%1").arg(i + 1));
            QVERIFY(panel);
            QCOMPARE(panel->width(), widths[i]);
        }
        QHeaderView *titles = ui.StoreGrid->horizontalHeader();
        // With 18 columns the last index is 17, the column in which other tests look for the check
        // mark. Adding a column in front of it shifts the numbers used there and in the copy and
        // sort tests.
        QCOMPARE(titles->count(), 18);
        QCOMPARE(titles->sectionSize(0), 96);
        QCOMPARE(titles->sectionSize(17), 62);
        QCOMPARE(titles->sectionResizeMode(0), QHeaderView::Interactive);
        QVERIFY(!ui.StoreGrid->verticalHeader()->isHidden());
        QCOMPARE(ui.StoreGrid->verticalHeader()->sectionResizeMode(0), QHeaderView::Fixed);
        QCOMPARE(ui.StoreGrid->editTriggers(), QAbstractItemView::NoEditTriggers);
    }

    // Counts back from the end, so other entries may stand in front. With n entries the separator
    // sits at n - 4 and the three commands follow it.
    void theWindowMenuEndsWithASeparatorAndTheThreeEntries() {
        WindowHarness h;
        const QList<QAction *> entries = h.form.Ui().SystemMenu->actions();
        QVERIFY(entries.size() >= 4);
        const qsizetype n = entries.size();
        QVERIFY(entries[n - 4]->isSeparator());
        QCOMPARE(entries[n - 3]->text(), QStringLiteral("バージョン情報"));
        // The number in the entry's data is the command id. The test that clears the database
        // passes 203 to HandleSystemCommand() directly, so these ids and that method must stay in
        // step.
        QCOMPARE(entries[n - 3]->data().toInt(), 201);
        QCOMPARE(entries[n - 2]->text(), QStringLiteral("ヘルプ"));
        QCOMPARE(entries[n - 2]->data().toInt(), 202);
        QCOMPARE(entries[n - 1]->text(), QStringLiteral("データベースのクリア"));
        QCOMPARE(entries[n - 1]->data().toInt(), 203);
        // The menu bar holds it; the tool bar does not repeat it.
        for (QToolButton *button : h.form.Ui().ToolBar->findChildren<QToolButton *>())
            QVERIFY(button->menu() != h.form.Ui().SystemMenu);
    }

    void theWindowMenuIsInSightAtTheOpeningSize() {
        // On the tool bar alone, its button falls into the "»" overflow at this size.
        WindowHarness h;
        // Geometry and visibility are settled only once the window is shown, so this test needs
        // start() although it reads no data.
        QVERIFY(h.start());
        QCOMPARE(h.form.size(), QSize(1100, 700)); // as it opens
        // Every tool-bar item in sight at that size: no "»" overflow.
        for (QAction *action : h.form.Ui().ToolBar->actions()) {
            // An action may have no widget in the bar, which is why null is accepted. An item
            // pushed into the overflow keeps its widget but is hidden, and the check below catches
            // that.
            QWidget *item = h.form.Ui().ToolBar->widgetForAction(action);
            QVERIFY(item == nullptr || item->isVisible());
        }
        auto *bar = h.form.findChild<QMenuBar *>(QStringLiteral("MenuBar"));
        QVERIFY(bar);
        QVERIFY(bar->isVisible());
        QAction *entry = h.form.Ui().SystemMenu->menuAction();
        QCOMPARE(entry->text(), QStringLiteral("ウィンドウ"));
        QVERIFY(bar->actions().contains(entry));
        const QRect place = bar->actionGeometry(entry);
        QVERIFY(!place.isEmpty());
        QVERIFY(bar->rect().contains(place));
        // The entry's rectangle is in menu bar coordinates. Its corner is mapped to the window
        // before the check that the whole entry lies inside it.
        QVERIFY(h.form.rect().contains(QRect(bar->mapTo(&h.form, place.topLeft()), place.size())));
        // The same entries as the right-click menu, and they work from there.
        QVERIFY(entry->menu()->actions().contains(h.form.Ui().SystemMenuHelp));
        QVERIFY(entry->menu()->actions().contains(h.form.Ui().SystemMenuAbout));
        QVERIFY(entry->menu()->actions().contains(h.form.Ui().SystemMenuClear));
        // Under this policy a right-click on the tool bar emits a signal that the window can
        // answer with its own menu, in place of Qt's standard handling.
        QCOMPARE(h.form.Ui().ToolBar->contextMenuPolicy(), Qt::CustomContextMenu);
        h.form.Ui().SystemMenuHelp->trigger();
        QCOMPARE(h.desktop.help.size(), std::size_t{1});
    }

    // The tool tip repeats the full text, so a line or title too long for its space can still be
    // read. For the titles it must equal ColumnTitle(), whatever the header has room to draw.
    void cutTextsShowInFullAsToolTipsAndTitlesLoseTheirEnd() {
        WindowHarness h;
        QVERIFY(h.start());
        QVERIFY(h.list()->count() > 0);
        for (int i = 0; i < h.list()->count(); ++i)
            QCOMPARE(h.list()->item(i)->toolTip(), h.list()->item(i)->text());
        QHeaderView *titles = h.form.Ui().StoreGrid->horizontalHeader();
        QCOMPARE(titles->textElideMode(), Qt::ElideRight);
        for (int column = 0; column < titles->count(); ++column)
            QCOMPARE(
                titles->model()->headerData(column, Qt::Horizontal, Qt::ToolTipRole).toString(),
                StoreGridModel::ColumnTitle(column));
    }

    // Walks through idle, running and idle again. Entering a run clears the old log and progress;
    // leaving it keeps both, so that the result can still be read, and clears status texts
    // instead.
    void runningAndIdleStatesSwitchWhatTheTableSays() {
        WindowHarness h;
        QVERIFY(h.start());
        const MainWindowUi &ui = h.form.Ui();
        // The log, the progress bar and the status panels get recognisable values first. Had they
        // been empty, a reset that did nothing would go unnoticed.
        h.form.Run().AddErrorLog(QStringLiteral("old"));
        ui.StoreProgress->setValue(500);
        for (int i = 0; i < 4; ++i)
            ui.StatusPanels[static_cast<std::size_t>(i)]->setText(QStringLiteral("p%1").arg(i));
        // Running should make no difference to this action, so its state before the run is kept
        // and compared, not assumed.
        const bool checkListEnabled = ui.ActionEditCheckList->isEnabled();

        h.form.Run().SetRunning(true);
        QVERIFY(!ui.ActionSearchStart->isEnabled());
        QVERIFY(ui.ActionSearchStop->isEnabled());
        QVERIFY(!ui.ActionExportCsv->isEnabled());
        QVERIFY(!ui.ActionCategorySelectAll->isEnabled());
        QVERIFY(!ui.ActionCategorySelectNone->isEnabled());
        // The list stays browsable; its ticks are locked, and the grid stays in front.
        QVERIFY(ui.CategoryList->isEnabled());
        for (int i = 0; i < ui.CategoryList->count(); ++i)
            QVERIFY(!(ui.CategoryList->item(i)->flags() & Qt::ItemIsUserCheckable));
        // The 500 set above is gone, as is the "old" log line: both belonged to the time before
        // this run.
        QCOMPARE(ui.StoreProgress->value(), 0);
        QCOMPARE(ui.CategoryProgress->value(), 0);
        QCOMPARE(ui.LogView->toPlainText(), QString());
        QCOMPARE(ui.Tabs->currentWidget(), ui.GridTab);
        // isVisible() also depends on the window being on screen, which is one reason why this
        // test calls start().
        QVERIFY(ui.SearchPanel->isVisible());
        QCOMPARE(ui.StatusPanels[0]->text(), QStringLiteral("p0")); // unchanged while running
        QCOMPARE(ui.ActionEditCheckList->isEnabled(), checkListEnabled);
        QVERIFY(ui.ActionHelpShow->isEnabled());
        QVERIFY(ui.ActionDatabaseClear->isEnabled());

        // New values are set during the run, so the checks after it can tell "kept" from "cleared
        // again".
        h.form.Run().AddErrorLog(QStringLiteral("kept"));
        ui.StoreProgress->setValue(7);
        h.form.Run().SetRunning(false);
        QVERIFY(ui.ActionSearchStart->isEnabled());
        QVERIFY(!ui.ActionSearchStop->isEnabled());
        QVERIFY(ui.ActionExportCsv->isEnabled());
        QVERIFY(ui.CategoryList->isEnabled());
        QCOMPARE(ui.StoreProgress->value(), 7);
        QCOMPARE(ui.LogView->toPlainText(), QStringLiteral("[Error]kept"));
        QCOMPARE(ui.Tabs->currentWidget(), ui.GridTab);
        QVERIFY(!ui.SearchPanel->isVisible());
        // Going idle empties the first three panels. The fourth keeps its "p3", so a loop over all
        // four would be wrong here.
        for (int i = 0; i < 3; ++i)
            QCOMPARE(ui.StatusPanels[static_cast<std::size_t>(i)]->text(), QString());
        QCOMPARE(ui.StatusPanels[3]->text(), QStringLiteral("p3"));
    }

    // An empty text still gives a line with the bare prefix. start() is not called, so logging
    // must work before there is a database.
    void addErrorLogPrefixesEveryLine() {
        WindowHarness h;
        h.form.Run().AddErrorLog(QString());
        h.form.Run().AddErrorLog(QStringLiteral("失敗(http://x/)"));
        QCOMPARE(h.logLines(), QStringList({QStringLiteral("[Error]"),
                                            QStringLiteral("[Error]失敗(http://x/)")}));
    }

    // Ticks and selection are separate states: the ticks choose what is fetched or exported, the
    // selected line chooses what the grid shows. Changing all the ticks must not move the
    // selection or reload the grid with something else.
    void selectAllAndNoneTickEveryLineAndLeaveTheGridAlone() {
        WindowHarness h;
        QVERIFY(h.start());
        // The second line is used because the first is selected at startup; an accidental reset of
        // the selection to the top would not show there.
        const std::int32_t second = h.form.CategoryList().Categories()[1].SubCategoryId;
        insertStore(*h.form.database(), second, "shop-a", "A社");
        h.select(second);
        QCOMPARE(h.form.Grid().Model().rowCount(), 1);
        // One tick is set by hand, so that "select all" starts from a mixed state and has to leave
        // this line ticked instead of flipping it.
        h.list()->item(2)->setCheckState(Qt::Checked);

        h.form.Ui().ActionCategorySelectAll->trigger();
        QCOMPARE(h.form.CategoryList().CheckedSubCategoryIds().size(),
                 h.form.CategoryList().Categories().size());
        QCOMPARE(h.form.CategoryList().SelectedSubCategoryId(), second);
        QCOMPARE(h.form.Grid().Model().rowCount(), 1);

        h.form.Ui().ActionCategorySelectNone->trigger();
        QVERIFY(h.form.CategoryList().CheckedSubCategoryIds().empty());
        QCOMPARE(h.form.CategoryList().SelectedSubCategoryId(), second);
        QCOMPARE(h.form.Grid().Model().rowCount(), 1);
    }

    // The same key has two meanings that depend on the focus. In the grid it is the view's own
    // "select all cells"; in the list it triggers the action that ticks every category.
    void ctrlATicksEveryLineOnlyFromTheListAndSelectsTheCellsInTheGrid() {
        WindowHarness h;
        QVERIFY(h.start());
        const std::int32_t first = h.form.CategoryList().Categories()[0].SubCategoryId;
        insertStore(*h.form.database(), first, "one", "一社");
        insertStore(*h.form.database(), first, "two", "二社");
        // The first line is already selected, so no change of line will load the new stores; the
        // refresh has to be asked for.
        h.form.CategoryList().ShowSelectedStores();
        QApplication::setActiveWindow(&h.form);
        // Shortcuts are matched against the active window and its focus widget, so keys sent
        // before activation might not reach the action.
        QVERIFY(QTest::qWaitForWindowActive(&h.form));

        QTableView *grid = h.form.Ui().StoreGrid;
        grid->setFocus();
        QTest::keyClick(grid, Qt::Key_A, Qt::ControlModifier);
        QVERIFY(h.form.CategoryList().CheckedSubCategoryIds().empty());
        // Two stores across every column: all cells are selected, and the check above shows that
        // no category was ticked on the way.
        QCOMPARE(grid->selectionModel()->selectedIndexes().size(), 2 * StoreGridModel::ColumnCount);

        h.list()->setFocus();
        QTest::keyClick(h.list(), Qt::Key_A, Qt::ControlModifier);
        QCOMPARE(h.form.CategoryList().CheckedSubCategoryIds().size(),
                 std::size_t(h.list()->count()));
    }

    // Takes one set of stores through sorting, searching, copying and opening. The steps build on
    // one another: row numbers in the later ones hold only because sort and search have been
    // cleared by then.
    void theGridSortsFiltersCopiesAndOpensOnlyStorePages() {
        WindowHarness h;
        QVERIFY(h.start());
        const std::int32_t first = h.form.CategoryList().Categories()[0].SubCategoryId;
        // Stored as Beta, Gamma, Alpha, which is neither ascending nor descending, so stored order
        // cannot be mistaken for a sorted one. The tab inside the first name is there for the copy
        // check further down.
        insertStore(*h.form.database(), first, "b", "Beta\t商会");
        insertStore(*h.form.database(), first, "c", "Gamma");
        insertStore(*h.form.database(), first, "a", "Alpha");
        h.form.CategoryList().ShowSelectedStores();
        QTableView *grid = h.form.Ui().StoreGrid;
        // Reads through the model attached to the view, so the values come back in the order and
        // selection of rows that the user sees.
        const auto column = [grid](int c) {
            QStringList values;
            for (int row = 0; row < grid->model()->rowCount(); ++row)
                values << grid->model()->index(row, c).data().toString();
            return values;
        };
        QCOMPARE(column(1), QStringList({u"Beta\t商会"_s, u"Gamma"_s, u"Alpha"_s})); // stored order
        grid->horizontalHeader()->setSortIndicator(1, Qt::AscendingOrder);
        QCOMPARE(column(1), QStringList({u"Alpha"_s, u"Beta\t商会"_s, u"Gamma"_s}));
        // Section -1 means "no sort column" and has to bring back the stored order, not leave the
        // last sorted one.
        grid->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
        QCOMPARE(column(1), QStringList({u"Beta\t商会"_s, u"Gamma"_s, u"Alpha"_s}));

        QLabel *count = h.form.Ui().SearchCountLabel;
        QCOMPARE(count->text(), QString());         // no search, no count
        h.form.Ui().SearchEdit->setText(u"gAmM"_s); // any column, any case
        QCOMPARE(column(1), QStringList({u"Gamma"_s}));
        QCOMPARE(count->text(), u"該当 1 件 / 全 3 件"_s);
        // No company name contains a slash, so the match must come from the address, ".../a/".
        // This shows that the search looks beyond the company column.
        h.form.Ui().SearchEdit->setText(u"/a/"_s);
        QCOMPARE(column(1), QStringList({u"Alpha"_s}));
        // A row that arrives (as during a run) is counted when it matches.
        insertStore(*h.form.database(), first, "d", "Delta");
        // Delta's address ends in "/d/", so the search for "/a/" still finds 1 row while the total
        // goes from 3 to 4. The search must survive the refresh.
        h.form.CategoryList().ShowSelectedStores();
        QCOMPARE(count->text(), u"該当 1 件 / 全 4 件"_s);
        h.form.Ui().SearchEdit->setText(u"zzz"_s);
        QCOMPARE(count->text(), u"該当 0 件 / 全 4 件"_s);
        h.form.Ui().SearchEdit->clear();
        QCOMPARE(count->text(), QString());

        // A 2 x 2 range: the titles, then tab-separated rows; a tab in a cell is quoted.
        grid->selectionModel()->select(
            QItemSelection(grid->model()->index(0, 1), grid->model()->index(1, 2)),
            QItemSelectionModel::Select);
        // The range covers company and store name for Beta and Gamma. insertStore() leaves the
        // store name empty, so each row ends in a tab with nothing after it. The quotes keep the
        // tab inside Beta's name from being read as a column break.
        h.form.Ui().ActionGridCopy->trigger();
        QCOMPARE(QGuiApplication::clipboard()->text(),
                 u"会社名\tストア名\n\"Beta\t商会\"\t\nGamma\t\n"_s);

        // With sort and search cleared, row 2 is Alpha, the third store inserted. The page opened
        // is that of the current cell's row, hence the address ending in "/a/".
        grid->setCurrentIndex(grid->model()->index(2, 3));
        h.form.Ui().ActionOpenStorePage->trigger();
        QCOMPARE(
            h.desktop.openedUrls,
            std::vector<QUrl>{QUrl(u"http://"_s + QString::fromStdString(StoreHost()) + u"/a/"_s)});
        QVERIFY(grid->actions().contains(h.form.Ui().ActionOpenStorePage));
    }

    // A page is opened when its scheme is http or https, its host equals the store host in any
    // letter case, and it names no other port. The rows vary one of these at a time.
    void onlyHttpPagesOnTheStoreHostAreOpened_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("opened");
        QTest::newRow("http") << u"http://store.example/a/"_s << true;
        QTest::newRow("https, upper-case host") << u"https://STORE.example/a/info.html"_s << true;
        QTest::newRow("other host") << u"https://evil.example/a/"_s << false;
        // The store host is merely the beginning of this longer host name, so a comparison by
        // prefix or by "contains" would accept it.
        QTest::newRow("look-alike host") << u"https://store.example.evil.example/a/"_s << false;
        // Everything before the "@" is user info; the host of this address is "evil.example". The
        // host must therefore come from a parsed URL, not from a search in the text.
        QTest::newRow("user info") << u"https://store.example@evil.example/"_s << false;
        QTest::newRow("file") << u"file:///etc/passwd"_s << false;
        QTest::newRow("javascript") << u"javascript:alert(1)"_s << false;
        QTest::newRow("other port") << u"http://store.example:8080/a/"_s << false;
    }
    void onlyHttpPagesOnTheStoreHostAreOpened() {
        QFETCH(QString, url);
        QFETCH(bool, opened);
        // The host is passed in, so the rows do not depend on what StoreHost() returns.
        QCOMPARE(IsStorePageUrl(url, u"store.example"_s), opened);
    }

    // Both ways of moving the selection must refresh the grid without further help, so there is no
    // call to ShowSelectedStores() here.
    void theGridFollowsTheSelectedLineByMouseOrKeyboard() {
        WindowHarness h;
        QVERIFY(h.start());
        Database &database = *h.form.database();
        const std::int32_t first = h.form.CategoryList().Categories()[0].SubCategoryId;
        const std::int32_t second = h.form.CategoryList().Categories()[1].SubCategoryId;
        insertStore(database, first, "one", "一社");
        insertStore(database, second, "two", "二社");
        insertStore(database, second, "three", "三社");
        { CheckListTable(database.Connection()).Add({"three"}); }
        h.list()->setFocus();
        QTest::keyClick(h.list(), Qt::Key_Down);
        QCOMPARE(h.form.CategoryList().SelectedSubCategoryId(), second);
        QCOMPARE(h.gridColumn(1), QStringList({QStringLiteral("二社"), QStringLiteral("三社")}));
        // Only "three" was put on the check list, so its row alone carries the mark; the row of
        // "two" stays blank.
        QCOMPARE(h.gridColumn(17), QStringList({QString(), QStringLiteral("○")}));

        // visualItemRect() gives viewport coordinates, so the click has to go to the viewport and
        // not to the list widget around it.
        const QRect firstLine = h.list()->visualItemRect(h.list()->item(0));
        QTest::mouseClick(h.list()->viewport(), Qt::LeftButton, {}, firstLine.center());
        QCOMPARE(h.form.CategoryList().SelectedSubCategoryId(), first);
        QCOMPARE(h.gridColumn(1), QStringList({QStringLiteral("一社")}));
    }

    void aFailingGridRefreshShowsTheStandardErrorAndGoesOn() {
        WindowHarness h;
        QVERIFY(h.start());
        // The table disappears while the window is open, so the refresh caused by the next change
        // of line fails in the database engine. The window must report that once and stay open.
        execute(*h.form.database(), "drop table STORES");
        h.select(h.form.CategoryList().Categories()[1].SubCategoryId);
        const QStringList errors = h.dialogs.texts(QStringLiteral("error"));
        QCOMPARE(errors.size(), 1);
        // A Japanese line first; the engine's message after it, with the full stop the
        // default error display adds after a final character above ".".
        QVERIFY2(errors[0].startsWith(QStringLiteral("データベースの処理に失敗しました。\n\n")),
                 qPrintable(errors[0]));
        QVERIFY2(errors[0].endsWith(QStringLiteral("STORES.")), qPrintable(errors[0]));
        QVERIFY(h.form.isVisible());
    }

    void exportAsksForAFileWritesItAndRemembersTheName() {
        WindowHarness h;
        QVERIFY(h.start());
        TempDir dir;
        const std::int32_t first = h.form.CategoryList().Categories()[0].SubCategoryId;
        insertStore(*h.form.database(), first, "one", "一社");
        h.tick(first);

        // No file answer has been queued, so the dialog returns without a name and the export ends
        // there.
        h.form.Ui().ActionExportCsv->trigger(); // cancelled: nothing, no message
        QCOMPARE(h.dialogs.saveDialogs.size(), std::size_t(1));
        QVERIFY(h.dialogs.notices.empty());
        const FileDialogOptions &options = h.dialogs.saveDialogs[0];
        QCOMPARE(options.filters, QStringList({QStringLiteral("CSVファイル(*.CSV)"),
                                               QStringLiteral("Excel ブック (*.xlsx)"),
                                               QStringLiteral("すべてのファイル(*.*)")}));
        QVERIFY(options.selectedFilter.isEmpty()); // the first, CSV
        QCOMPARE(options.defaultSuffix, QStringLiteral("CSV"));
        QVERIFY(options.promptOverwrite);

        const QString file = QString::fromStdString((dir / "stores.CSV").string());
        h.dialogs.fileAnswers.push_back(file);
        // The answer is an index into the buttons checked below: 0 is "OK" and 1 opens the folder.
        h.dialogs.choiceAnswers.push_back(1); // フォルダーを開く
        h.form.Ui().ActionExportCsv->trigger();
        QCOMPARE(h.dialogs.texts(QStringLiteral("choose")),
                 QStringList({QStringLiteral("CSVファイルを保存しました\n\n保存先：%1\n"
                                             "行数：1 行（見出しを除く）")
                                  .arg(file)}));
        QCOMPARE(h.dialogs.choiceButtons.back(),
                 QStringList({QStringLiteral("OK"), QStringLiteral("フォルダーを開く")}));
        // What gets opened is the folder that holds the file, not the file itself.
        QCOMPARE(h.desktop.openedUrls, std::vector<QUrl>{QUrl::fromLocalFile(
                                           QString::fromStdString(dir.path().string()))});
        const std::string bytes = readAll(dir / "stores.CSV");
        QVERIFY(bytes.find("one") != std::string::npos);
        QCOMPARE(std::count(bytes.begin(), bytes.end(), '\n'), 2); // header and one store

        // The queue is empty again, so this dialog is cancelled too. Its recorded options are
        // still there to show which name it offered.
        h.form.Ui().ActionExportCsv->trigger(); // offers the last name, then cancelled
        QCOMPARE(h.dialogs.saveDialogs.back().fileName, file);
        QVERIFY(h.dialogs.texts(u"warning"_s).isEmpty());
    }

    // Where no program opens folders or pages, the user is told so instead of nothing.
    void aLauncherThatFailsIsToldInJapanese() {
        WindowHarness h;
        QVERIFY(h.start());
        // Opening now reports failure, but the requested addresses are still recorded. That lets
        // the test check both the attempt and the message that follows it.
        h.desktop.opens = false;
        TempDir dir;
        const std::int32_t first = h.form.CategoryList().Categories()[0].SubCategoryId;
        insertStore(*h.form.database(), first, "a", "Alpha");
        h.tick(first);
        h.form.CategoryList().ShowSelectedStores();
        h.dialogs.fileAnswers.push_back(QString::fromStdString((dir / "stores.CSV").string()));
        h.dialogs.choiceAnswers.push_back(1); // フォルダーを開く
        h.form.Ui().ActionExportCsv->trigger();
        QCOMPARE(h.desktop.openedUrls.size(), std::size_t(1));
        QCOMPARE(
            h.dialogs.texts(u"warning"_s),
            QStringList({u"フォルダーを開くプログラムが見つかりませんでした。\n"_s +
                         QDir::toNativeSeparators(QString::fromStdString(dir.path().string()))}));

        QTableView *grid = h.form.Ui().StoreGrid;
        grid->setCurrentIndex(grid->model()->index(0, 3));
        h.form.Ui().ActionOpenStorePage->trigger();
        const QString url = u"http://"_s + QString::fromStdString(StoreHost()) + u"/a/"_s;
        QCOMPARE(h.desktop.openedUrls.back(), QUrl(url));
        // value(1) is the second warning, after the one about the folder. If it is missing,
        // value() gives an empty string and the comparison fails cleanly, where an index out of
        // range would abort the test.
        QCOMPARE(h.dialogs.texts(u"warning"_s).value(1),
                 u"ストアのページを開くブラウザーが見つかりませんでした。\n"_s + url);
    }

    // The type chosen in the dialog decides the format. The first export checks the contents of
    // the workbook, the second that the chosen type is remembered and that shortened texts are
    // reported.
    void theWorkbookTypeWritesAWorkbookOfTheSameStoresAndTellsOfCutTexts() {
        WindowHarness h;
        QVERIFY(h.start());
        TempDir dir;
        const std::int32_t first = h.form.CategoryList().Categories()[0].SubCategoryId;
        // The emoji lies outside the basic plane: two units in UTF-16 and four bytes in UTF-8. It
        // shows whether such a character reaches the workbook whole.
        insertStore(*h.form.database(), first, "one", "一社😀");
        h.tick(first);

        const QString file = QString::fromStdString((dir / "stores.xlsx").string());
        h.dialogs.fileAnswers.push_back(file);
        h.dialogs.filterAnswers.push_back(QStringLiteral("Excel ブック (*.xlsx)"));
        h.form.Ui().ActionExportCsv->trigger();
        QCOMPARE(h.dialogs.texts(QStringLiteral("choose")),
                 QStringList({QStringLiteral("Excel ブックを保存しました\n\n保存先：%1\n"
                                             "行数：1 行（見出しを除く）")
                                  .arg(file)}));
        // Exactly one entry in the folder means that the export left no helper or temporary file
        // beside the workbook.
        QCOMPARE(std::distance(std::filesystem::directory_iterator(dir.path()),
                               std::filesystem::directory_iterator()),
                 1);

        // Read back by the export tests' own reader: header, then the store.
        QProcess reader;
        reader.start(QStringLiteral(KESTREL_PYTHON),
                     {QStringLiteral(KESTREL_SOURCE_DIR "/tests/export/read_xlsx.py"), file});
        // Also fails if Python cannot be started or takes longer than 60 seconds, so a stuck
        // reader does not hang the test.
        QVERIFY(reader.waitForFinished(60000));
        QCOMPARE(reader.exitCode(), 0);
        const QJsonArray rows = QJsonDocument::fromJson(reader.readAllStandardOutput())
                                    .object()[QStringLiteral("rows")]
                                    .toArray();
        QCOMPARE(rows.size(), 2);
        // The reader gives the cells as hexadecimal digits, so no console encoding can alter them.
        // The expected text is 3 + 3 + 4 = 10 bytes in UTF-8, that is 20 digits. Row 0 is the
        // header.
        QCOMPARE(rows[1].toArray()[1].toString(), QString::fromLatin1(QByteArray("一社😀").toHex()));

        // The next export offers the workbook again; a cut text is told of.
        insertStore(*h.form.database(), first, "long", std::string(40000, 'x'));
        h.dialogs.fileAnswers.push_back(file);
        // Only a file name is queued this time, no type. The export must offer the workbook type
        // by itself, as remembered from the first one.
        h.form.Ui().ActionExportCsv->trigger();
        QCOMPARE(h.dialogs.saveDialogs.back().selectedFilter,
                 QStringLiteral("Excel ブック (*.xlsx)"));
        QCOMPARE(h.dialogs.texts(QStringLiteral("choose")).size(), 2);
        // 40,000 characters exceed the limit of 32,767, so 7,233 are cut from one cell. The
        // message counts cells, not characters, and both stores are still written.
        QVERIFY(h.dialogs.texts(QStringLiteral("choose"))
                    .back()
                    .endsWith(QStringLiteral(
                        "行数：2 行（見出しを除く）\n\n"
                        "1 個のセルは Excel の上限の 32,767 文字で切り詰めました。")));
    }

    // The ticked category holds no stores, yet the export goes on to ask for a file. The folder
    // "missing" does not exist, so creating the file fails, and the error must take the place of
    // the success message.
    void aFailingExportShowsTheErrorAndNoSuccess() {
        WindowHarness h;
        QVERIFY(h.start());
        TempDir dir;
        h.tick(h.form.CategoryList().Categories()[0].SubCategoryId);
        h.dialogs.fileAnswers.push_back(
            QString::fromStdString((dir / "missing" / "x.CSV").string()));
        h.form.Ui().ActionExportCsv->trigger();
        QCOMPARE(h.dialogs.texts(QStringLiteral("error")).size(), 1);
        const QString error = h.dialogs.texts(QStringLiteral("error"))[0];
        QVERIFY2(error.startsWith(QStringLiteral("保存できませんでした。\n")) &&
                     error.contains(QStringLiteral("x.CSV")) &&
                     error.contains(QStringLiteral("を作成できません。")),
                 qPrintable(error));
        QVERIFY(h.dialogs.texts(QStringLiteral("choose")).isEmpty());
        QVERIFY(h.form.isVisible());
    }

    // The answers travel as int columns and are cast back to the enum when queued. "No" and
    // "Cancel" must have the same effect: none.
    void clearingTheDatabaseAnsweredNoOrCancelChangesNothing_data() {
        QTest::addColumn<int>("answer");
        QTest::newRow("No") << static_cast<int>(IDialogs::Answer::No);
        QTest::newRow("Cancel") << static_cast<int>(IDialogs::Answer::Cancel);
    }
    void clearingTheDatabaseAnsweredNoOrCancelChangesNothing() {
        QFETCH(int, answer);
        WindowHarness h;
        QVERIFY(h.start());
        const std::int32_t first = h.form.CategoryList().Categories()[0].SubCategoryId;
        insertStore(*h.form.database(), first, "one", "一社");
        h.form.CategoryList().ShowSelectedStores();
        h.dialogs.confirmAnswers.push_back(static_cast<IDialogs::Answer>(answer));
        h.form.Ui().SystemMenuClear->trigger();
        QCOMPARE(h.dialogs.texts(QStringLiteral("confirm")),
                 QStringList({QStringLiteral("データベースをクリアします。\n必要であればチェックリ"
                                             "ストをファイルに保存してください。\n\n"
                                             "データベースをクリアしてもよろしいですか？")}));
        // The question is the only thing shown: no success message, no error. Along with the empty
        // list of started programs, this proves that nothing went on after the answer.
        QCOMPARE(h.dialogs.notices.size(), std::size_t(1));
        QVERIFY(std::filesystem::exists(h.form.database()->FileName()));
        QVERIFY(h.form.isVisible());
        QVERIFY(h.desktop.started.empty());
        // Reads the grid from the database again; the rows already on display would not prove that
        // the store is still there.
        h.form.CategoryList().ShowSelectedStores();
        QCOMPARE(h.form.Grid().Model().rowCount(), 1);
    }

    // The order seen by the user is confirm, delete, tell, restart, close. The command id goes
    // straight to HandleSystemCommand(), while the test for "No" and "Cancel" comes in through the
    // menu entry, so both ways in are covered.
    void clearingTheDatabaseAnsweredYesDeletesRestartsAndCloses() {
        WindowHarness h;
        QVERIFY(h.start());
        // Taken before the command, because the check afterwards needs the path of a file that
        // should be gone.
        const std::string file = h.form.database()->FileName();
        h.dialogs.confirmAnswers.push_back(IDialogs::Answer::Yes);
        h.form.HandleSystemCommand(203);
        QVERIFY(!std::filesystem::exists(file));
        QCOMPARE(h.dialogs.texts(QStringLiteral("information")),
                 QStringList({QStringLiteral(
                     "データベースをクリアしました。\nアプリケーションを再起動します。")}));
        QCOMPARE(h.desktop.started,
                 std::vector<QString>({QCoreApplication::applicationFilePath()}));
        QVERIFY(!h.form.isVisible());
        QVERIFY(h.dialogs.texts(QStringLiteral("error")).isEmpty());
    }

    // start() is left out, so help must work without a database. Both ways in have to send the
    // same request: the window's help file and topic 0.
    void helpOpensTopicZeroFromTheToolBarAndTheWindowMenu() {
        WindowHarness h;
        h.form.Ui().ActionHelpShow->trigger();
        h.form.Ui().SystemMenuHelp->trigger();
        QCOMPARE(h.desktop.help.size(), std::size_t(2));
        for (const auto &request : h.desktop.help) {
            QCOMPARE(request.helpFile, h.form.HelpFile());
            QCOMPARE(request.topic, 0);
        }
    }

    void theAboutEntryShowsTheBoxEachTime() {
        WindowHarness h;
        int shown = 0;
        for (int round = 0; round < 2; ++round) {
            // Set up before the trigger. The callback closes the box through its OK button, and
            // the checks after the loop need both boxes to have been handled and destroyed by the
            // time trigger() returns.
            WhenShown<AboutBox>([&](AboutBox *box) {
                ++shown;
                QCOMPARE(box->findChild<QLabel *>(QStringLiteral("ProductName"))->text(),
                         QStringLiteral("Kestrel"));
                box->findChild<QPushButton *>(QStringLiteral("OKButton"))->click();
            });
            h.form.Ui().SystemMenuAbout->trigger();
        }
        QCOMPARE(shown, 2);
        // The boxes must be destroyed, not just hidden, or each visit to the entry would leave
        // another child on the window.
        QVERIFY(h.form.findChildren<AboutBox *>().isEmpty());
    }

    // The editor is opened twice: OK must store the ids and redraw the marks, Cancel must drop
    // what was typed. No refresh is requested after OK, so the marks have to come from the window
    // itself.
    void theEditorStoresOnOkAndTheGridShowsTheMarksAtOnce() {
        WindowHarness h;
        QVERIFY(h.start());
        const std::int32_t first = h.form.CategoryList().Categories()[0].SubCategoryId;
        insertStore(*h.form.database(), first, "one", "一社");
        insertStore(*h.form.database(), first, "two", "二社");
        h.form.CategoryList().ShowSelectedStores();
        QCOMPARE(h.gridColumn(17), QStringList({QString(), QString()}));

        WhenShown<CheckListEditor>([](CheckListEditor *editor) {
            editor->findChild<QPlainTextEdit *>(QStringLiteral("IdsEdit"))
                ->setPlainText(QStringLiteral("two\n"));
            editor->findChild<QPushButton *>(QStringLiteral("OkButton"))->click();
        });
        h.form.Ui().ActionEditCheckList->trigger();
        QCOMPARE(h.checkList(), std::vector<std::string>({"two"}));
        QCOMPARE(h.gridColumn(17), QStringList({QString(), QStringLiteral("○")}));

        // The second visit must start from the stored ids, one per line with a closing line break.
        // "one" is then typed and cancelled, so the check list still has to hold "two".
        WhenShown<CheckListEditor>([](CheckListEditor *editor) {
            QCOMPARE(editor->findChild<QPlainTextEdit *>(QStringLiteral("IdsEdit"))->toPlainText(),
                     QStringLiteral("two\n"));
            editor->findChild<QPlainTextEdit *>(QStringLiteral("IdsEdit"))
                ->setPlainText(QStringLiteral("one\n"));
            editor->findChild<QPushButton *>(QStringLiteral("CancelButton"))->click();
        });
        h.form.Ui().ActionEditCheckList->trigger();
        QCOMPARE(h.checkList(), std::vector<std::string>({"two"}));
        QVERIFY(h.form.findChildren<CheckListEditor *>().isEmpty());
    }

    // The database lasts as long as the window: closing it while no run is going on removes the
    // file. The path is read first, while the database is known to be there.
    void closingTheIdleWindowDeletesTheDatabaseFile() {
        WindowHarness h;
        QVERIFY(h.start());
        const std::string file = h.form.database()->FileName();
        QVERIFY(std::filesystem::exists(file));
        QVERIFY(h.form.close());
        QVERIFY(!std::filesystem::exists(file));
    }
};

// Supplies main() with a QApplication, which widgets need. The class is defined in this source
// file, so the generated meta-object code has to be included below it, where the full definition
// is known.
QTEST_MAIN(MainWindowTest)
#include "MainWindowTest.moc"

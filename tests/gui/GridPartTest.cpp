// The grid part on a fake source of rows: what it shows, filters, copies and opens.
#include "app/gui/GridPart.h"
#include "app/gui/HeaderLabelStyle.h"
#include "app/gui/MainWindowUi.h"
#include "app/gui/StoreGridModel.h"
#include "app/gui/StoreRowsSource.h"
#include "app/seams/QtText.h"
#include "http/Hosts.h"
#include "support/FakeSeams.h"

#include <QAction>
#include <QClipboard>
#include <QComboBox>
#include <QCommonStyle>
#include <QGuiApplication>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QSortFilterProxyModel>
#include <QStyleOptionHeader>
#include <QTableView>
#include <QTest>

#include <map>

using namespace kestrel;
using namespace kestrel::test;
using namespace Qt::StringLiterals;

namespace {

// Stores whose first column (the store's page) and second are given per row.
StoreGridRows rowsOf(const std::vector<std::pair<std::string, std::string>> &stores) {
    StoreGridRows rows;
    for (const auto &[url, name] : stores) {
        for (int column = 0; column < StoreGridModel::ColumnCount; ++column) {
            // A cell starts where the text so far ends, so it runs from its own entry to the next
            // one. A first store of "ab" and "c" gives 0, 2, 3 for its first three cells.
            rows.Starts.push_back(rows.Text.size());
            // Columns after the second add no text, so their start equals the next one and they
            // read as empty.
            rows.Text += column == 0 ? url : column == 1 ? name : std::string();
        }
    }
    // One entry more than there are cells: it closes the last cell. With no stores at all, Starts
    // holds a single 0.
    rows.Starts.push_back(rows.Text.size());
    return rows;
}

// The rows of each sub-category, and which ones were asked for.
class FakeStoreRows : public IStoreRowsSource {
public:
    std::map<std::int32_t, StoreGridRows> Rows;
    // In the order of the calls, with the ids that have no rows included.
    std::vector<std::int32_t> Asked;

    // Notes the id before looking it up, so a request that finds nothing is still recorded. The
    // rows are returned as a copy, and the same id can be asked for again. An id missing from Rows
    // plays a source that can't be read, which differs from one with zero rows.
    std::optional<StoreGridRows> RowsOf(std::int32_t subCategoryId) override {
        Asked.push_back(subCategoryId);
        const auto found = Rows.find(subCategoryId);
        if (found == Rows.end())
            return std::nullopt;
        return found->second;
    }
};

std::string storePage(const char *store) {
    return "https://" + StoreHost() + "/" + store + "/info.html";
}

// What the base style was asked to draw as a column title.
class LabelRecorder : public QCommonStyle {
public:
    // Not owned. It must be set before the first column title is drawn, since drawControl uses it
    // without a check. Being a pointer, it also lets that const method add to the list.
    QStringList *Drawn = nullptr;

    void drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                     const QWidget *widget) const override {
        if (element == CE_HeaderLabel)
            Drawn->append(qstyleoption_cast<const QStyleOptionHeader *>(option)->text);
        QCommonStyle::drawControl(element, option, painter, widget);
    }
};

// A grid part in a tab of its own, as the window lays it out.
struct GridFixture {
    GridFixture() {
        // The tab is in place before the part is built, because the part receives ui in its
        // constructor and puts its widgets there. The window owns the tab as its parent.
        ui.GridTab = new QWidget(&window);
        part = std::make_unique<GridPart>(ui, rows, dialogs, desktop, &window);
    }
    void selectRow(int row) {
        // The row is counted in the proxy, as shown after sorting and filtering, not in the model.
        // The current cell matters as well as the selection: the row header's mark follows it, and
        // opening a page needs it.
        ui.StoreGrid->setCurrentIndex(ui.GridProxy->index(row, 0));
        ui.StoreGrid->selectRow(row);
    }

    QWidget window;
    MainWindowUi ui;
    FakeStoreRows rows;
    FakeDialogs dialogs;
    FakeDesktop desktop;
    // Declared last so that it is destroyed first, while the window, ui and fakes it was given
    // still exist.
    std::unique_ptr<GridPart> part;
};

} // namespace

class GridPartTest : public QObject {
    Q_OBJECT
private slots:
    void makesItsWidgetsUnderTheirNames() {
        GridFixture f;
        for (QObject *widget : std::initializer_list<QObject *>{
                 f.ui.StoreGrid, f.ui.GridProxy, f.ui.SearchEdit, f.ui.SearchCountLabel,
                 f.ui.StateFilterBox, f.ui.ActionGridCopy, f.ui.ActionOpenStorePage})
            QVERIFY(widget != nullptr);
        QCOMPARE(f.ui.StoreGrid->objectName(), u"StoreGrid"_s);
        QCOMPARE(f.ui.StoreGrid->model(), f.ui.GridProxy);
        QCOMPARE(f.ui.GridProxy->sourceModel(), &f.part->Model());
        // isHidden() tells the box's own state. isVisible() would be false in any case, as the
        // window is never shown.
        QVERIFY(f.ui.StateFilterBox->isHidden());
        QCOMPARE(f.ui.StoreGrid->actions(),
                 (QList<QAction *>{f.ui.ActionGridCopy, f.ui.ActionOpenStorePage}));
    }

    void showsTheStoresOfTheSubCategoryAsked() {
        GridFixture f;
        f.rows.Rows[7] = rowsOf({{storePage("a"), "Aストア"}, {storePage("b"), "Bストア"}});
        f.rows.Rows[8] = rowsOf({{storePage("c"), "Cストア"}});
        f.part->ShowSubCategory(7);
        QCOMPARE(f.part->Model().rowCount(), 2);
        f.part->ShowSubCategory(8);
        // One row, not three: the new sub-category replaces the earlier two rows instead of
        // joining them.
        QCOMPARE(f.part->Model().rowCount(), 1);
        QCOMPARE(f.part->Model().index(0, 1).data().toString(), u"Cストア"_s);
        // Nothing to read them from: the grid keeps what it shows.
        f.part->ShowSubCategory(9);
        QCOMPARE(f.part->Model().rowCount(), 1);
        // The 9 shows that the source was asked and had nothing, so the row kept above is not
        // there because the request was skipped.
        QCOMPARE(f.rows.Asked, (std::vector<std::int32_t>{7, 8, 9}));
    }

    void theSearchBoxFiltersEveryColumn() {
        GridFixture f;
        f.rows.Rows[1] = rowsOf(
            {{storePage("a"), "りんご"}, {storePage("b"), "みかん"}, {storePage("apple"), "林檎"}});
        f.part->ShowSubCategory(1);
        // Only the third store's page address holds "apple", and its name does not. One match
        // therefore needs the first column to be searched and letter case to be ignored.
        f.ui.SearchEdit->setText(u"APPLE"_s);
        QCOMPARE(f.ui.GridProxy->rowCount(), 1);
        f.ui.SearchEdit->setText(u"みかん"_s);
        QCOMPARE(f.ui.GridProxy->rowCount(), 1);
        QCOMPARE(f.ui.GridProxy->index(0, 1).data().toString(), u"みかん"_s);
        f.ui.SearchEdit->clear();
        QCOMPARE(f.ui.GridProxy->rowCount(), 3);
    }

    void copiesTheSelectedCellsAsTabSeparatedLines() {
        GridFixture f;
        f.rows.Rows[1] = rowsOf({{storePage("a"), "Aストア"}, {storePage("b"), "Bストア"}});
        f.part->ShowSubCategory(1);
        // Two cells of the second row, not the whole row, so each copied line should have two
        // fields and one tab.
        f.ui.StoreGrid->selectionModel()->select(
            QItemSelection(f.ui.GridProxy->index(1, 0), f.ui.GridProxy->index(1, 1)),
            QItemSelectionModel::ClearAndSelect);
        f.ui.ActionGridCopy->trigger();
        // The column titles, then the row.
        const QStringList lines = QGuiApplication::clipboard()->text().split(u'\n');
        QCOMPARE(lines.value(0).count(u'\t'), 1);
        QCOMPARE(lines.value(1), QString::fromStdString(storePage("b")) + u"\tBストア"_s);
    }

    void opensOnlyAStoresOwnPage_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("browserFound");
        // Whether the address was handed to the desktop, which also happens when no browser takes
        // it.
        QTest::addColumn<bool>("opened");
        QTest::addColumn<bool>("warned");
        const QString page = QString::fromStdString(storePage("a"));
        QTest::newRow("store page") << page << true << true << false;
        // The address is passed on, the desktop reports failure, and the user gets a warning that
        // ends with the address.
        QTest::newRow("no browser") << page << false << true << true;
        QTest::newRow("another host")
            << u"https://example.com/a/info.html"_s << true << false << false;
        QTest::newRow("not a web page") << u"file:///etc/passwd"_s << true << false << false;
        // The host after the @ is the right one, so a check of the host alone would let this row
        // through.
        QTest::newRow("user info")
            << u"https://x@"_s + ToQString(StoreHost()) + u"/a"_s << true << false << false;
    }
    void opensOnlyAStoresOwnPage() {
        QFETCH(QString, url);
        QFETCH(bool, browserFound);
        QFETCH(bool, opened);
        QFETCH(bool, warned);
        GridFixture f;
        f.desktop.opens = browserFound;
        f.rows.Rows[1] = rowsOf({{url.toStdString(), "ストア"}});
        f.part->ShowSubCategory(1);
        // No current row: nothing is opened.
        f.ui.ActionOpenStorePage->trigger();
        QVERIFY(f.desktop.openedUrls.empty());
        f.selectRow(0);
        f.ui.ActionOpenStorePage->trigger();
        QCOMPARE(f.desktop.openedUrls.size(), std::size_t(opened ? 1 : 0));
        if (opened)
            QCOMPARE(f.desktop.openedUrls.front(), QUrl(url));
        // A refused address gives no warning either: the action then does nothing the user sees.
        QCOMPARE(f.dialogs.texts(u"warning"_s).size(), qsizetype(warned ? 1 : 0));
        if (warned)
            QVERIFY(f.dialogs.texts(u"warning"_s).front().endsWith(url));
    }

    void aListsStoresShowTheirStates() {
        GridFixture f;
        f.part->ShowStates();
        QVERIFY(f.part->Model().StatesShown());
        QVERIFY(!f.ui.StateFilterBox->isHidden());
    }

    void theRowHeaderFollowsTheCurrentRowThroughTheSort() {
        GridFixture f;
        f.rows.Rows[1] = rowsOf({{storePage("b"), "B"}, {storePage("a"), "A"}});
        f.part->ShowSubCategory(1);
        // B is stored before A, so sorting by name puts stored row 1 at proxy row 0. The two
        // checks below ask the model itself and therefore use stored row numbers.
        f.ui.StoreGrid->sortByColumn(1, Qt::AscendingOrder);
        f.selectRow(0); // "A", the second stored row
        QCOMPARE(f.part->Model().headerData(1, Qt::Vertical).toString(), u"▶"_s);
        QCOMPARE(f.part->Model().headerData(0, Qt::Vertical).toString(), QString());
    }

    void aTitleTooWideForItsLabelKeepsItsStartAndEndsInAnEllipsis_data() {
        QTest::addColumn<QString>("given"); // as the header hands it over, maybe cut already
        QTest::addColumn<int>("width");
        // One character only, because how many more fit depends on the font.
        QTest::addColumn<QString>("start");
        QTest::addColumn<bool>("cut");
        QTest::newRow("fits") << u"住所"_s << 200 << u"住所"_s << false;
        QTest::newRow("too wide") << u"ストア名（カタカナ）"_s << 40 << u"ス"_s << true;
        // Elided to the section's width, then drawn in a rect the sort indicator narrowed.
        QTest::newRow("cut for a wider rect") << u"お問い合わせメール…"_s << 50 << u"お"_s << true;
    }

    void aTitleTooWideForItsLabelKeepsItsStartAndEndsInAnEllipsis() {
        QFETCH(QString, given);
        QFETCH(int, width);
        QFETCH(QString, start);
        QFETCH(bool, cut);
        QStringList drawn;
        auto *recorder = new LabelRecorder;
        recorder->Drawn = &drawn;
        HeaderLabelStyle style(recorder);
        // The canvas is declared before the painter, so the painter ends before the image it draws
        // on is gone.
        QImage canvas(300, 30, QImage::Format_ARGB32);
        QPainter painter(&canvas);
        QStyleOptionHeader option;
        option.text = given;
        option.rect = QRect(0, 0, width, 30);
        // Centred text wider than its rect would lose both ends, its start included, if it were
        // not shortened first.
        option.textAlignment = Qt::AlignCenter;
        // The same metrics serve the final check, so the width is measured with the font the
        // option describes.
        option.fontMetrics = painter.fontMetrics();
        style.drawControl(QStyle::CE_HeaderLabel, &option, &painter);
        QCOMPARE(drawn.size(), 1);
        QVERIFY2(drawn[0].startsWith(start), qPrintable(drawn[0]));
        QCOMPARE(drawn[0].endsWith(u'…'), cut);
        QVERIFY(option.fontMetrics.horizontalAdvance(drawn[0]) <= width);
    }

    void theGridsTitlesAreDrawnThroughThatStyle() {
        GridFixture f;
        // Without a style of its own the header would return the application's style, and the cast
        // would give null.
        QVERIFY(dynamic_cast<HeaderLabelStyle *>(f.ui.StoreGrid->horizontalHeader()->style()));
    }
};

QTEST_MAIN(GridPartTest)
#include "GridPartTest.moc"

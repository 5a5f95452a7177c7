/*
 * Checks the table model behind the store grid on its own, without a main window or a database.
 * makeRows builds the packed rows, SetRows hands them to the model, and the tests read them back
 * through data, headerData and flags as a view would. The current-row mark is set apart from the
 * rows and shows only in the vertical header. Each test builds its own model, so no state passes
 * from one to the next, and the last one puts a real table view on top.
 */
#include "app/gui/StoreGridModel.h"

#include <QAbstractItemModelTester>
#include <QHeaderView>
#include <QTableView>
#include <QTest>

using kestrel::StoreGridModel;

namespace {

// Rows as the session hands them over: the cells back to back.
kestrel::StoreGridRows makeRows(int count, int first = 0) {
    // Starts holds one offset per cell and a closing one, so a cell's text runs from its own
    // offset to the next. With 18 columns, two rows give 2 × 18 + 1 = 37 offsets.
    kestrel::StoreGridRows rows;
    for (int n = first; n < first + count; ++n) {
        for (int column = 0; column < StoreGridModel::ColumnCount; ++column) {
            // Taken before the cell's text is appended, so it is where the cell begins. An empty
            // cell adds nothing, and its offset equals the next one.
            rows.Starts.push_back(rows.Text.size());
            // The last column is the check list: rows whose number divides by 3 get the mark, the
            // others stay empty. Row 6 is marked, row 7 is not.
            if (column + 1 < StoreGridModel::ColumnCount)
                rows.Text += "店" + std::to_string(n) + "-" + std::to_string(column);
            else if (n % 3 == 0)
                rows.Text += "○";
        }
    }
    // The end of the last cell, which has no following cell to supply it. For a count of 0 this is
    // the only offset.
    rows.Starts.push_back(rows.Text.size());
    return rows;
}

} // namespace

class StoreGridModelTest : public QObject {
    Q_OBJECT
private slots:
    void passesTheModelTesterThroughResetsAndIndicatorMoves() {
        StoreGridModel model;
        // Attached while the model is still empty, so that it watches every change below. In
        // QtTest mode a broken model rule fails this test, which is why most calls need no check
        // of their own.
        QAbstractItemModelTester tester(&model,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(model.rowCount(), 0);
        QCOMPARE(model.columnCount(), 18);
        model.SetRows(makeRows(5));
        QCOMPARE(model.rowCount(), 5);
        model.SetIndicatorRow(2);
        model.SetIndicatorRow(4);
        model.SetIndicatorRow(-1);
        model.SetIndicatorRow(99); // past the end: no indicator
        QCOMPARE(model.headerData(4, Qt::Vertical).toString(), QString());
        // Fewer rows replace more, five by two, and then none are left; both steps run under the
        // tester.
        model.SetRows(makeRows(2));
        model.Clear();
        QCOMPARE(model.rowCount(), 0);
    }

    // Qt Test finds this function by its _data suffix and runs columnTitlesAndWidths once for each
    // row added here.
    void columnTitlesAndWidths_data() {
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("title");
        QTest::addColumn<int>("width");
        const char16_t *titles[] = {u"ストアURL",
                                    u"会社名",
                                    u"ストア名",
                                    u"ストア名（カタカナ）",
                                    u"ストア紹介",
                                    u"郵便番号",
                                    u"住所",
                                    u"電話番号",
                                    u"ファックス番号",
                                    u"販売責任者",
                                    u"お問い合わせ窓口",
                                    u"お問い合わせ郵便番号",
                                    u"お問い合わせ住所",
                                    u"お問い合わせ電話番号",
                                    u"お問い合わせファックス番号",
                                    u"お問い合わせメールアドレス",
                                    u"ストア営業日/時間",
                                    u"チェックリスト"};
        for (int column = 0; column < 18; ++column) {
            // The row is named after its column, so a failure tells which one is wrong. Only the
            // check list column, 17, is narrower.
            QTest::addRow("%d", column)
                << column << QString::fromUtf16(titles[column]) << (column == 17 ? 62 : 96);
        }
    }
    void columnTitlesAndWidths() {
        // The names and types must match the addColumn calls of the data function; a mismatch
        // shows only at run time.
        QFETCH(int, column);
        QFETCH(QString, title);
        QFETCH(int, width);
        StoreGridModel model;
        QCOMPARE(model.headerData(column, Qt::Horizontal).toString(), title);
        // A narrow column shows its title cut; the whole title is its tool tip.
        QCOMPARE(model.headerData(column, Qt::Horizontal, Qt::ToolTipRole).toString(), title);
        QCOMPARE(StoreGridModel::ColumnWidth(column), width);
    }

    void cellsAreReadOnlyTextAndTheCheckListColumnIsCentred() {
        StoreGridModel model;
        model.SetRows(makeRows(1, 6)); // 店6-…, on the check list
        QCOMPARE(model.data(model.index(0, 1)).toString(), QStringLiteral("店6-1"));
        QCOMPARE(model.data(model.index(0, 17)).toString(), QStringLiteral("○"));
        QCOMPARE(model.data(model.index(0, 17), Qt::TextAlignmentRole).value<Qt::Alignment>(),
                 Qt::Alignment(Qt::AlignCenter));
        // Only the horizontal flag is tested, because AlignCenter also includes vertical centring,
        // which a text column may have.
        QVERIFY(!(model.data(model.index(0, 3), Qt::TextAlignmentRole).value<Qt::Alignment>() &
                  Qt::AlignHCenter));
        QVERIFY(!(model.flags(model.index(0, 0)) & Qt::ItemIsEditable));
        // The edit role gives an invalid value although the same cell has text to display.
        QCOMPARE(model.data(model.index(0, 0), Qt::EditRole), QVariant());
    }

    // The mark belongs to one set of rows. Row 1 still exists after the second SetRows, which
    // brings just as many rows, yet its header is empty again.
    void theRowHeaderMarksOnlyTheCurrentRow() {
        StoreGridModel model;
        model.SetRows(makeRows(3));
        model.SetIndicatorRow(1);
        QCOMPARE(model.headerData(0, Qt::Vertical).toString(), QString());
        QCOMPARE(model.headerData(1, Qt::Vertical).toString(), QStringLiteral("▶"));
        model.SetRows(makeRows(3)); // a new grid query has no current row yet
        QCOMPARE(model.headerData(1, Qt::Vertical).toString(), QString());
    }

    void aHundredThousandRowsOpenAndScrollToTheEnd() {
        StoreGridModel model;
        QTableView view;
        // Row heights then do not depend on the cells' contents, so the view need not measure
        // 100,000 rows.
        view.verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
        view.setModel(&model);
        view.resize(600, 400);
        view.show();
        model.SetRows(makeRows(100000));
        QCOMPARE(model.rowCount(), 100000);
        view.scrollToBottom();
        // Lets pending layout and scrolling finish before the view is asked what lies at a point.
        QCoreApplication::processEvents();
        // Five pixels above the lower edge, halfway across: after scrolling to the end this point
        // must lie in the last row, 99999 when counted from 0.
        const QModelIndex last =
            view.indexAt(QPoint(view.viewport()->width() / 2, view.viewport()->height() - 5));
        QCOMPARE(last.row(), 99999);
        QCOMPARE(model.data(model.index(99999, 0)).toString(), QStringLiteral("店99999-0"));
    }
};

QTEST_MAIN(StoreGridModelTest)
#include "StoreGridModelTest.moc"

// The run's events as the main window shows them: bars, status panels, log.
#include "app/gui/RunDisplay.h"
#include "app/gui/FormMainUi.h"
#include "app/gui/StoreGridModel.h"

#include <QLabel>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QtTest>

using namespace kestrel;
using namespace Qt::StringLiterals;

class RunDisplayTest : public QObject {
    Q_OBJECT
private slots:
    void panelsBarsAndLogFollowTheEvents() {
        QMainWindow window;
        TStoreGridModel model;
        TFormMainUi ui;
        ui.SetupUi(&window, &model);
        TRunDisplay display(ui);

        display.Show(TRunStarted{2});
        QCOMPARE(ui.ProgressBarCategory->maximum(), 2);
        QCOMPARE(ui.ProgressBarCategory->value(), 0);
        ui.ProgressBarStore->setValue(12);
        display.Show(TSubCategoryStarted{1, 2, 2494, "ファッション", "レディース"});
        QCOMPARE(ui.StatusPanels[0]->text(), u"レディース"_s);
        QCOMPARE(ui.StatusPanels[1]->text(), u"ファッション"_s);
        QCOMPARE(ui.ProgressBarCategory->value(), 1);
        QCOMPARE(ui.ProgressBarStore->value(), 0);

        display.Show(TListingPageRead{"http://m/1/", "ファッション > レディース", 1});
        display.Show(TListingStarted{1, 3});
        QCOMPARE(ui.StatusPanels[2]->text(), u"ファッション > レディース"_s);
        QCOMPARE(ui.StatusPanels[3]->text(), u"1 / 3"_s);
        // A further page of the listing leaves the path as the first page set it.
        display.Show(TListingPageRead{"http://m/1/2.html", "other", 2});
        QCOMPARE(ui.StatusPanels[2]->text(), u"ファッション > レディース"_s);

        display.Show(
            TRunFailure{TFailureLevel::Store, "HTTP/1.1 500 Internal Server Error", "http://s/a/"});
        display.Show(
            TRunFailure{TFailureLevel::ListingPage, "Read timed out.", "http://m/1/2.html"});
        display.Show(TRunFailure{TFailureLevel::SubCategory, "no such table: STORES", ""});
        // The network library's English gets a Japanese reason after the line's own form.
        display.Show(TRunFailure{TFailureLevel::Store, "Operation timed out", "http://s/b/",
                                 TFailureKind::TimeOut});
        display.Show(TRunFailure{TFailureLevel::Store, "Recv failure: Connection reset by peer",
                                 "http://s/c/", TFailureKind::Connection});
        QCOMPARE(ui.MemoLog->toPlainText(),
                 u"[Error]HTTP/1.1 500 Internal Server Error(http://s/a/)\n"
                 u"[Error]Read timed out.(http://m/1/2.html)\n"
                 u"[Error]no such table: STORES\n"
                 u"[Error]Operation timed out(http://s/b/)（時間内に応答がありませんでした）\n"
                 u"[Error]Recv failure: Connection reset by peer(http://s/c/)"
                 u"（接続できませんでした。ネットワークの設定を確認してください）"_s);
    }

    void theStoreBarStartsAgainAfterItsMaximum() {
        QMainWindow window;
        TStoreGridModel model;
        TFormMainUi ui;
        ui.SetupUi(&window, &model);
        TRunDisplay display(ui);
        display.Show(TSubCategoryStarted{1, 1, 2494, "a", "b"});
        std::vector<int> positions;
        for (int i = 0; i < 1020; ++i) {
            display.Show(TStoreStored{"http://s/x/"});
            display.Show(TStoreSkipped{"http://s/x/"}); // no step
            positions.push_back(ui.ProgressBarStore->value());
        }
        QCOMPARE(ui.ProgressBarStore->maximum(), StoreProgressMaximum);
        QCOMPARE(positions[998], 999);
        QCOMPARE(positions[999], 1000);
        QCOMPARE(positions[1000], 0);
        QCOMPARE(positions[1019], 19);
    }
};

QTEST_MAIN(RunDisplayTest)
#include "RunDisplayTest.moc"

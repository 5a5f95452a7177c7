// The window around a collection run, against the demo mall on loopback:
// the run on its worker, stop, close, and the commands that share the session
// with a running worker.
#include "WindowHarness.h"

#include "app/gui/CheckListEditor.h"
#include "store/Database.h"
#include "support/SessionAccess.h"
#include "support/TempDir.h"

#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>

using namespace kestrel;
using namespace kestrel::test;
using namespace Qt::StringLiterals;

namespace {

// Both ids have to be among those passed to the demo mall in initTestCase, or their store lists
// come back empty.
constexpr std::int32_t Ladies = 2494; // two listings, with a failing store
constexpr std::int32_t Mens = 2495;

QString storeId(const QString &storeUrl) {
    return storeUrl.section(QLatin1Char('/'), 3, 3);
}

} // namespace

// The tests share one demo mall, while each builds its own WindowHarness with its own window,
// session and fake dialogs. A test ticks sub-categories, triggers the start action and then polls
// with the QTRY macros, which keep the event loop turning while the worker runs. Answers to
// dialogs have to be queued before the action that asks for them.
class CollectionWindowTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        QApplication::setApplicationName(u"Kestrel"_s);
        // Slow enough that a run lasts a few seconds, so commands meet it running.
        m_mall = std::make_unique<DemoMall>(
            u"--stores 40 --sub-categories 2494,2495 --fault-rate 0.05 --seed 3"_s, 40);
        // These checks hold up the later tests: both sub-categories need stores, and the first
        // needs a failing one. If one of them fails here, Qt Test runs none of the test functions.
        // The fixed seed above keeps the mall's content the same from run to run.
        QVERIFY(m_mall->ready());
        QVERIFY(!m_mall->stores(Ladies).isEmpty());
        QVERIFY(!m_mall->stores(Mens).isEmpty());
        QVERIFY(!m_mall->failed(Ladies).isEmpty());
        m_mall->exportHosts();
    }
    // Runs once after the last test function, so the mall stays up for each of them.
    void cleanupTestCase() { m_mall.reset(); }

    // Follows one run from start to idle: the window while the worker is busy, the grid, counts,
    // panels and log afterwards, and then a second run over a sub-category already collected.
    void aRunFillsTheGridAndTheLogThenReturnsToIdle() {
        WindowHarness h;
        QVERIFY(h.start());
        h.tick(Ladies);
        h.tick(Mens);
        h.select(Ladies);
        h.form.Ui().ActionSearchStart->trigger();
        // The trigger returns while the run goes on, so the checks from here to waitForRunEnd()
        // meet the window in its running state.
        QVERIFY(h.form.Run().IsRunning());
        QVERIFY(h.form.Ui().ActionSearchStop->isEnabled());
        // The grid stays in front, the log opens only when asked, the bars are in sight.
        QCOMPARE(h.form.Ui().Tabs->currentWidget(), h.form.Ui().GridTab);
        QVERIFY(h.form.Ui().SearchPanel->isVisible());
        // The run takes the ticked lines in this order, which is why Mens is the one left selected
        // at the end.
        QCOMPARE(h.form.Run().SubCategoryIds(), std::vector<std::int32_t>({Ladies, Mens}));
        // Waits instead of comparing at once, since the text appears only after the event loop has
        // handled news from the worker.
        QTRY_VERIFY_WITH_TIMEOUT(!h.form.Ui().StatusPanels[0]->text().isEmpty(), 20000);
        // The line being collected is selected, and its rows fill as they arrive;
        // the list can be browsed, not ticked.
        QTRY_COMPARE_WITH_TIMEOUT(h.form.CategoryList().SelectedSubCategoryId(), Ladies, 20000);
        // The second condition ends the wait early when the run is already over, instead of
        // sitting out the whole timeout.
        QTRY_VERIFY_WITH_TIMEOUT(h.form.Grid().Model().rowCount() > 0 || !h.form.Run().IsRunning(),
                                 30000);
        QVERIFY(h.list()->isEnabled());
        // The check box flag is taken from the items while the run lasts and must be back once it
        // has ended, as tested below.
        QVERIFY(!(h.list()->item(h.rowOf(Ladies))->flags() & Qt::ItemIsUserCheckable));

        QVERIFY(h.waitForRunEnd());
        QVERIFY(h.dialogs.notices.empty());
        QVERIFY(!h.form.Ui().ActionSearchStop->isEnabled());
        QCOMPARE(h.form.Ui().Tabs->currentWidget(), h.form.Ui().GridTab);
        QVERIFY(h.list()->item(h.rowOf(Ladies))->flags() & Qt::ItemIsUserCheckable);
        // The last line collected stays in sight, with its count.
        QCOMPARE(h.form.CategoryList().SelectedSubCategoryId(), Mens);
        // Column 0 holds the store URLs, in the same order in which the mall lists them.
        QCOMPARE(h.gridColumn(0), m_mall->stores(Mens));
        QVERIFY(h.list()
                    ->item(h.rowOf(Mens))
                    ->text()
                    .endsWith(u"（%1）"_s.arg(m_mall->stores(Mens).size())));
        // The rows of the first sub-category were kept beside those of the second; selecting its
        // line brings them back into the grid.
        h.select(Ladies);
        QCOMPARE(h.gridColumn(0), m_mall->stores(Ladies));
        // Panel 1 holds the line that ends the run, which also ends the log.
        const QString endLine =
            u"完了：%1 件（重複 %2）、エラー %3 件"_s
                .arg(m_mall->stores(Ladies).size() + m_mall->stores(Mens).size())
                .arg(h.form.Run().LastRunTally().Skipped)
                .arg(h.form.Run().LastRunTally().Failures);
        QCOMPARE(h.form.Ui().StatusPanels[0]->text(), endLine);
        // The panels count from 0: index 0 holds the closing line, 1 and 2 are blank when idle,
        // and 3 holds a text with a slash in it.
        for (int panel = 1; panel < 3; ++panel)
            QCOMPARE(h.form.Ui().StatusPanels[static_cast<std::size_t>(panel)]->text(), QString());
        QVERIFY(h.form.Ui().StatusPanels[3]->text().contains(u" / "_s));
        // Two sub-categories were ticked, so the bar ends at 2 of 2.
        QCOMPARE(h.form.Ui().CategoryProgress->value(), 2);
        QCOMPARE(h.form.Ui().CategoryProgress->maximum(), 2);

        QStringList log = h.logLines();
        // takeLast also removes the closing line, leaving only the failures. It has to come before
        // the size comparison, which would otherwise be one too high.
        QCOMPARE(log.takeLast(), endLine);
        QCOMPARE(qsizetype(h.form.Run().LastRunTally().Failures), log.size());
        QVERIFY(!log.isEmpty());
        for (const QString &line : log)
            QVERIFY2(line.startsWith(u"[Error]"_s), qPrintable(line));
        // The lines are searched for each failed URL in brackets, so neither the order of the
        // failures nor the wording around them matters.
        for (const QString &failed : m_mall->failed(Ladies)) {
            const bool logged = std::any_of(log.begin(), log.end(), [&](const QString &line) {
                // An HTTP status's Japanese reason follows the URL.
                return line.contains(u"("_s + failed + u")"_s);
            });
            QVERIFY2(logged, qPrintable(failed));
        }

        h.select(Mens);
        QCOMPARE(h.gridColumn(0), m_mall->stores(Mens));

        // The same sub-category again: its rows are collected afresh, never doubled.
        h.form.Ui().ActionCategorySelectNone->trigger();
        // The ticks were cleared just before, so this run covers Mens alone.
        h.tick(Mens);
        h.form.Ui().ActionSearchStart->trigger();
        QVERIFY(h.waitForRunEnd());
        QCOMPARE(h.gridColumn(0), m_mall->stores(Mens));
    }

    // Stops in the middle of the first sub-category and checks that the rows collected so far are
    // kept and that the second one is not begun.
    void stopEndsTheRunAtItsNextStopPoint() {
        WindowHarness h;
        QVERIFY(h.start());
        h.tick(Ladies);
        h.tick(Mens);
        h.select(Ladies);
        h.form.Ui().ActionSearchStart->trigger();
        // Waits for two stores so that there is something to keep, while the list is still long
        // enough for the stop to come before its end.
        QTRY_VERIFY_WITH_TIMEOUT(h.form.Ui().StoreProgress->value() >= 2, 30000);
        h.form.Ui().ActionSearchStop->trigger();
        QVERIFY(h.waitForRunEnd());
        const int kept = h.form.Grid().Model().rowCount();
        QVERIFY(kept >= 2);
        QVERIFY(kept < m_mall->stores(Ladies).size());
        // What was kept must be an unbroken start of the mall's list: with 5 rows kept, they are
        // its first 5 stores, in order.
        QCOMPARE(h.gridColumn(0), m_mall->stores(Ladies).mid(0, kept));
        h.select(Mens);
        QCOMPARE(h.form.Grid().Model().rowCount(), 0); // never reached
        QVERIFY(h.form.Ui().ActionSearchStart->isEnabled());
    }

    void aFailureThatEscapesTheRunIsShownAfterItEnds() {
        WindowHarness h;
        QVERIFY(h.start());
        h.tick(Ladies);
        // Dropped before the start, so the run meets a missing table and fails as a whole, unlike
        // a failing store, which only adds a log line.
        test::ExecuteSql(*h.form.database(), "drop table CATEGORIES");
        bool idleWhenShown = false;
        // The hook is called while a dialog is up, the one moment at which the window's state
        // behind the message can be seen. It has to be set before the start.
        h.dialogs.whileShown = [&](const FakeDialogs::Notice &) {
            idleWhenShown = !h.form.Run().IsRunning() && h.form.Ui().ActionSearchStart->isEnabled();
        };
        h.form.Ui().ActionSearchStart->trigger();
        QVERIFY(h.waitForRunEnd());
        const QStringList errors = h.dialogs.texts(u"error"_s);
        QCOMPARE(errors.size(), 1);
        // The message consists of the Japanese lead, the engine's text naming the table, and a
        // closing period.
        QVERIFY2(errors[0].startsWith(u"データベースの処理に失敗しました。"_s) &&
                     errors[0].contains(u"CATEGORIES"_s) && errors[0].endsWith(u"."_s),
                 qPrintable(errors[0]));
        // The dialog may appear only after the run has ended and the start action is enabled
        // again; otherwise the user would face an error while the window still looks busy.
        QVERIFY(idleWhenShown);
        QVERIFY(h.form.Ui().ActionSearchStart->isEnabled());
    }

    void aFullDatabaseEndsTheRunWithAJapaneseDialog() {
        WindowHarness h;
        QVERIFY(h.start());
        h.tick(Ladies);
        // The file may not grow: the first store meets "database or disk is full".
        test::FreezeFileSize(*h.form.database());
        h.form.Ui().ActionSearchStart->trigger();
        QVERIFY(h.waitForRunEnd());
        const QStringList errors = h.dialogs.texts(u"error"_s);
        // The first failed write ends the run, so there is a single dialog and not one for each
        // store.
        QCOMPARE(errors.size(), 1);
        QVERIFY2(errors[0].startsWith(
                     u"ディスクがいっぱいのため、データベースに書き込めませんでした。"_s) &&
                     errors[0].contains(u"database or disk is full"_s),
                 qPrintable(errors[0]));
    }

    void closingDuringARunStopsItAndDeletesTheDatabase() {
        WindowHarness h;
        QVERIFY(h.start());
        // The name is taken while the database is open, because the file has to be looked for
        // after the window has closed.
        const std::string file = h.form.database()->FileName();
        h.tick(Ladies);
        h.form.Ui().ActionSearchStart->trigger();
        // At least one store has to be in, so that the window has unsaved data to ask about.
        QTRY_VERIFY_WITH_TIMEOUT(h.form.Ui().StoreProgress->value() >= 1, 30000);
        // The close waits for the worker without blocking the window: it shows it
        // is stopping, and closes once the worker has ended and its stores are let go.
        h.dialogs.choiceAnswers.push_back(1); // 破棄
        // close() comes back with the window still open. The next two checks need that interval:
        // stop is already disabled and the first panel says that the run is stopping.
        h.form.close();
        QVERIFY(!h.form.Ui().ActionSearchStop->isEnabled());
        QCOMPARE(h.form.Ui().StatusPanels[0]->text(), RunPart::StoppingText());
        QTRY_VERIFY_WITH_TIMEOUT(!h.form.isVisible(), 30000);
        QVERIFY(!h.form.Run().IsRunning());
        QVERIFY(!std::filesystem::exists(file));
        QVERIFY(h.dialogs.texts(u"error"_s).isEmpty());
        // Closing has two steps, the request and the real close once the worker has ended. The
        // question belongs to the first and must not be asked again in the second.
        QCOMPARE(h.dialogs.texts(u"choose"_s), QStringList{KeepingPart::UnsavedQuestion()});
    }

    void closingDuringARunAsksBeforeTheRunStops() {
        TempDir dir;
        WindowHarness h;
        QVERIFY(h.start());
        h.tick(Ladies);
        h.form.Ui().ActionSearchStart->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(h.form.Ui().StoreProgress->value() >= 1, 30000);
        // キャンセル: the run goes on as if nothing had been asked.
        h.form.close();
        // No choice was queued for this close, and the fake then answers as cancelled.
        QCOMPARE(h.dialogs.texts(u"choose"_s), QStringList{KeepingPart::UnsavedQuestion()});
        QVERIFY(h.form.isVisible());
        QVERIFY(h.form.Run().IsRunning());
        QVERIFY(!h.form.Run().Worker().StopRequested());
        QVERIFY(h.form.Ui().ActionSearchStop->isEnabled());
        // 保存: the run stops, its stores are saved, and then the window closes.
        const QString csv = QString::fromStdString((dir / "during.csv").string());
        // Choice 0 is save and leads on to a file dialog, so its path is queued right after. Both
        // have to be in place before the second close.
        h.dialogs.choiceAnswers.push_back(0);
        h.dialogs.fileAnswers.push_back(csv);
        h.form.close();
        // The stop is requested during close() itself, whereas after the cancelled close above the
        // worker had not been asked to stop.
        QVERIFY(h.form.Run().Worker().StopRequested());
        QTRY_VERIFY_WITH_TIMEOUT(!h.form.isVisible(), 30000);
        QVERIFY(QFileInfo::exists(csv));
        QCOMPARE(h.dialogs.saveDialogs.size(), std::size_t{1});
        // Asked once for the close; the export's notice after it.
        QCOMPARE(h.dialogs.texts(u"choose"_s).count(KeepingPart::UnsavedQuestion()), 2);
    }

    void theEditorWorksBesideARunningCollection() {
        WindowHarness h;
        QVERIFY(h.start());
        h.tick(Ladies);
        h.select(Ladies);
        const QStringList stores = m_mall->stores(Ladies);
        // One store near the start of the list and the last one, so the marks are checked at both
        // ends of the collected rows.
        const QString marked = storeId(stores.at(1));
        const QString alsoMarked = storeId(stores.last());
        bool ranDuringTheRun = false;
        // Registered before the action is triggered, because the editor runs inside that trigger.
        // The callback types the two ids and presses OK, which lets the trigger return.
        WhenShown<CheckListEditor>([&](CheckListEditor *editor) {
            ranDuringTheRun = h.form.Run().IsRunning();
            editor->findChild<QPlainTextEdit *>(u"IdsEdit"_s)
                ->setPlainText(marked + u"\n"_s + alsoMarked + u"\n"_s);
            editor->findChild<QPushButton *>(u"OkButton"_s)->click();
        });
        h.form.Ui().ActionSearchStart->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(h.form.Ui().StoreProgress->value() >= 1, 30000);
        h.form.Ui().ActionEditCheckList->trigger();
        // The flag is set inside the callback only, so a false value would also reveal that the
        // editor never appeared.
        QVERIFY(ranDuringTheRun);
        QVERIFY(h.dialogs.texts(u"error"_s).isEmpty());

        QVERIFY(h.waitForRunEnd());
        QVERIFY(h.dialogs.texts(u"error"_s).isEmpty());
        QCOMPARE(h.gridColumn(0), stores); // nothing lost to the editor
        QStringList expectedMarks;
        // Builds the expected column in grid order: a circle for the two marked stores and an
        // empty text for the others.
        for (const QString &url : stores)
            expectedMarks << ((storeId(url) == marked || storeId(url) == alsoMarked) ? u"○"_s
                                                                                     : QString());
        QCOMPARE(h.gridColumn(17), expectedMarks);
    }

    // Clearing has to let the worker end before it deletes the file the worker is writing to, then
    // report the deletion and start the program again.
    void clearingTheDatabaseDuringARunWaitsForItFirst() {
        WindowHarness h;
        QVERIFY(h.start());
        const std::string file = h.form.database()->FileName();
        h.tick(Ladies);
        h.tick(Mens);
        h.form.Ui().ActionSearchStart->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(h.form.Ui().StoreProgress->value() >= 1, 30000);
        // Starts as true, so the check below also fails when no information notice is shown at
        // all.
        bool runningAtDeletion = true;
        h.dialogs.whileShown = [&](const FakeDialogs::Notice &notice) {
            // The hook sees questions as well as messages. Only the information notice marks the
            // deletion, so other kinds must not set the flag.
            if (notice.kind == u"information"_s)
                runningAtDeletion = h.form.Run().IsRunning();
        };
        // Two separate questions are answered here: Yes to the confirmation, and then the choice
        // about unsaved stores.
        h.dialogs.confirmAnswers.push_back(IDialogs::Answer::Yes);
        h.dialogs.choiceAnswers.push_back(1); // 破棄, asked once the run has ended
        h.form.Ui().SystemMenuClear->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(!h.form.isVisible(), 30000);
        QVERIFY(!runningAtDeletion);
        QVERIFY(!h.form.Run().IsRunning());
        QVERIFY(!std::filesystem::exists(file));
        QCOMPARE(h.dialogs.texts(u"information"_s).size(), 1);
        QVERIFY(h.dialogs.texts(u"error"_s).isEmpty());
        // Exactly one program is started, and it is this one by its own path: the fresh start
        // after clearing.
        QCOMPARE(h.desktop.started,
                 std::vector<QString>({QCoreApplication::applicationFilePath()}));
        QVERIFY(!h.form.isVisible());
    }

private:
    // Created in initTestCase and released in cleanupTestCase; the test functions in between only
    // read from it.
    std::unique_ptr<DemoMall> m_mall;
};

QTEST_MAIN(CollectionWindowTest)
#include "CollectionWindowTest.moc"

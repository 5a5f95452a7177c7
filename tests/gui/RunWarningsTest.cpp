// The warnings of a run told apart: the dialog at its end says what happened,
// and only pages that stopped matching send the user to the reading rules.
#include "WindowHarness.h"

#include "app/gui/RunEventsAdapter.h"
#include "app/gui/WarningSummary.h"

#include <QLabel>
#include <QtTest>

using namespace kestrel;
using namespace kestrel::test;
using namespace Qt::StringLiterals;

namespace {

// Two of these with the same price differ only in their counts, since the sub-category is fixed.
// With hits and unread both 0, as in capWarning(500, 0, 0), the texts expected are the ones
// without a number: 一部を読めませんでした in the dialog and 未読あり in the end line.
RunWarning capWarning(long price, long hits, long unread) {
    RunWarning cap{"cap", "http://q/search?appid=***", RunWarning::Kind::SearchCap};
    cap.SubCategoryId = 2495;
    cap.Price = price;
    cap.Hits = hits;
    cap.Unread = unread;
    return cap;
}

const RunWarning Gone{"ストアはモールから削除されています。", "http://s/gone/info.html",
                      RunWarning::Kind::StoreGone};
// No kind is given, so the default of RunWarning applies. It is the kind that brings 読み取りルール into
// the dialog and counts as 警告 in the end line.
const RunWarning Changed{"ページの構成が変わった可能性があります。", "http://s/b/info.html"};

// Feeds the window a run's events as its worker would, and ends the run.
void playRun(WindowHarness &h, const std::vector<RunEvent> &events) {
    // The events go straight to the worker's adapter on the test's own thread, so a case needs no
    // server and decides the exact order of events.
    for (const RunEvent &event : events)
        h.form.Run().Worker().Events().OnEvent(event);
    // Lets anything the adapter has queued reach the window before the run ends; otherwise the end
    // line could be built from counts that are not yet complete.
    QCoreApplication::processEvents();
    emit h.form.Run().Worker().finished(false, QString());
}

} // namespace

class RunWarningsTest : public QObject {
    Q_OBJECT
private slots:
    // Each case gets a window of its own, plays one run and looks in three places: the warning
    // dialogs, the last log line and the tool tip of the first status panel. Removed stores or a
    // search count alone change only the end line, while a cap, a slow-down or changed pages also
    // open a dialog, one for the whole run.
    void theDialogAtTheEndFollowsTheKindsOfWarnings() {
        const StoreStored stored{"http://s/a/"};
        const struct {
            const char *name;
            std::vector<RunEvent> events;
            QStringList inDialog; // empty: no dialog
            QStringList notInDialog;
            QString endLineTail;
        } cases[] = {
            {"removed stores alone: the end line only",
             {stored, Gone, Gone, Gone},
             {},
             {},
             u"、削除 3 件"_s},
            {"the search cap",
             {stored, capWarning(1980, 1500, 501)},
             {u"価格 1,980 円の商品が多すぎて 501 件を読めませんでした"_s},
             {u"ページの構成"_s, u"読み取りルール"_s},
             u"、未読 501 件"_s},
            {"a slow-down with removed stores",
             {stored, Gone, PaceWarning(489, 1, "http://s/x/"), PaceWarning(489, 2, "http://s/y/")},
             {u"モールの要請（HTTP 489）で間隔を 2 秒に広げました"_s, u"削除されたストア 1 件"_s},
             {u"ページの構成"_s, u"読み取りルール"_s},
             u"、削除 1 件、間隔 2 秒"_s},
            {"pages that changed",
             {stored, Changed},
             {u"ページの構成が変わった可能性があります。"_s, u"読み取りルール"_s},
             {u"削除"_s},
             u"、警告 1 件"_s},
            {"a search run: what it spent of the day's budget",
             {stored, SearchRequestsCounted{1217, 48783, 50000}},
             {},
             {},
             u"、検索 1,217 回（本日の残り 48,783 回）"_s},
            {"pages that changed and the cap: one dialog",
             {stored, Changed, capWarning(500, 0, 0)},
             {u"ページの構成が変わった可能性があります。"_s,
              u"価格 500 円の商品が多すぎて一部を読めませんでした"_s},
             {},
             u"、未読あり、警告 1 件"_s},
        };
        for (const auto &c : cases) {
            WindowHarness h;
            QVERIFY(h.start());
            playRun(h, c.events);
            const QStringList warnings = h.dialogs.texts(u"warning"_s);
            // QCOMPARE leaves the test on a mismatch, so warnings[0] below exists whenever
            // inDialog has an entry. A case without a dialog must leave notInDialog empty too, or
            // the second loop would index an empty list.
            QCOMPARE(warnings.size(), c.inDialog.isEmpty() ? 0 : 1);
            for (const QString &part : c.inDialog)
                QVERIFY2(warnings[0].contains(part), c.name);
            for (const QString &part : c.notInDialog)
                QVERIFY2(!warnings[0].contains(part), c.name);
            // Warnings add to the tail and leave the error count at 0. For the cap case the whole
            // line is 完了：1 件（重複 0）、エラー 0 件、未読 501 件.
            const QString endLine = u"完了：1 件（重複 0）、エラー 0 件"_s + c.endLineTail;
            QCOMPARE(h.logLines().last(), endLine);
            QCOMPARE(h.form.Ui().StatusPanels[0]->toolTip(), endLine);
        }
    }

    void aNewRunStartsItsSummaryAfresh() {
        WarningSummary summary;
        summary.Add(Gone);
        summary.Add(capWarning(1980, 1500, 501));
        // Same sub-category and price as the cap before it, so the unread counts add up under one
        // price: 501 + 201 = 702.
        summary.Add(capWarning(1980, 1200, 201));
        QCOMPARE(summary.StoresGone(), 1);
        QCOMPARE(summary.UnreadHits(), 702L);
        QVERIFY(summary.DialogText().contains(
            u"価格 1,980 円の商品が多すぎて 702 件を読めませんでした"_s));
        summary = {};
        QVERIFY(summary.EndLineTail().isEmpty());
        QVERIFY(summary.DialogText().isEmpty());
    }
};

QTEST_MAIN(RunWarningsTest)
#include "RunWarningsTest.moc"

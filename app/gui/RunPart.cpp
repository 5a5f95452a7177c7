/*
 * Runs a collection from the window. Start builds a request from the preferences, has the
 * collector check it, resets the window and the tally, and hands the collector to the worker. The
 * worker's events come back queued to applyRunEvent, which feeds the display, the tally, the
 * warning summary and the category list. When the worker finishes, onRunFinished makes the window
 * idle first and then writes the end line, because going idle clears the status panels. A stop is
 * a request: the run counts as running until the worker has ended.
 */
#include "app/gui/RunPart.h"

#include "app/gui/CategoryListPart.h"
#include "app/gui/CollectionWorker.h"
#include "app/gui/MainWindowUi.h"
#include "app/gui/RulesPart.h"
#include "app/gui/RunDisplay.h"
#include "app/gui/RunEventsAdapter.h"
#include "app/gui/WindowSession.h"
#include "app/seams/Dialogs.h"
#include "app/seams/ErrorDisplay.h"
#include "app/seams/QtText.h"
#include "collect/Collector.h"
#include "os/Paths.h"
#include "pages/CompiledRules.h"
#include "store/Database.h"
#include "store/StoreHistory.h"

#include <QAction>
#include <QDir>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QTabWidget>
#include <QTimer>

#include <algorithm>

namespace kestrel {
namespace {
// Status panel 1's width during a run, as designed.
constexpr int EndPanelMinimumWidth = 150;
} // namespace

RunPart::RunPart(const MainWindowUi &ui, const WindowSession &session, CategoryListPart &categories,
                 const RulesPart &rules, IDialogs &dialogs, QWidget *window)
    : m_ui(ui), m_session(session), m_categories(categories), m_rules(rules), m_dialogs(dialogs),
      m_window(window), m_worker(std::make_unique<CollectionWorker>()), m_runDisplay(ui) {
    // Sent from the worker's thread: queued, applied here in the order made.
    connect(&m_worker->Events(), &RunEventsAdapter::runEvent, this, &RunPart::applyRunEvent,
            Qt::QueuedConnection);
    connect(m_worker.get(), &CollectionWorker::finished, this, &RunPart::onRunFinished);
}

// Defined here, where CollectionWorker is a complete type; the header only declares it, and
// unique_ptr needs the full type to delete it.
RunPart::~RunPart() = default;

bool RunPart::IsRunning() const {
    return m_worker->IsRunning();
}

// Called with true from onRunStarted and with false from onRunFinished. The log is cleared at a
// start and not at an end, so the last run's lines stay readable until the next one.
void RunPart::SetRunning(bool running) {
    m_ui.ActionSearchStart->setEnabled(!running);
    m_ui.ActionSearchStop->setEnabled(running);
    m_ui.ActionExportCsv->setEnabled(!running);
    m_ui.ActionCategorySelectAll->setEnabled(!running);
    m_ui.ActionCategorySelectNone->setEnabled(!running);
    // The list stays browsable during a run; only its ticks are locked.
    m_categories.LockTicks(running);
    emit runningChanged(running);
    m_ui.SearchPanel->setVisible(running);
    if (running) {
        // The last end line may have widened this panel, so a run sets it back to the fixed width.
        m_ui.StatusPanels[0]->setFixedWidth(EndPanelMinimumWidth);
        m_ui.CategoryProgress->setValue(0);
        m_ui.StoreProgress->setValue(0);
        m_ui.LogView->clear();
    } else {
        m_ui.Tabs->setCurrentWidget(m_ui.GridTab);
        for (std::size_t panel = 0; panel < 3; ++panel)
            m_ui.StatusPanels[panel]->clear();
    }
}

void RunPart::AddErrorLog(const QString &message) {
    m_ui.LogView->appendPlainText(ToQString(ErrorLogLine(ToUtf8(message))));
}

// The tally takes the event before the handlers run, because onStoreStored reads the new count
// from it. There is no catch-all handler, so a new kind of event has to be given its place here.
void RunPart::applyRunEvent(const RunEvent &event) {
    m_runDisplay.Show(event);
    m_tally.OnEvent(event);
    std::visit(RunEventHandlers{
                   [this](const SubCategoryStarted &started) {
                       m_runSubCategoryId = started.SubCategoryId;
                       m_categories.Follow(started.SubCategoryId);
                   },
                   [this](const StoreStored &) { onStoreStored(); },
                   [this](const RunWarning &warning) { m_warningSummary.Add(warning); },
                   // The tally has counted the rest for the end line.
                   [](const StoreSkipped &) {},
                   [](const RunFailure &) {},
                   [](const RunStarted &) {},
                   [](const ListingStarted &) {},
                   [](const ListingPageRead &) {},
                   [](const PageFetched &) {},
                   [](const RetryScheduled &) {},
                   [](const SubCategoryFinished &) {},
                   [](const SubCategorySkipped &) {},
                   [](const SearchRequestsCounted &) {},
                   [](const RunFinished &) {},
                   [](const StoreStates &) {},
               },
               event);
    // Events already queued when the stop was asked for still arrive and may write to the panel,
    // so the stopping text is put back after each one.
    if (m_worker->StopRequested())
        m_ui.StatusPanels[0]->setText(StoppingText());
}

void RunPart::onStoreStored() {
    emit storeStored(m_runSubCategoryId);
    m_ui.StoreCountLabel->setText(QStringLiteral("取得：%1 件").arg(m_tally.Summary().Stored));
    // The grid of the sub-category being collected fills as its stores arrive,
    // and the lines' counts grow, read again at most a few times a second.
    if (!m_gridRefreshPending) {
        // The flag folds a burst into one refresh: the first store starts the 500 ms timer, and
        // ten more within that time start none. The timer clears the flag, so the next store can
        // start another.
        m_gridRefreshPending = true;
        QTimer::singleShot(500, this, [this] {
            m_gridRefreshPending = false;
            // The run may end while the timer waits; onRunFinished reads the grid and the counts
            // again itself, so nothing is left to do here.
            if (!IsRunning())
                return;
            m_categories.MarkStored();
            // Compared when the timer fires, not when the store came, since both the collected and
            // the selected sub-category can change in between. Another selected line keeps its
            // grid as it is.
            if (m_runSubCategoryId == m_categories.SelectedSubCategoryId())
                RunCommand(m_dialogs, m_window, [this] { m_categories.ShowSelectedStores(); });
        });
    }
}

void RunPart::onRunStarted(bool update) {
    // The reset comes before CountsStates is set, as it would wipe the flag. It also has to come
    // before the worker starts, so that the first event counts from zero.
    m_tally = {};
    m_tally.Summary().CountsStates = update;
    m_warningSummary = {};
    // Their stores are replaced as each begins: no old count stays in sight.
    m_categories.HideCountsOf({m_subCategoryIds.begin(), m_subCategoryIds.end()});
    SetRunning(true);
    m_categories.MarkStored();
}

// Builds the line from the tally alone, so it needs no window. With 12 stored, 3 skipped and 1
// failure, a run that was not stopped gives "完了：12 件（重複 3）、エラー 1 件"; the search and state parts
// follow where the tally has them.
QString RunPart::RunEndLine(const RunSummary &tally, bool stopped) {
    QString line = (stopped ? QStringLiteral("中止しました：") : QStringLiteral("完了：")) +
                   QStringLiteral("%1 件（重複 %2）、エラー %3 件")
                       .arg(tally.Stored)
                       .arg(tally.Skipped)
                       .arg(tally.Failures);
    // What a search run spent of the day's budget, which every run with the id shares.
    if (tally.Search)
        line += QStringLiteral("、検索 %1 回（本日の残り %2 回）")
                    .arg(GroupedNumber(tally.Search->Requests),
                         GroupedNumber(tally.Search->BudgetLeft));
    // An update tells what it found, in the states' own order; states it found none of stay out.
    if (tally.CountsStates) {
        QStringList states;
        for (const auto &[state, count] : tally.States)
            if (count > 0)
                states << QStringLiteral("%1 %2 件")
                              .arg(QString::fromUtf8(StoreStateTitle(state)))
                              .arg(count);
        // An update whose states all count 0 gets no "／" either, so the line does not end in a
        // bare separator.
        if (!states.isEmpty())
            line += QStringLiteral("／") + states.join(QStringLiteral("、"));
    }
    return line;
}

// Needs the window idle already: SetRunning(false) clears the panel that gets the line here. The
// log gets the same line, which stays there after the panel changes.
void RunPart::tellRunEnd(bool stopped, bool failed) {
    const QString line = RunEndLine(m_tally.Summary(), stopped) + m_warningSummary.EndLineTail();
    m_ui.LogView->appendPlainText(line);
    // The panel widens to the whole line while the window is idle; a run gives it back its width.
    QLabel *panel = m_ui.StatusPanels[0];
    panel->setFixedWidth(
        std::max(EndPanelMinimumWidth, panel->fontMetrics().horizontalAdvance(line) + 12));
    m_ui.StatusPanels[0]->setText(line);
    m_ui.StatusPanels[0]->setToolTip(line);
    // A stopped run needs no notice about what it did not get, and for a failed one onRunFinished
    // shows the error itself.
    if (stopped || failed)
        return;
    // Skipped stores count as a result, so a run that met nothing but duplicates does not get the
    // connection advice. The warnings' own dialog is the other branch, so at most one notice
    // appears.
    if (const RunSummary &tally = m_tally.Summary(); tally.Stored == 0 && tally.Skipped == 0) {
        QString text = QStringLiteral("ストア情報を 1 件も取得できませんでした。");
        if (!tally.FirstFailure.empty())
            text += QStringLiteral("\n\n最初のエラー：%1").arg(ToQString(tally.FirstFailure));
        text += QStringLiteral(
            "\n\nインターネットへの接続とプロキシやファイアウォールの設定を確認し、"
            "しばらくしてからもう一度お試しください。エラーの一覧は「取得処理ログ」にあります。");
        m_dialogs.Warning(m_window, text);
    } else if (const QString text = m_warningSummary.DialogText(); !text.isEmpty()) {
        m_dialogs.Warning(m_window, text);
    }
}

void RunPart::onRunFinished(bool failed, const QString &errorMessage) {
    m_categories.HideCountsOf({});
    SetRunning(false);
    const bool stopped = m_worker->StopRequested();
    // The stores are read a last time, since a refresh still waiting on its timer does nothing
    // once the run is over.
    RunCommand(m_dialogs, m_window, [this] { m_categories.ShowSelectedStores(); });
    m_categories.MarkStored();
    tellRunEnd(stopped, failed);
    // A failure that ended the run is shown over the idle window.
    if (failed)
        m_dialogs.Error(m_window, errorMessage);
    // Sent last, so a receiver finds the end line written and the tally and warnings complete.
    emit finished();
}

QString RunPart::StoppingText() {
    return QStringLiteral("中止しています…");
}

// Without a running worker this does nothing. The stop action goes off at once, so the request is
// not made twice from it; SetRunning puts the actions right when the worker has ended.
void RunPart::RequestStop() {
    if (!IsRunning())
        return;
    m_worker->RequestStop();
    m_ui.ActionSearchStop->setEnabled(false);
    m_ui.StatusPanels[0]->setText(StoppingText());
}

// Nothing in the window changes until Prepare has accepted the request, so a refusal leaves the
// last run's log, tally and ids as they were.
bool RunPart::Start(std::vector<std::int32_t> ids, std::optional<StoreIdList> storeIds,
                    bool update) {
    const RunPreferences &preferences = m_rules.Preferences();
    CollectRequest request;
    request.Settings = m_rules.CurrentRunOptions();
    request.Settings.Delay = preferences.Delay;
    // No retries chosen: the rules' own, if they have any (today's mall files do).
    if (preferences.Retries > 0)
        request.Settings.Retries = preferences.Retries;
    // The command line counts into the same ledger: one budget per id and day.
    if (!m_session.DataFolder.isEmpty())
        request.Settings.SearchLedger = os::PathFromUtf8(
            ToUtf8(QDir(m_session.DataFolder).filePath(QStringLiteral("search-requests.json"))));
    request.Settings.RefreshAfterDays = preferences.RefreshAfterDays;
    // A list of store ids handed in outranks the source chosen in the settings, for this run
    // alone.
    request.Source = storeIds ? StoreSource::StoreListFile : preferences.Source;
    request.Update = update;
    request.SubCategoryIds = ids;
    request.StoreIds = std::move(storeIds);
    request.AppId = ToUtf8(preferences.AppId);
    auto collector = std::make_unique<Collector>(std::move(request));
    switch (collector->Prepare()) {
    case RequestProblem::RulesWithoutItemSearch:
        m_dialogs.Warning(m_window,
                          QStringLiteral("使っている読み取りルールには商品検索サービスの指定"
                                         "（item_search）がありません。\n"
                                         "tools/rules/todays-mall-search.json のように "
                                         "item_search を持つルールを選んでください。"));
        return false;
    case RequestProblem::NoAppId:
        m_dialogs.Warning(m_window,
                          QStringLiteral("ストアの一覧を商品検索サービスから取得するには、"
                                         "アプリケーションIDが必要です。\n"
                                         "「収集の設定」メニューの「設定…」で入力するか、"
                                         "環境変数 KESTREL_APP_ID で指定してください。"));
        return false;
    case RequestProblem::None:
        break;
    }
    // The request holds its own copy of the ids, so the originals can move here. onRunStarted
    // needs them in place to hide the counts of these sub-categories.
    m_subCategoryIds = std::move(ids);
    onRunStarted(update);
    emit started();
    m_worker->Start(*m_session.Db, std::move(collector));
    return true;
}

} // namespace kestrel

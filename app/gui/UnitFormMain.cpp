/*
 * Drives the main window: it opens the database, shows the stores of the selected category, runs
 * collections on a worker and asks about stores not yet exported before they go. The constructor
 * only wires things up; the first showEvent schedules InitializeOnIdle, which creates m_dm and
 * fills the category list. During a run the worker's events arrive queued in applyRunEvent, and
 * JvThreadGetStoreFinish returns the window to idle, then carries out a clear or close that had to
 * wait. m_unexported carries the sub-categories with unexported stores from the run, or from a
 * leftover file, to the closing questions.
 */
#include "app/gui/UnitFormMain.h"

#include "app/gui/CollectionWorker.h"
#include "app/gui/GridCopy.h"
#include "app/gui/ListFile.h"
#include "app/gui/RunEventsAdapter.h"
#include "app/gui/StoreGridModel.h"
#include "app/seams/Desktop.h"
#include "app/seams/Dialogs.h"
#include "app/seams/ErrorDisplay.h"
#include "app/seams/QtText.h"
#include "http/Hosts.h"
#include "http/HttpClient.h"
#include "os/Paths.h"
#include "store/Leftovers.h"
#include "store/StoreCounts.h"
#include "store/UnitDM.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QItemSelectionModel>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QSettings>
#include <QSignalBlocker>
#include <QSortFilterProxyModel>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <utility>

#ifdef Q_OS_WIN
#include "app/gui/SystemMenuWin.h"
#endif

namespace kestrel {
namespace {
// Status panel 1's width during a run, as designed.
constexpr int EndPanelMinimumWidth = 150;
} // namespace

TFormMain::TFormMain(IDialogs &dialogs, IDesktop &desktop, DataModuleFactory createDataModule,
                     QWidget *parent)
    : QMainWindow(parent), m_dialogs(dialogs), m_desktop(desktop),
      m_createDataModule(std::move(createDataModule)), m_gridModel(new TStoreGridModel(this)),
      m_worker(std::make_unique<TCollectionWorker>()), m_leftoverFolder(TemporaryDatabaseFolder()),
      m_dataFolder(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)) {
    // SetupUi comes first because the connections and FormCreate use the widgets and actions it
    // creates. m_dm is still null after construction, so code reachable before InitializeOnIdle
    // has to check it.
    setObjectName(QStringLiteral("FormMain"));
    m_ui.SetupUi(this, m_gridModel);
    connectCommands();
    connectRunEvents();
    FormCreate();
    connectListCommands();
    addRunSettingsCommands();
}

TFormMain::~TFormMain() = default;

// Only the last extension is replaced: "app.exe" gives "app.chm" and "app.1.exe" gives
// "app.1.chm". A name without a dot, or whose only dot comes first, is kept whole and gets ".chm"
// appended.
QString TFormMain::HelpFileOf(const QString &executablePath) {
    const QFileInfo info(executablePath);
    const QString name = info.fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString base = dot > 0 ? name.left(dot) : name;
    return info.dir().filePath(base + QStringLiteral(".chm"));
}

void TFormMain::FormCreate() {
    setWindowTitle(QApplication::applicationName());
    SaveDialogCsv.filters = {CsvFilter(), XlsxFilter(), QStringLiteral("すべてのファイル(*.*)")};
    SaveDialogCsv.defaultSuffix = QStringLiteral("CSV");
    SaveDialogCsv.promptOverwrite = true;
    m_helpFile = HelpFileOf(QCoreApplication::applicationFilePath());
    AddSystemMenuItems();
    SetRunning(false);
    // The session is made once the window is on screen.
    m_initializePending = true;
}

void TFormMain::AddSystemMenuItems() {
#ifdef Q_OS_WIN
    AppendSystemMenuEntries(winId());
#endif
    // These actions carry the command id in their data and end in HandleSystemCommand, as the
    // native menu entries do through nativeEvent, so both ways share one handler.
    for (QAction *entry : {m_ui.SystemMenuAbout, m_ui.SystemMenuHelp, m_ui.SystemMenuClear}) {
        connect(entry, &QAction::triggered, this,
                [this, entry] { HandleSystemCommand(entry->data().toInt()); });
    }
}

#ifdef Q_OS_WIN
bool TFormMain::nativeEvent(const QByteArray &eventType, void *message, qintptr *result) {
    if (const int id = SystemCommandId(eventType, message); id != 0)
        HandleSystemCommand(id);
    // The standard handling of the system command runs in every case.
    return QMainWindow::nativeEvent(eventType, message, result);
}
#endif

void TFormMain::showEvent(QShowEvent *event) {
    QMainWindow::showEvent(event);
    // A window can be shown more than once, for example after being hidden; the flag lets the
    // start happen a single time. The zero timer puts the slow part off until control is back in
    // the event loop.
    if (m_initializePending) {
        m_initializePending = false;
        restoreWindowState();
        QTimer::singleShot(0, this, &TFormMain::InitializeOnIdle);
    }
}

// Prepares the session in a fixed order: data module, leftover data or a new connection, category
// list, then ticks and settings. Any exception is shown as a warning, reported through
// startupFinished(false) and closes the window; closeEvent therefore has to cope with m_dm being
// null or not connected.
void TFormMain::InitializeOnIdle() {
    try {
        m_dm = m_createDataModule ? m_createDataModule() : std::make_unique<TDM>();
        const bool adopted = OfferLeftovers();
        // An adopted file already serves as the database, so connecting is left out in that case.
        if (!adopted) {
            m_dm->Connect();
            loadKeptCheckList();
        }
        LoadCategoryList();
        // LoadCategoryList rebuilds every line unticked, so the ticks can be restored only after
        // it.
        restoreTicks();
        markStoredSubCategories();
        // A database taken over opens on what it holds, not on an empty first line.
        if (adopted)
            showFirstLineWithData();
        if (const auto kept = settings()) {
            SaveDialogCsv.selectedFilter = kept->value(QStringLiteral("export/filter")).toString();
            m_actionMergeDuplicates->setChecked(
                kept->value(QStringLiteral("export/mergeDuplicates"), false).toBool());
            m_actionFormulaGuard->setChecked(
                kept->value(QStringLiteral("export/csvFormulaGuard"), false).toBool());
        }
        loadListSettings();
    } catch (...) {
        m_dialogs.Warning(this, CurrentFailureText());
        emit startupFinished(false);
        close();
        return;
    }
    useRulesAtStart();
    emit startupFinished(true);
}

QString TFormMain::LeftoverQuestion(const TLeftoverContents &contents, std::int64_t storeCount) {
    QString text = QStringLiteral("前回終了時に残された収集データがあります。\n\n");
    text += QStringLiteral("日時：%1\n")
                .arg(QDateTime::fromSecsSinceEpoch(contents.LastWritten)
                         .toString(QStringLiteral("yyyy/MM/dd HH:mm")));
    text += QStringLiteral("店舗数：%1 件\n").arg(storeCount);
    text += QStringLiteral("サブカテゴリー：%1 件\n").arg(contents.SubCategories.size());
    // Limits the height of the question: with 11 sub-categories eight are listed and the last line
    // says 3 more.
    constexpr std::size_t Shown = 8;
    for (std::size_t i = 0; i < contents.SubCategories.size() && i < Shown; ++i) {
        const TSubCategoryCount &line = contents.SubCategories[i];
        text += QStringLiteral("　%1 - %2（%3）\n")
                    .arg(ToQString(line.CategoryName), ToQString(line.SubCategoryName))
                    .arg(line.StoreCount);
    }
    if (contents.SubCategories.size() > Shown)
        text += QStringLiteral("　ほか %1 件\n").arg(contents.SubCategories.size() - Shown);
    text += QStringLiteral("\n開く：このデータを開きます（保存や収集の続きができます）。\n"
                           "削除：このデータを削除します。元に戻せません。\n"
                           "後で：今回は開かず、次回の起動時にもう一度お知らせします。");
    return text;
}

// Offers the leftover files one by one and returns true only when one was adopted; on false the
// caller has to connect itself. A failed opening or a deletion moves on to the next file, while
// any answer other than those two ends the questions and leaves the remaining files alone.
bool TFormMain::OfferLeftovers() {
    if (m_leftoverFolder.empty())
        return false;
    for (const TLeftover &leftover : FindLeftovers(m_leftoverFolder)) {
        TLeftoverContents contents;
        try {
            contents = ReadLeftoverContents(leftover.Path);
        } catch (const std::exception &) {
            continue; // gone or taken up meanwhile: nothing to offer
        }
        const int answer = m_dialogs.Choose(
            this, IDialogs::Icon::Question, LeftoverQuestion(contents, leftover.StoreCount),
            {QStringLiteral("開く"), QStringLiteral("削除"), QStringLiteral("後で")}, 2);
        switch (answer) {
        case 0:
            // The sub-categories are marked as unexported only after AdoptFile has succeeded, so a
            // failed attempt leaves m_unexported as it was and the loop goes on.
            try {
                m_dm->AdoptFile(leftover.Path);
                // Nothing says they were exported: closing asks first.
                for (const TSubCategoryCount &line : contents.SubCategories)
                    m_unexported.insert(line.SubCategoryId);
                return true;
            } catch (const std::exception &) {
                m_dialogs.Warning(this,
                                  QStringLiteral("残された収集データを開けませんでした。\n\n%1")
                                      .arg(CurrentExceptionMessage()));
            }
            break;
        case 1:
            if (!DeleteLeftover(leftover.Path))
                m_dialogs.Warning(this,
                                  QStringLiteral("残された収集データを削除できませんでした。\n%1")
                                      .arg(ToQString(os::Utf8FromPath(leftover.Path))));
            break;
        default:
            return false;
        }
    }
    return false;
}

// Keeps the list widget and FCategories in step: row i of the list is FCategories[i].
// GetSelectedSubCategoryId and GetCheckedSubCategoryIds depend on that, so lines must not be
// sorted, added or removed on one side alone.
void TFormMain::LoadCategoryList() {
    TCategoryDynArray categories;
    m_dm->LoadCategories(categories);
    FCategories = std::move(categories);
    {
        QListWidget *list = m_ui.CheckListBoxCategory;
        // Selecting the first row would otherwise emit itemSelectionChanged and read the grid
        // while the list is half built. The blocker ends with this scope, and the click handler is
        // then called once by hand.
        const QSignalBlocker blocker(list);
        list->setUpdatesEnabled(false);
        list->clear();
        for (const TCategory &category : FCategories) {
            const QString line = CategoryLineText(category);
            auto *item = new QListWidgetItem(line);
            // The list is narrow: the whole line when the pointer rests on it.
            item->setToolTip(line);
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
            item->setCheckState(Qt::Unchecked);
            list->addItem(item);
        }
        if (list->count() > 0)
            list->setCurrentRow(0);
        list->setUpdatesEnabled(true);
    }
    CheckListBoxCategoryClick();
}

std::int32_t TFormMain::GetSelectedSubCategoryId() const {
    const QListWidget *list = m_ui.CheckListBoxCategory;
    for (int i = 0; i < list->count() && i < static_cast<int>(FCategories.size()); ++i) {
        if (list->item(i)->isSelected())
            return FCategories[static_cast<std::size_t>(i)].SubCategoryId;
    }
    // Not a proof that nothing is selected, since the line of a store list can have a negative id
    // too; callers that need to know must look at the selection itself.
    return -1;
}

TIntegerDynArray TFormMain::GetCheckedSubCategoryIds() const {
    TIntegerDynArray ids;
    const QListWidget *list = m_ui.CheckListBoxCategory;
    for (int i = 0; i < list->count() && i < static_cast<int>(FCategories.size()); ++i) {
        if (list->item(i)->checkState() == Qt::Checked)
            ids.push_back(FCategories[static_cast<std::size_t>(i)].SubCategoryId);
    }
    return ids;
}

// Reads the selected line's stores and hands them to the grid model. Besides a change of
// selection, the refresh timer in storeStored and the end of a run call it to read the same line
// again. Each call resets the model, which also drops the row indicator. Before m_dm exists, or
// with no line selected, the grid stays as it is.
void TFormMain::CheckListBoxCategoryClick() {
    const std::int32_t id = GetSelectedSubCategoryId();
    // A store list's line has a negative id of its own: what counts is that a line is selected.
    if (m_ui.CheckListBoxCategory->selectedItems().isEmpty() || !m_dm)
        return;
    // The editor's refresh may come while a run is going: the session takes
    // its lock for the statement.
    m_dm->SetSelectedCategory(id, !m_listFile.isEmpty());
    m_gridModel->SetRows(m_dm->TakeStoreRows());
}

bool TFormMain::IsRunning() const {
    return m_worker->IsRunning();
}

// Switches the whole window between idle and running. Going idle clears the status panels, so
// anything meant to stay visible after a run, such as the end line, has to be written after this
// call.
void TFormMain::SetRunning(bool running) {
    m_ui.ActionSearchStart->setEnabled(!running);
    m_ui.ActionSearchStop->setEnabled(running);
    m_ui.ActionExportCsv->setEnabled(!running);
    m_ui.ActionCategorySelectAll->setEnabled(!running);
    m_ui.ActionCategorySelectNon->setEnabled(!running);
    // The list stays browsable during a run; only its ticks are locked.
    lockTicks(running);
    // FormCreate makes the first call before connectListCommands has run, so the pointer may still
    // be null here.
    if (m_listCommands)
        m_listCommands->SetState(!m_listFile.isEmpty(), running);
    m_ui.GridPanelSearching->setVisible(running);
    if (running) {
        m_ui.StatusPanels[0]->setFixedWidth(EndPanelMinimumWidth);
        m_ui.ProgressBarCategory->setValue(0);
        m_ui.ProgressBarStore->setValue(0);
        m_ui.MemoLog->clear();
    } else {
        m_ui.PageControl1->setCurrentWidget(m_ui.TabSheet1);
        for (std::size_t panel = 0; panel < 3; ++panel)
            m_ui.StatusPanels[panel]->clear();
    }
}

void TFormMain::AddErrorLog(const QString &message) {
    m_ui.MemoLog->appendPlainText(ToQString(ErrorLogLine(ToUtf8(message))));
}

void TFormMain::connectRunEvents() {
    // Sent from the worker's thread: queued, applied here in the order made.
    connect(&m_worker->Events(), &TRunEventsAdapter::runEvent, this, &TFormMain::applyRunEvent,
            Qt::QueuedConnection);
    connect(m_worker.get(), &TCollectionWorker::finished, this, &TFormMain::JvThreadGetStoreFinish);
}

void TFormMain::applyRunEvent(const TRunEvent &event) {
    m_runDisplay.Show(event);
    // std::visit has to find a handler for each event type, which is why the ones that do not
    // count are listed with empty bodies.
    std::visit(TRunEventHandlers{
                   [this](const TSubCategoryStarted &started) {
                       followSubCategory(started.SubCategoryId);
                   },
                   [this](const TStoreStored &) { storeStored(); },
                   [this](const TStoreSkipped &) { ++m_tally.Skipped; },
                   [this](const TRunFailure &failure) {
                       // The count is compared before it is raised, so only the first failure's
                       // message is kept; tellRunEnd quotes it when nothing was collected.
                       if (m_tally.Failures++ == 0)
                           m_tally.FirstFailure = failure.Message;
                   },
                   [this](const TRunWarning &warning) {
                       ++m_tally.Warnings;
                       m_warningSummary.Add(warning);
                   },
                   // The tally of the end line counts stores, failures and warnings only.
                   [](const TRunStarted &) {},
                   [](const TListingStarted &) {},
                   [](const TListingPageRead &) {},
                   [](const TPageFetched &) {},
                   [](const TRetryScheduled &) {},
                   [](const TSubCategoryFinished &) {},
                   [](const TSubCategorySkipped &) {},
                   [](const TSearchRequestsCounted &) {},
                   [](const TRunFinished &) {},
                   [](const TStoreStates &) {},
               },
               event);
    // Comes last because events sent before the worker noticed the stop still arrive; each one
    // puts the stopping text back into the panel.
    if (m_worker->StopRequested())
        m_ui.StatusPanels[0]->setText(StoppingText());
}

void TFormMain::storeStored() {
    // A list is saved as it goes: nothing of it waits for an export.
    if (m_listFile.isEmpty())
        m_unexported.insert(m_runSubCategoryId);
    ++m_tally.Stored;
    m_ui.StoreCountLabel->setText(QStringLiteral("取得：%1 件").arg(m_tally.Stored));
    // The grid of the sub-category being collected fills as its stores arrive,
    // and the lines' counts grow, read again at most a few times a second.
    if (!m_gridRefreshPending) {
        // One timer serves all stores that arrive while it is pending: 40 stores within half a
        // second cause one refresh. The callback clears the flag before it looks at IsRunning,
        // otherwise a run that ended in between would leave the flag set and the next run would
        // never refresh.
        m_gridRefreshPending = true;
        QTimer::singleShot(500, this, [this] {
            m_gridRefreshPending = false;
            if (!IsRunning())
                return;
            markStoredSubCategories();
            if (m_runSubCategoryId == GetSelectedSubCategoryId())
                RunCommand(m_dialogs, this, [this] { CheckListBoxCategoryClick(); });
        });
    }
}

// Resets the tally and the warnings of the previous run. FSubCategoryIds must already hold this
// run's ids, and the pending set has to be filled before markStoredSubCategories refreshes the
// lines.
void TFormMain::JvThreadGetStoreBegin() {
    m_tally = {};
    m_warningSummary = {};
    // Their stores are replaced as each begins: no old count stays in sight.
    m_runPendingIds = {FSubCategoryIds.begin(), FSubCategoryIds.end()};
    SetRunning(true);
    markStoredSubCategories();
}

// With 120 stored, 5 skipped and 2 failures a completed run gives "完了：120 件（重複 5）、エラー 2 件"; a
// stopped one differs only in its beginning.
QString TFormMain::RunEndLine(const TRunTally &tally, bool stopped) {
    return (stopped ? QStringLiteral("中止しました：") : QStringLiteral("完了：")) +
           QStringLiteral("%1 件（重複 %2）、エラー %3 件")
               .arg(tally.Stored)
               .arg(tally.Skipped)
               .arg(tally.Failures);
}

void TFormMain::tellRunEnd(bool stopped, bool failed) {
    const QString line = RunEndLine(m_tally, stopped) + m_warningSummary.EndLineTail();
    m_ui.MemoLog->appendPlainText(line);
    // The panel widens to the whole line while the window is idle; a run gives it back its width.
    QLabel *panel = m_ui.StatusPanels[0];
    // The panel never gets narrower than its width during a run: a line of 300 pixels gives 312,
    // one of 100 gives 150.
    panel->setFixedWidth(
        std::max(EndPanelMinimumWidth, panel->fontMetrics().horizontalAdvance(line) + 12));
    m_ui.StatusPanels[0]->setText(line);
    m_ui.StatusPanels[0]->setToolTip(line);
    // A stopped run needs no dialog, and a failed one gets its error from JvThreadGetStoreFinish.
    // Otherwise at most one warning appears, and having collected nothing goes before the summary
    // of warnings. Skipped stores count as found, so a run of duplicates alone is not reported as
    // empty.
    if (stopped || failed)
        return;
    if (m_tally.Stored == 0 && m_tally.Skipped == 0) {
        QString text = QStringLiteral("ストア情報を 1 件も取得できませんでした。");
        if (!m_tally.FirstFailure.empty())
            text += QStringLiteral("\n\n最初のエラー：%1").arg(ToQString(m_tally.FirstFailure));
        text += QStringLiteral(
            "\n\nインターネットへの接続とプロキシやファイアウォールの設定を確認し、"
            "しばらくしてからもう一度お試しください。エラーの一覧は「取得処理ログ」にあります。");
        m_dialogs.Warning(this, text);
    } else if (const QString text = m_warningSummary.DialogText(); !text.isEmpty()) {
        m_dialogs.Warning(this, text);
    }
}

// Ends a run on the window's side. The pending ids are cleared before the lines are marked again,
// so the stored counts can return, and tellRunEnd follows SetRunning(false), which would wipe its
// line. runFinished is emitted before a waiting clear or close begins, and a clear takes
// precedence over a close.
void TFormMain::JvThreadGetStoreFinish(bool failed, const QString &errorMessage) {
    m_runPendingIds.clear();
    SetRunning(false);
    const bool stopped = m_worker->StopRequested();
    RunCommand(m_dialogs, this, [this] { CheckListBoxCategoryClick(); });
    markStoredSubCategories();
    tellRunEnd(stopped, failed);
    // A failure that ended the run is shown over the idle window.
    if (failed)
        m_dialogs.Error(this, errorMessage);
    emit runFinished();
    // What waited for the run to end.
    if (m_clearRequested)
        clearDatabase();
    else if (m_closeRequested)
        close();
}

void TFormMain::ActionSearchStartExecute() {
    // A first start is led to a way of finding stores that works today.
    if (!IsRunning() && !askFirstStartSource())
        return;
    // A store list file supplies the stores itself, so the ticks are not looked at on this path.
    if (m_preferences.Source == TStoreSource::StoreListFile) {
        if (!IsRunning())
            collectStoreList(m_preferences.StoreListFile);
        return;
    }
    TIntegerDynArray ids = GetCheckedSubCategoryIds();
    if (ids.empty()) {
        m_dialogs.Information(
            this, QStringLiteral("取得するストア情報のカテゴリーにチェックを入れてください。"));
        return;
    }
    if (IsRunning() || !m_dm)
        return;
    // A run replaces the stores of its sub-categories.
    if (!SaveOrDiscardUnexported(ids) || !confirmCollectingAfresh(ids))
        return;
    startRun(std::move(ids));
}

void TFormMain::ActionSearchStopExecute() {
    requestStop();
}

QString TFormMain::StoppingText() {
    return QStringLiteral("中止しています…");
}

// Only asks the worker to stop; the run is over when its finished signal reaches
// JvThreadGetStoreFinish. The stop button stays disabled until then, and calling this without a
// run does nothing.
void TFormMain::requestStop() {
    if (!IsRunning())
        return;
    m_worker->RequestStop();
    m_ui.ActionSearchStop->setEnabled(false);
    m_ui.StatusPanels[0]->setText(StoppingText());
}

// Closing during a run takes two passes. The first asks, keeps the answer in m_closeSaves,
// requests the stop and ignores the event; JvThreadGetStoreFinish then calls close() again, and
// the second pass acts on the answer. Another click in between does not ask again, because
// m_closeRequested is already set. With m_keepDataOnClose set no question about unexported stores
// is asked in either pass.
void TFormMain::closeEvent(QCloseEvent *event) {
    if (IsRunning()) {
        // Asked before anything stops: キャンセル leaves the run going.
        if (!m_keepDataOnClose && !m_closeRequested) {
            const int answer = m_dialogs.Choose(
                this, IDialogs::Icon::Question, UnsavedQuestion(),
                {QStringLiteral("保存"), QStringLiteral("破棄"), QStringLiteral("キャンセル")}, 2);
            if (answer != 0 && answer != 1) {
                event->ignore();
                return;
            }
            m_closeSaves = answer == 0;
        }
        // Closed once the worker has ended (JvThreadGetStoreFinish).
        m_closeRequested = true;
        requestStop();
        event->ignore();
        return;
    }
    if (m_closeRequested && !m_keepDataOnClose) {
        // Answered while the run was going: 保存 saves now, 破棄 lets the stores go.
        const std::optional<bool> saves = std::exchange(m_closeSaves, std::nullopt);
        if (saves && *saves && !m_unexported.empty()) {
            // Stays false unless exportStores reports success. In that case the window remains
            // open and m_closeRequested is reset, so the next attempt to close starts afresh.
            bool saved = false;
            RunCommand(m_dialogs, this, [&] { saved = exportStores(inListOrder(m_unexported)); });
            if (!saved) {
                m_closeRequested = false;
                event->ignore();
                return;
            }
        } else if (saves) {
            // With the set emptied, the check below has no sub-categories left to ask about.
            m_unexported.clear();
        }
    }
    if (!m_keepDataOnClose && !SaveOrDiscardUnexported(inListOrder(m_unexported))) {
        m_closeRequested = false;
        event->ignore();
        return;
    }
    keepWindowState();
    // The check list is kept while the database is still connected, as it could not be read after
    // closing. A module that exists but never connected, for example after a failed start, is just
    // closed.
    if (m_dm && m_dm->Connected()) {
        keepCheckList();
        // After a termination signal, stores not exported stay in the file for the next start.
        if (m_keepDataOnClose && !m_unexported.empty())
            RunCommand(m_dialogs, this, [this] { m_dm->CloseKeepingFile(); });
        else
            RunCommand(m_dialogs, this, [this] { m_dm->Close(); });
    } else if (m_dm) {
        RunCommand(m_dialogs, this, [this] { m_dm->Close(); });
    }
    event->accept();
}

void TFormMain::connectCommands() {
    const std::pair<QAction *, void (TFormMain::*)()> commands[] = {
        {m_ui.ActionSearchStart, &TFormMain::ActionSearchStartExecute},
        {m_ui.ActionSearchStop, &TFormMain::ActionSearchStopExecute},
        {m_ui.ActionCategorySelectAll, &TFormMain::ActionCategorySelectAllExecute},
        {m_ui.ActionCategorySelectNon, &TFormMain::ActionCategorySelectNonExecute},
        {m_ui.ActionExportCsv, &TFormMain::ActionExportCsvExecute},
        {m_ui.ActionEditCheckList, &TFormMain::ActionEditCheckListExecute},
        {m_ui.ActionHelpShow, &TFormMain::ActionHelpShowExecute},
        {m_ui.ActionDatabaseClear, &TFormMain::ActionDatabaseClearExecute},
    };
    for (const auto &[action, handler] : commands) {
        // The handler is captured under its own name with an initialiser because a structured
        // binding cannot be captured directly before C++20. Going through RunCommand gives each
        // command the same dialogs and parent window.
        connect(action, &QAction::triggered, this, [this, handler = handler] {
            RunCommand(m_dialogs, this, [this, handler] { (this->*handler)(); });
        });
    }
    connect(m_ui.CheckListBoxCategory, &QListWidget::itemSelectionChanged, this,
            [this] { RunCommand(m_dialogs, this, [this] { CheckListBoxCategoryClick(); }); });
    connect(m_ui.DBGrid1->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &current) {
                // The grid's row numbers are those of the sorted and filtered proxy, while the
                // model counts its own rows. Without a current row the mapping gives -1, which
                // removes the mark.
                m_gridModel->SetIndicatorRow(m_ui.GridProxy->mapToSource(current).row());
            });
    connect(m_ui.ActionGridCopy, &QAction::triggered, this, [this] {
        QGuiApplication::clipboard()->setText(
            SelectionAsTsv(*m_ui.GridProxy, m_ui.DBGrid1->selectionModel()->selectedIndexes()));
    });
    connect(m_ui.ActionOpenStorePage, &QAction::triggered, this, [this] {
        const QModelIndex current = m_ui.DBGrid1->currentIndex();
        if (!current.isValid())
            return;
        // The page address is read from column 0 of the current row, through the proxy because the
        // index belongs to it. An address that fails the check below opens nothing and gives no
        // warning; the warning is for a browser that could not be started.
        const QString url = m_ui.GridProxy->index(current.row(), 0).data().toString();
        // Only the store's own page: a stored text never names what the browser opens.
        if (IsStorePageUrl(url, ToQString(StoreHost())) && !m_desktop.OpenUrl(QUrl(url)))
            m_dialogs.Warning(
                this, QStringLiteral("ストアのページを開くブラウザーが見つかりませんでした。\n%1")
                          .arg(url));
    });
}

} // namespace kestrel

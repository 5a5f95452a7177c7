#include "app/gui/MainWindow.h"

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
#include "store/CategoryTable.h"
#include "store/Database.h"
#include "store/Leftovers.h"
#include "store/StoreCounts.h"
#include "store/StoreTable.h"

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

MainWindow::MainWindow(IDialogs &dialogs, IDesktop &desktop, DatabaseFactory createDatabase,
                       QWidget *parent)
    : QMainWindow(parent), m_dialogs(dialogs), m_desktop(desktop),
      m_createDatabase(std::move(createDatabase)), m_gridModel(new StoreGridModel(this)),
      m_worker(std::make_unique<CollectionWorker>()), m_leftoverFolder(TemporaryDatabaseFolder()),
      m_dataFolder(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)) {
    setObjectName(QStringLiteral("FormMain"));
    m_ui.SetupUi(this, m_gridModel);
    connectCommands();
    connectRunEvents();
    setUp();
    connectListCommands();
    addRunSettingsCommands();
}

MainWindow::~MainWindow() = default;

QString MainWindow::HelpFileOf(const QString &executablePath) {
    const QFileInfo info(executablePath);
    const QString name = info.fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString base = dot > 0 ? name.left(dot) : name;
    return info.dir().filePath(base + QStringLiteral(".chm"));
}

void MainWindow::setUp() {
    setWindowTitle(QApplication::applicationName());
    m_saveDialog.filters = {CsvFilter(), XlsxFilter(), QStringLiteral("すべてのファイル(*.*)")};
    m_saveDialog.defaultSuffix = QStringLiteral("CSV");
    m_saveDialog.promptOverwrite = true;
    m_helpFile = HelpFileOf(QCoreApplication::applicationFilePath());
    AddSystemMenuItems();
    SetRunning(false);
    // The session is made once the window is on screen.
    m_initializePending = true;
}

void MainWindow::AddSystemMenuItems() {
#ifdef Q_OS_WIN
    AppendSystemMenuEntries(winId());
#endif
    for (QAction *entry : {m_ui.SystemMenuAbout, m_ui.SystemMenuHelp, m_ui.SystemMenuClear}) {
        connect(entry, &QAction::triggered, this,
                [this, entry] { HandleSystemCommand(entry->data().toInt()); });
    }
}

#ifdef Q_OS_WIN
bool MainWindow::nativeEvent(const QByteArray &eventType, void *message, qintptr *result) {
    if (const int id = SystemCommandId(eventType, message); id != 0)
        HandleSystemCommand(id);
    // The standard handling of the system command runs in every case.
    return QMainWindow::nativeEvent(eventType, message, result);
}
#endif

void MainWindow::showEvent(QShowEvent *event) {
    QMainWindow::showEvent(event);
    if (m_initializePending) {
        m_initializePending = false;
        restoreWindowState();
        QTimer::singleShot(0, this, &MainWindow::InitializeOnIdle);
    }
}

void MainWindow::InitializeOnIdle() {
    try {
        m_database = m_createDatabase ? m_createDatabase() : std::make_unique<Database>();
        const bool adopted = OfferLeftovers();
        if (!adopted) {
            m_database->Connect();
            loadKeptCheckList();
        }
        LoadCategoryList();
        restoreTicks();
        markStoredSubCategories();
        // A database taken over opens on what it holds, not on an empty first line.
        if (adopted)
            showFirstLineWithData();
        if (const auto kept = settings()) {
            m_saveDialog.selectedFilter = kept->value(QStringLiteral("export/filter")).toString();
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

QString MainWindow::LeftoverQuestion(const LeftoverContents &contents, std::int64_t storeCount) {
    QString text = QStringLiteral("前回終了時に残された収集データがあります。\n\n");
    text += QStringLiteral("日時：%1\n")
                .arg(QDateTime::fromSecsSinceEpoch(contents.LastWritten)
                         .toString(QStringLiteral("yyyy/MM/dd HH:mm")));
    text += QStringLiteral("店舗数：%1 件\n").arg(storeCount);
    text += QStringLiteral("サブカテゴリー：%1 件\n").arg(contents.SubCategories.size());
    constexpr std::size_t Shown = 8;
    for (std::size_t i = 0; i < contents.SubCategories.size() && i < Shown; ++i) {
        const SubCategoryCount &line = contents.SubCategories[i];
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

bool MainWindow::OfferLeftovers() {
    if (m_leftoverFolder.empty())
        return false;
    for (const Leftover &leftover : FindLeftovers(m_leftoverFolder)) {
        LeftoverContents contents;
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
            try {
                m_database->AdoptFile(leftover.Path);
                // Nothing says they were exported: closing asks first.
                for (const SubCategoryCount &line : contents.SubCategories)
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

void MainWindow::LoadCategoryList() {
    std::vector<Category> categories;
    CategoryTable(m_database->Connection()).Load(categories);
    m_categories = std::move(categories);
    {
        QListWidget *list = m_ui.CategoryList;
        const QSignalBlocker blocker(list);
        list->setUpdatesEnabled(false);
        list->clear();
        for (const Category &category : m_categories) {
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

std::int32_t MainWindow::GetSelectedSubCategoryId() const {
    const QListWidget *list = m_ui.CategoryList;
    for (int i = 0; i < list->count() && i < static_cast<int>(m_categories.size()); ++i) {
        if (list->item(i)->isSelected())
            return m_categories[static_cast<std::size_t>(i)].SubCategoryId;
    }
    return -1;
}

std::vector<std::int32_t> MainWindow::GetCheckedSubCategoryIds() const {
    std::vector<std::int32_t> ids;
    const QListWidget *list = m_ui.CategoryList;
    for (int i = 0; i < list->count() && i < static_cast<int>(m_categories.size()); ++i) {
        if (list->item(i)->checkState() == Qt::Checked)
            ids.push_back(m_categories[static_cast<std::size_t>(i)].SubCategoryId);
    }
    return ids;
}

void MainWindow::CheckListBoxCategoryClick() {
    const std::int32_t id = GetSelectedSubCategoryId();
    // A store list's line has a negative id of its own: what counts is that a line is selected.
    if (m_ui.CategoryList->selectedItems().isEmpty() || !m_database)
        return;
    // The editor's refresh may come while a run is going: the window reads on
    // its own connection what the run has committed.
    m_gridModel->SetRows(StoreTable(m_database->Connection()).GridRows(id, !m_listFile.isEmpty()));
}

bool MainWindow::IsRunning() const {
    return m_worker->IsRunning();
}

void MainWindow::SetRunning(bool running) {
    m_ui.ActionSearchStart->setEnabled(!running);
    m_ui.ActionSearchStop->setEnabled(running);
    m_ui.ActionExportCsv->setEnabled(!running);
    m_ui.ActionCategorySelectAll->setEnabled(!running);
    m_ui.ActionCategorySelectNone->setEnabled(!running);
    // The list stays browsable during a run; only its ticks are locked.
    lockTicks(running);
    if (m_listCommands)
        m_listCommands->SetState(!m_listFile.isEmpty(), running);
    m_ui.SearchPanel->setVisible(running);
    if (running) {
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

void MainWindow::AddErrorLog(const QString &message) {
    m_ui.LogView->appendPlainText(ToQString(ErrorLogLine(ToUtf8(message))));
}

void MainWindow::connectRunEvents() {
    // Sent from the worker's thread: queued, applied here in the order made.
    connect(&m_worker->Events(), &RunEventsAdapter::runEvent, this, &MainWindow::applyRunEvent,
            Qt::QueuedConnection);
    connect(m_worker.get(), &CollectionWorker::finished, this, &MainWindow::onRunFinished);
}

void MainWindow::applyRunEvent(const RunEvent &event) {
    m_runDisplay.Show(event);
    std::visit(
        RunEventHandlers{
            [this](const SubCategoryStarted &started) { followSubCategory(started.SubCategoryId); },
            [this](const StoreStored &) { storeStored(); },
            [this](const StoreSkipped &) { ++m_tally.Skipped; },
            [this](const RunFailure &failure) {
                if (m_tally.Failures++ == 0)
                    m_tally.FirstFailure = failure.Message;
            },
            [this](const RunWarning &warning) {
                ++m_tally.Warnings;
                m_warningSummary.Add(warning);
            },
            // The tally of the end line counts stores, failures and warnings only.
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
    if (m_worker->StopRequested())
        m_ui.StatusPanels[0]->setText(StoppingText());
}

void MainWindow::storeStored() {
    // A list is saved as it goes: nothing of it waits for an export.
    if (m_listFile.isEmpty())
        m_unexported.insert(m_runSubCategoryId);
    ++m_tally.Stored;
    m_ui.StoreCountLabel->setText(QStringLiteral("取得：%1 件").arg(m_tally.Stored));
    // The grid of the sub-category being collected fills as its stores arrive,
    // and the lines' counts grow, read again at most a few times a second.
    if (!m_gridRefreshPending) {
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

void MainWindow::onRunStarted() {
    m_tally = {};
    m_warningSummary = {};
    // Their stores are replaced as each begins: no old count stays in sight.
    m_runPendingIds = {m_subCategoryIds.begin(), m_subCategoryIds.end()};
    SetRunning(true);
    markStoredSubCategories();
}

QString MainWindow::RunEndLine(const RunTally &tally, bool stopped) {
    return (stopped ? QStringLiteral("中止しました：") : QStringLiteral("完了：")) +
           QStringLiteral("%1 件（重複 %2）、エラー %3 件")
               .arg(tally.Stored)
               .arg(tally.Skipped)
               .arg(tally.Failures);
}

void MainWindow::tellRunEnd(bool stopped, bool failed) {
    const QString line = RunEndLine(m_tally, stopped) + m_warningSummary.EndLineTail();
    m_ui.LogView->appendPlainText(line);
    // The panel widens to the whole line while the window is idle; a run gives it back its width.
    QLabel *panel = m_ui.StatusPanels[0];
    panel->setFixedWidth(
        std::max(EndPanelMinimumWidth, panel->fontMetrics().horizontalAdvance(line) + 12));
    m_ui.StatusPanels[0]->setText(line);
    m_ui.StatusPanels[0]->setToolTip(line);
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

void MainWindow::onRunFinished(bool failed, const QString &errorMessage) {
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

void MainWindow::ActionSearchStartExecute() {
    // A first start is led to a way of finding stores that works today.
    if (!IsRunning() && !askFirstStartSource())
        return;
    if (m_preferences.Source == StoreSource::StoreListFile) {
        if (!IsRunning())
            collectStoreList(m_preferences.StoreListFile);
        return;
    }
    std::vector<std::int32_t> ids = GetCheckedSubCategoryIds();
    if (ids.empty()) {
        m_dialogs.Information(
            this, QStringLiteral("取得するストア情報のカテゴリーにチェックを入れてください。"));
        return;
    }
    if (IsRunning() || !m_database)
        return;
    // A run replaces the stores of its sub-categories.
    if (!SaveOrDiscardUnexported(ids) || !confirmCollectingAfresh(ids))
        return;
    startRun(std::move(ids));
}

void MainWindow::ActionSearchStopExecute() {
    requestStop();
}

QString MainWindow::StoppingText() {
    return QStringLiteral("中止しています…");
}

void MainWindow::requestStop() {
    if (!IsRunning())
        return;
    m_worker->RequestStop();
    m_ui.ActionSearchStop->setEnabled(false);
    m_ui.StatusPanels[0]->setText(StoppingText());
}

void MainWindow::closeEvent(QCloseEvent *event) {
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
        // Closed once the worker has ended (onRunFinished).
        m_closeRequested = true;
        requestStop();
        event->ignore();
        return;
    }
    if (m_closeRequested && !m_keepDataOnClose) {
        // Answered while the run was going: 保存 saves now, 破棄 lets the stores go.
        const std::optional<bool> saves = std::exchange(m_closeSaves, std::nullopt);
        if (saves && *saves && !m_unexported.empty()) {
            bool saved = false;
            RunCommand(m_dialogs, this, [&] { saved = exportStores(inListOrder(m_unexported)); });
            if (!saved) {
                m_closeRequested = false;
                event->ignore();
                return;
            }
        } else if (saves) {
            m_unexported.clear();
        }
    }
    if (!m_keepDataOnClose && !SaveOrDiscardUnexported(inListOrder(m_unexported))) {
        m_closeRequested = false;
        event->ignore();
        return;
    }
    keepWindowState();
    if (m_database && m_database->Connected()) {
        keepCheckList();
        // After a termination signal, stores not exported stay in the file for the next start.
        if (m_keepDataOnClose && !m_unexported.empty())
            RunCommand(m_dialogs, this, [this] { m_database->CloseKeepingFile(); });
        else
            RunCommand(m_dialogs, this, [this] { m_database->Close(); });
    } else if (m_database) {
        RunCommand(m_dialogs, this, [this] { m_database->Close(); });
    }
    event->accept();
}

void MainWindow::connectCommands() {
    const std::pair<QAction *, void (MainWindow::*)()> commands[] = {
        {m_ui.ActionSearchStart, &MainWindow::ActionSearchStartExecute},
        {m_ui.ActionSearchStop, &MainWindow::ActionSearchStopExecute},
        {m_ui.ActionCategorySelectAll, &MainWindow::ActionCategorySelectAllExecute},
        {m_ui.ActionCategorySelectNone, &MainWindow::ActionCategorySelectNonExecute},
        {m_ui.ActionExportCsv, &MainWindow::ActionExportCsvExecute},
        {m_ui.ActionEditCheckList, &MainWindow::ActionEditCheckListExecute},
        {m_ui.ActionHelpShow, &MainWindow::ActionHelpShowExecute},
        {m_ui.ActionDatabaseClear, &MainWindow::ActionDatabaseClearExecute},
    };
    for (const auto &[action, handler] : commands) {
        connect(action, &QAction::triggered, this, [this, handler = handler] {
            RunCommand(m_dialogs, this, [this, handler] { (this->*handler)(); });
        });
    }
    connect(m_ui.CategoryList, &QListWidget::itemSelectionChanged, this,
            [this] { RunCommand(m_dialogs, this, [this] { CheckListBoxCategoryClick(); }); });
    connect(m_ui.StoreGrid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &current) {
                m_gridModel->SetIndicatorRow(m_ui.GridProxy->mapToSource(current).row());
            });
    connect(m_ui.ActionGridCopy, &QAction::triggered, this, [this] {
        QGuiApplication::clipboard()->setText(
            SelectionAsTsv(*m_ui.GridProxy, m_ui.StoreGrid->selectionModel()->selectedIndexes()));
    });
    connect(m_ui.ActionOpenStorePage, &QAction::triggered, this, [this] {
        const QModelIndex current = m_ui.StoreGrid->currentIndex();
        if (!current.isValid())
            return;
        const QString url = m_ui.GridProxy->index(current.row(), 0).data().toString();
        // Only the store's own page: a stored text never names what the browser opens.
        if (IsStorePageUrl(url, ToQString(StoreHost())) && !m_desktop.OpenUrl(QUrl(url)))
            m_dialogs.Warning(
                this, QStringLiteral("ストアのページを開くブラウザーが見つかりませんでした。\n%1")
                          .arg(url));
    });
}

} // namespace kestrel

#include "app/gui/UnitFormMain.h"

#include "app/gui/CollectionWorker.h"
#include "app/gui/RunEventsAdapter.h"
#include "app/gui/StoreGridModel.h"
#include "app/seams/Dialogs.h"
#include "app/seams/ErrorDisplay.h"
#include "app/seams/QtText.h"
#include "collect/HttpClient.h"
#include "store/Catalogue.h"
#include "store/Leftovers.h"
#include "store/UnitDM.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>

#ifdef Q_OS_WIN
#include "app/gui/SystemMenuWin.h"
#endif

namespace kestrel {

TFormMain::TFormMain(IDialogs &dialogs, IDesktop &desktop, DataModuleFactory createDataModule,
                     QWidget *parent)
    : QMainWindow(parent), m_dialogs(dialogs), m_desktop(desktop),
      m_createDataModule(std::move(createDataModule)), m_gridModel(new TStoreGridModel(this)),
      m_worker(std::make_unique<TCollectionWorker>()), m_leftoverFolder(TemporaryDatabaseFolder()) {
    setObjectName(QStringLiteral("FormMain"));
    m_ui.SetupUi(this, m_gridModel);
    connectCommands();
    connectRunEvents();
    FormCreate();
    addRunSettingsCommands();
}

TFormMain::~TFormMain() = default;

QString TFormMain::HelpFileOf(const QString &executablePath) {
    const QFileInfo info(executablePath);
    const QString name = info.fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString base = dot > 0 ? name.left(dot) : name;
    return info.dir().filePath(base + QStringLiteral(".chm"));
}

void TFormMain::FormCreate() {
    setWindowTitle(QApplication::applicationName());
    SaveDialogCsv.filters = {QStringLiteral("CSVファイル(*.CSV)"), XlsxFilter(),
                             QStringLiteral("すべてのファイル(*.*)")};
    SaveDialogCsv.defaultSuffix = QStringLiteral("CSV");
    SaveDialogCsv.promptOverwrite = true;
    m_helpFile = HelpFileOf(QCoreApplication::applicationFilePath());
    AddSystemMenuItems();
    m_worker->HttpClient().SetConnectTimeout(10000);
    m_worker->HttpClient().SetReadTimeout(10000);
    SetRunning(false);
    // The session is made once the window is on screen.
    m_initializePending = true;
}

void TFormMain::AddSystemMenuItems() {
#ifdef Q_OS_WIN
    AppendSystemMenuEntries(winId());
#endif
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
    if (m_initializePending) {
        m_initializePending = false;
        QTimer::singleShot(0, this, &TFormMain::InitializeOnIdle);
    }
}

void TFormMain::InitializeOnIdle() {
    try {
        m_dm = m_createDataModule ? m_createDataModule() : std::make_unique<TDM>();
        if (!OfferLeftovers())
            m_dm->Connect();
        LoadCategoryList();
    } catch (...) {
        m_dialogs.Warning(this, CurrentExceptionMessage());
        emit startupFinished(false);
        close();
        return;
    }
    useRulesAtStart();
    emit startupFinished(true);
}

bool TFormMain::OfferLeftovers() {
    if (m_leftoverFolder.empty())
        return false;
    for (const TLeftover &leftover : FindLeftovers(m_leftoverFolder)) {
        const QString question =
            QStringLiteral(
                "前回終了時に残された収集データがあります（%1 件の店舗）。このデータを開きますか？")
                .arg(leftover.StoreCount);
        switch (m_dialogs.Confirm(this, question)) {
        case IDialogs::Answer::Yes:
            try {
                m_dm->AdoptFile(leftover.Path);
                return true;
            } catch (const std::exception &) {
                // Taken up by another start meanwhile, or damaged: say so and go on.
                m_dialogs.Warning(this, CurrentExceptionMessage());
            }
            break;
        case IDialogs::Answer::No:
            DeleteLeftover(leftover.Path);
            break;
        case IDialogs::Answer::Cancel:
            return false;
        }
    }
    return false;
}

void TFormMain::LoadCategoryList() {
    TCategoryDynArray categories;
    LoadCategories(m_dm->Session().Query(), categories);
    FCategories = std::move(categories);
    {
        QListWidget *list = m_ui.CheckListBoxCategory;
        const QSignalBlocker blocker(list);
        list->setUpdatesEnabled(false);
        list->clear();
        for (const TCategory &category : FCategories) {
            const QString line = QStringLiteral("%1 - %2").arg(ToQString(category.CategoryName),
                                                               ToQString(category.SubCategoryName));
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

void TFormMain::CheckListBoxCategoryClick() {
    const std::int32_t id = GetSelectedSubCategoryId();
    // A store list's line has a negative id of its own: what counts is that a line is selected.
    if (m_ui.CheckListBoxCategory->selectedItems().isEmpty() || !m_dm)
        return;
    // The editor's refresh may come while a run is going: the session takes
    // its lock for the statement.
    m_dm->SetSelectedCategory(id);
    m_gridModel->SetRows(m_dm->TakeStoreRows());
}

bool TFormMain::IsRunning() const {
    return m_worker->IsRunning();
}

void TFormMain::SetRunning(bool running) {
    m_ui.ActionSearchStart->setEnabled(!running);
    m_ui.ActionSearchStop->setEnabled(running);
    m_ui.ActionExportCsv->setEnabled(!running);
    m_ui.ActionCategorySelectAll->setEnabled(!running);
    m_ui.ActionCategorySelectNon->setEnabled(!running);
    m_ui.CheckListBoxCategory->setEnabled(!running);
    m_ui.GridPanelSearching->setVisible(running);
    if (running) {
        m_ui.ProgressBarCategory->setValue(0);
        m_ui.ProgressBarStore->setValue(0);
        m_ui.MemoLog->clear();
        m_ui.PageControl1->setCurrentWidget(m_ui.TabSheet2);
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
    if (m_worker->StopRequested())
        m_ui.StatusPanels[0]->setText(StoppingText());
}

void TFormMain::JvThreadGetStoreBegin() {
    SetRunning(true);
}

void TFormMain::JvThreadGetStoreFinish(bool failed, const QString &errorMessage) {
    SetRunning(false);
    RunCommand(m_dialogs, this, [this] { CheckListBoxCategoryClick(); });
    // A failure that ended the run is shown over the idle window.
    if (failed)
        ShowError(m_dialogs, this, errorMessage);
    emit runFinished();
    // What waited for the run to end.
    if (m_clearRequested)
        clearDatabase();
    else if (m_closeRequested)
        close();
}

void TFormMain::ActionSearchStartExecute() {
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
    startRun(std::move(ids));
}

void TFormMain::ActionSearchStopExecute() {
    requestStop();
}

QString TFormMain::StoppingText() {
    return QStringLiteral("中止しています…");
}

void TFormMain::requestStop() {
    if (!IsRunning())
        return;
    m_worker->RequestStop();
    m_ui.ActionSearchStop->setEnabled(false);
    m_ui.StatusPanels[0]->setText(StoppingText());
}

void TFormMain::closeEvent(QCloseEvent *event) {
    if (IsRunning()) {
        // Closed once the worker has ended (JvThreadGetStoreFinish).
        m_closeRequested = true;
        requestStop();
        event->ignore();
        return;
    }
    if (m_dm)
        RunCommand(m_dialogs, this, [this] { m_dm->Close(); });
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
        connect(action, &QAction::triggered, this, [this, handler = handler] {
            RunCommand(m_dialogs, this, [this, handler] { (this->*handler)(); });
        });
    }
    connect(m_ui.CheckListBoxCategory, &QListWidget::itemSelectionChanged, this,
            [this] { RunCommand(m_dialogs, this, [this] { CheckListBoxCategoryClick(); }); });
    connect(m_ui.DBGrid1->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &current) { m_gridModel->SetIndicatorRow(current.row()); });
}

} // namespace kestrel

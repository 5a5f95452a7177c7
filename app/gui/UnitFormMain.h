#pragma once
#include "app/gui/Dialogs.h"
#include "app/gui/FormMainUi.h"
#include "collect/RunOptions.h"
#include "store/Category.h"

#include <QMainWindow>

#include <cstdint>
#include <functional>
#include <memory>

namespace kestrel {

class IDesktop;
class TCollectionWorker;
class TDM;
class TStoreGridModel;

// The application's title, also the main window's caption and the caption of its message boxes.
inline constexpr char16_t ApplicationTitle[] = u"Kestrel";

// The main window: category list, store grid, log and progress, the commands
// of the tool bar and the window menu, and the collection run's handlers.
class TFormMain : public QMainWindow {
    Q_OBJECT
public:
    // Makes the window's data module when the window first shows; by default a
    // session on the schema scripts beside the executable.
    using DataModuleFactory = std::function<std::unique_ptr<TDM>()>;

    TFormMain(IDialogs &dialogs, IDesktop &desktop, DataModuleFactory createDataModule = {},
              QWidget *parent = nullptr);
    ~TFormMain() override;

    // Start-up and grid
    void InitializeOnIdle();
    void LoadCategoryList();
    void CheckListBoxCategoryClick();
    std::int32_t GetSelectedSubCategoryId() const;
    TIntegerDynArray GetCheckedSubCategoryIds() const;
    void SetRunning(bool running);
    void AddErrorLog(const QString &message);

    // Commands
    void ActionSearchStartExecute();
    void ActionSearchStopExecute();
    void ActionCategorySelectAllExecute();
    void ActionCategorySelectNonExecute();
    void ActionExportCsvExecute();
    void ActionEditCheckListExecute();
    void ActionHelpShowExecute();
    void ActionDatabaseClearExecute();
    // The window menu's entries 201 (about box), 202 (help) and 203 (clear the database).
    void HandleSystemCommand(int id);

    TDM *DM() const { return m_dm.get(); }
    const TCategoryDynArray &Categories() const { return FCategories; }
    const TIntegerDynArray &SubCategoryIds() const { return FSubCategoryIds; }
    bool IsRunning() const;
    const QString &HelpFile() const { return m_helpFile; }
    const TFormMainUi &Ui() const { return m_ui; }
    TStoreGridModel &GridModel() { return *m_gridModel; }
    TCollectionWorker &Worker() { return *m_worker; }
    // The export's save dialog; it offers the file chosen at the previous export.
    const TFileDialogOptions &SaveDialogCsvOptions() const { return SaveDialogCsv; }

    static QString HelpFileOf(const QString &executablePath);

    // The command line's "--rules" and "--ca-file", loaded and checked, for the collection run.
    void SetRunOptions(TRunOptions options) { m_runOptions = std::move(options); }
    const TRunOptions &RunOptions() const { return m_runOptions; }

signals:
    // Start-up has ended: the session is open and the list filled (true), or
    // the failure has been shown and the window is closing (false).
    void startupFinished(bool succeeded);
    // A run has ended and the window is idle again.
    void runFinished();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
#ifdef Q_OS_WIN
    bool nativeEvent(const QByteArray &eventType, void *message, qintptr *result) override;
#endif

private:
    void FormCreate();
    void AddSystemMenuItems();
    void JvThreadGetStoreBegin();
    void JvThreadGetStoreFinish(bool failed, const QString &errorMessage);
    void connectCommands();
    void connectRunReports();
    void stopRunAndWait();

    IDialogs &m_dialogs;
    IDesktop &m_desktop;
    DataModuleFactory m_createDataModule;
    TFormMainUi m_ui;
    TStoreGridModel *m_gridModel;
    std::unique_ptr<TCollectionWorker> m_worker;
    std::unique_ptr<TDM> m_dm;
    TCategoryDynArray FCategories;
    TIntegerDynArray FSubCategoryIds;
    QString m_helpFile;
    TFileDialogOptions SaveDialogCsv;
    bool m_initializePending = false;
    bool m_waitingForRun = false;
    bool m_closePending = false;
    TRunOptions m_runOptions;
};

} // namespace kestrel

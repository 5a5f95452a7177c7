#pragma once
#include "app/gui/RunDisplay.h"
#include "app/gui/WarningSummary.h"
#include "collect/RunTally.h"
#include "pages/StoreIdList.h"
#include "run/RunEvents.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QWidget;

namespace kestrel {

class CategoryListPart;
class CollectionWorker;
class IDialogs;
class RulesPart;
struct MainWindowUi;
struct WindowSession;

// A collection run in the window: starting and stopping it, its bars, status
// panels and log, the grid and the list following it, and the line and the
// notice that tell how it ended.
class RunPart : public QObject {
    Q_OBJECT
public:
    RunPart(const MainWindowUi &ui, const WindowSession &session, CategoryListPart &categories,
            const RulesPart &rules, IDialogs &dialogs, QWidget *window);
    ~RunPart() override;

    bool IsRunning() const;
    CollectionWorker &Worker() { return *m_worker; }
    // The commands that are off while a run goes, the bars, the log and the panels.
    void SetRunning(bool running);
    void AddErrorLog(const QString &message);
    // Starts a run with the settings; false when something they need is missing (said).
    bool Start(std::vector<std::int32_t> ids, std::optional<StoreIdList> storeIds = {},
               bool update = false);
    // Asks a running worker to stop and shows at once that it is stopping.
    void RequestStop();

    const std::vector<std::int32_t> &SubCategoryIds() const { return m_subCategoryIds; }
    const RunSummary &LastRunTally() const { return m_tally.Summary(); }
    const WarningSummary &LastRunWarnings() const { return m_warningSummary; }
    // Status panel 1 from the stop request until the worker has ended.
    static QString StoppingText();
    // The line that ends every run, in the log and the status bar.
    static QString RunEndLine(const RunSummary &tally, bool stopped);

signals:
    void started();
    void runningChanged(bool running);
    // A store of the sub-category was stored.
    void storeStored(std::int32_t subCategoryId);
    // The run has ended, been told, and the window is idle again.
    void finished();

private:
    void onRunStarted(bool update);
    void onRunFinished(bool failed, const QString &errorMessage);
    void tellRunEnd(bool stopped, bool failed);
    void applyRunEvent(const RunEvent &event);
    void onStoreStored();

    const MainWindowUi &m_ui;
    const WindowSession &m_session;
    CategoryListPart &m_categories;
    const RulesPart &m_rules;
    IDialogs &m_dialogs;
    QWidget *m_window;
    std::unique_ptr<CollectionWorker> m_worker;
    RunDisplay m_runDisplay;
    std::vector<std::int32_t> m_subCategoryIds;
    std::int32_t m_runSubCategoryId = -1;
    RunTally m_tally;
    WarningSummary m_warningSummary;
    bool m_gridRefreshPending = false;
};

} // namespace kestrel

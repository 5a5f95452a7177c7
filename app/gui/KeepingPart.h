#pragma once
#include <QObject>
#include <QString>

#include <cstdint>
#include <optional>
#include <set>
#include <vector>

class QMainWindow;
class QSplitter;

namespace kestrel {

class CategoryListPart;
class ExportPart;
class IDesktop;
class IDialogs;
class RulesPart;
class RunPart;
struct WindowSession;

// What the window keeps from being lost: stores not exported yet (asked about
// before they go), the check list and the window's state between starts, and
// closing or clearing the database, which wait for a running collection.
class KeepingPart : public QObject {
    Q_OBJECT
public:
    struct Parts {
        CategoryListPart &Categories;
        ExportPart &Export;
        RunPart &Run;
        const RulesPart &Rules;
    };
    KeepingPart(WindowSession &session, Parts parts, QSplitter &splitter, IDialogs &dialogs,
                IDesktop &desktop, QMainWindow *window);

    // Sub-categories whose stores were collected (or taken over) and not exported since.
    const std::set<std::int32_t> &UnexportedSubCategoryIds() const { return m_unexported; }
    std::set<std::int32_t> &Unexported() { return m_unexported; }
    // A store stored in the sub-category; a list is saved as it goes.
    void StoreStored(std::int32_t subCategoryId);
    void Forget(const std::vector<std::int32_t> &ids);
    // "保存" exports them, "破棄" lets them go; false when the user cancelled or the
    // save did not happen, so the caller must not go on.
    bool SaveOrDiscardUnexported(const std::vector<std::int32_t> &ids);
    bool SaveOrDiscardAll();
    static QString UnsavedQuestion();

    QString KeptCheckListFile() const;
    void LoadKeptCheckList();
    void KeepCheckList();
    void RestoreWindowState();
    void RestoreTicks();

    // Whether the window may close now; false leaves it open (asked, cancelled,
    // or waiting for the run to stop).
    bool MayClose();
    // Closes without a question (a termination signal): stores not exported are
    // kept in the database file, which the next start offers back.
    void CloseKeepingData();
    void ClearDatabase();
    // What waited for the run to end: clearing the database or closing.
    void AfterRun();

private:
    void keepWindowState();
    void clearDatabase();

    WindowSession &m_session;
    Parts m_parts;
    QSplitter &m_splitter;
    IDialogs &m_dialogs;
    IDesktop &m_desktop;
    QMainWindow *m_window;
    std::set<std::int32_t> m_unexported;
    // Close and clear-database wait for a running worker: remembered here and
    // finished when the worker has ended.
    bool m_closeRequested = false;
    // The answer to the question asked when closing during a run: true for 保存.
    std::optional<bool> m_closeSaves;
    bool m_clearRequested = false;
    bool m_keepDataOnClose = false;
};

} // namespace kestrel

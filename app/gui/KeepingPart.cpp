/*
 * Guards collected data when the window closes or the database is cleared, and carries the check
 * list, window layout and ticks over to the next start. The set of unexported sub-categories
 * drives the questions: ids enter it as stores arrive and leave it when discarded, forgotten or
 * changed through Unexported(). Closing or clearing during a run only sets a flag and asks the run
 * to stop; AfterRun then picks the work up again. MayClose can therefore be called twice for one
 * close, and the flags tell the second call what was already answered.
 */
#include "app/gui/KeepingPart.h"

#include "app/gui/CategoryListPart.h"
#include "app/gui/CheckListUrls.h"
#include "app/gui/ExportPart.h"
#include "app/gui/RulesPart.h"
#include "app/gui/RunPart.h"
#include "app/gui/WindowSession.h"
#include "app/seams/Desktop.h"
#include "app/seams/Dialogs.h"
#include "app/seams/ErrorDisplay.h"
#include "app/seams/QtText.h"
#include "export/CheckListFile.h"
#include "store/CheckListTable.h"
#include "store/Database.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMainWindow>
#include <QSettings>
#include <QSplitter>

#include <utility>

namespace kestrel {

KeepingPart::KeepingPart(WindowSession &session, Parts parts, QSplitter &splitter,
                         IDialogs &dialogs, IDesktop &desktop, QMainWindow *window)
    : m_session(session), m_parts(parts), m_splitter(splitter), m_dialogs(dialogs),
      m_desktop(desktop), m_window(window) {}

void KeepingPart::StoreStored(std::int32_t subCategoryId) {
    // A list is saved as it goes: nothing of it waits for an export.
    if (!m_session.ListOpen())
        m_unexported.insert(subCategoryId);
}

void KeepingPart::Forget(const std::vector<std::int32_t> &ids) {
    for (const std::int32_t id : ids)
        m_unexported.erase(id);
}

bool KeepingPart::SaveOrDiscardAll() {
    return SaveOrDiscardUnexported(m_parts.Categories.InListOrder(m_unexported));
}

// To be called once the run has ended, since MayClose and clearDatabase would otherwise act under
// a live worker. Clearing goes first because clearDatabase also closes the window when it
// succeeds.
void KeepingPart::AfterRun() {
    if (m_clearRequested)
        clearDatabase();
    else if (m_closeRequested)
        m_window->close();
}

QString KeepingPart::UnsavedQuestion() {
    return QStringLiteral("保存されていないデータがあります。保存しますか？");
}

// Only ids that are both passed in and still unexported count: with 3, 5, 9 passed and 5, 9, 12
// unexported, the question is about 5 and 9, and 12 stays untouched. With nothing left, or no
// database, it returns true without asking.
bool KeepingPart::SaveOrDiscardUnexported(const std::vector<std::int32_t> &ids) {
    std::vector<std::int32_t> unsaved;
    for (const std::int32_t id : ids)
        if (m_unexported.count(id) != 0)
            unsaved.push_back(id);
    if (unsaved.empty() || !m_session.Db)
        return true;
    const int answer = m_dialogs.Choose(
        m_window, IDialogs::Icon::Question, UnsavedQuestion(),
        {QStringLiteral("保存"), QStringLiteral("破棄"), QStringLiteral("キャンセル")}, 2);
    if (answer == 1) {
        for (const std::int32_t id : unsaved)
            m_unexported.erase(id);
        return true;
    }
    // Button 0 is 保存; any answer other than the first two counts as cancelling.
    if (answer != 0)
        return false;
    // Starts as false, so the caller may go on only if ExportStores ran and reported success.
    bool saved = false;
    RunCommand(m_dialogs, m_window, [&] { saved = m_parts.Export.ExportStores(unsaved); });
    return saved;
}

void KeepingPart::CloseKeepingData() {
    // Set before closing, because MayClose reads it to skip its questions and to choose how the
    // database is closed.
    m_keepDataOnClose = true;
    m_window->close();
}

// An empty result means there is no data folder; loading and keeping the list both treat that as
// nothing to do.
QString KeepingPart::KeptCheckListFile() const {
    if (m_session.DataFolder.isEmpty())
        return {};
    return QDir(m_session.DataFolder).filePath(QStringLiteral("checklist.txt"));
}

// Needs m_session.Db to be set when the kept file exists, as it is dereferenced without a check. A
// failure ends in a warning, so start-up goes on.
void KeepingPart::LoadKeptCheckList() {
    const QString file = KeptCheckListFile();
    if (file.isEmpty() || !QFileInfo::exists(file))
        return;
    try {
        // A list edited by hand may hold store addresses, as the editor takes them.
        std::vector<RefusedCheckListLine> refused;
        const std::string text = StoreIdsOfUrls(
            LoadCheckListText(ToPath(file)),
            CheckListStoreHosts(m_parts.Rules.CurrentRunOptions().ReadingRules()), refused);
        // The accepted entries are stored before the refused lines are reported, so a bad line
        // does not hold back the good ones.
        ReplaceCheckListWithEntries(*m_session.Db, text);
        if (!refused.empty())
            m_dialogs.Warning(m_window, QStringLiteral("%1\n\n%2")
                                            .arg(QDir::toNativeSeparators(file),
                                                 RefusedCheckListLinesMessage(refused)));
    } catch (...) {
        m_dialogs.Warning(
            m_window,
            QStringLiteral("保存しておいたチェックリストを読み込めませんでした。\n%1\n\n%2")
                .arg(QDir::toNativeSeparators(file), CurrentExceptionMessage()));
    }
}

// Reads the list through the open connection, so it has to run before the database is closed.
void KeepingPart::KeepCheckList() {
    const QString file = KeptCheckListFile();
    // A list keeps its own check list, in its file.
    if (file.isEmpty() || !m_session.Db || !m_session.Db->Connected() || m_session.ListOpen())
        return;
    try {
        std::vector<std::string> urls;
        CheckListTable(m_session.Db->Connection()).Urls(urls);
        // The data folder may not exist yet, and saving needs it.
        QDir().mkpath(m_session.DataFolder);
        SaveCheckListFile(ToPath(file), urls);
    } catch (...) {
        m_dialogs.Warning(m_window,
                          QStringLiteral("チェックリストを保存できませんでした。\n%1\n\n%2")
                              .arg(QDir::toNativeSeparators(file), CurrentExceptionMessage()));
    }
}

// Values missing from the settings arrive as empty arrays and are skipped, which leaves the
// window's default layout.
void KeepingPart::RestoreWindowState() {
    const auto kept = m_session.Settings();
    if (!kept)
        return;
    if (const QByteArray geometry = kept->value(QStringLiteral("window/geometry")).toByteArray();
        !geometry.isEmpty())
        m_window->restoreGeometry(geometry);
    if (const QByteArray splitter = kept->value(QStringLiteral("window/splitter")).toByteArray();
        !splitter.isEmpty())
        m_splitter.restoreState(splitter);
}

void KeepingPart::RestoreTicks() {
    const auto kept = m_session.Settings();
    if (!kept)
        return;
    m_parts.Categories.Tick(kept->value(QStringLiteral("categories/ticked")).toStringList());
}

void KeepingPart::keepWindowState() {
    const auto kept = m_session.Settings();
    if (!kept)
        return;
    kept->setValue(QStringLiteral("window/geometry"), m_window->saveGeometry());
    kept->setValue(QStringLiteral("window/splitter"), m_splitter.saveState());
    // Ticks only once the list has been filled, so a failed start forgets none.
    if (m_session.Db) {
        QStringList ticked;
        // Ids are kept as text, for example "3" and "12", the form in which RestoreTicks passes
        // them to Tick.
        for (const std::int32_t id : m_parts.Categories.CheckedSubCategoryIds())
            ticked << QString::number(id);
        kept->setValue(QStringLiteral("categories/ticked"), ticked);
    }
}

// During a run this asks at most once, stores the answer, requests the stop and returns false;
// AfterRun closes again and the second pass acts on that answer. Without a run it goes straight to
// the question about unexported stores. Only the path that returns true saves the window state and
// closes the database.
bool KeepingPart::MayClose() {
    if (m_parts.Run.IsRunning()) {
        // Asked before anything stops: キャンセル leaves the run going.
        if (!m_keepDataOnClose && !m_closeRequested) {
            const int answer = m_dialogs.Choose(
                m_window, IDialogs::Icon::Question, UnsavedQuestion(),
                {QStringLiteral("保存"), QStringLiteral("破棄"), QStringLiteral("キャンセル")}, 2);
            if (answer != 0 && answer != 1) {
                return false;
            }
            m_closeSaves = answer == 0;
        }
        // Closed once the worker has ended (AfterRun).
        m_closeRequested = true;
        m_parts.Run.RequestStop();
        return false;
    }
    if (m_closeRequested && !m_keepDataOnClose) {
        // Answered while the run was going: 保存 saves now, 破棄 lets the stores go.
        const std::optional<bool> saves = std::exchange(m_closeSaves, std::nullopt);
        if (saves && *saves && !m_unexported.empty()) {
            bool saved = false;
            RunCommand(m_dialogs, m_window, [&] {
                saved = m_parts.Export.ExportStores(m_parts.Categories.InListOrder(m_unexported));
            });
            if (!saved) {
                // The close is given up: without this reset, the end of a later run would close
                // the window by itself.
                m_closeRequested = false;
                return false;
            }
        } else if (saves) {
            m_unexported.clear();
        }
    }
    // Also reached after an answer given during the run; it asks only if ids are still in the set
    // by now.
    if (!m_keepDataOnClose &&
        !SaveOrDiscardUnexported(m_parts.Categories.InListOrder(m_unexported))) {
        m_closeRequested = false;
        return false;
    }
    keepWindowState();
    if (m_session.Db && m_session.Db->Connected()) {
        KeepCheckList();
        // After a termination signal, stores not exported stay in the file for the next start.
        if (m_keepDataOnClose && !m_unexported.empty())
            RunCommand(m_dialogs, m_window, [this] { m_session.Db->CloseKeepingFile(); });
        else
            RunCommand(m_dialogs, m_window, [this] { m_session.Db->Close(); });
    } else if (m_session.Db) {
        RunCommand(m_dialogs, m_window, [this] { m_session.Db->Close(); });
    }
    return true;
}

// Idle with unexported stores, the save question replaces the confirmation; in the other cases,
// including a run in progress, the plain confirmation is asked. A run delays the work: the flag is
// set here and AfterRun calls clearDatabase.
void KeepingPart::ClearDatabase() {
    const QString question =
        QStringLiteral("データベースをクリアします。\n"
                       "必要であればチェックリストをファイルに保存してください。\n"
                       "\n"
                       "データベースをクリアしてもよろしいですか？");
    if (!m_session.Db)
        return;
    // Stores not exported are asked about instead; the answer is the decision.
    if (!m_parts.Run.IsRunning() && !m_unexported.empty()) {
        if (!SaveOrDiscardUnexported(m_parts.Categories.InListOrder(m_unexported)))
            return;
    } else if (m_dialogs.Confirm(m_window, question) != IDialogs::Answer::Yes) {
        return;
    }
    if (m_parts.Run.IsRunning()) {
        // The file is never deleted under a running worker: cleared once it has ended.
        m_clearRequested = true;
        m_parts.Run.RequestStop();
        return;
    }
    clearDatabase();
}

void KeepingPart::clearDatabase() {
    // Reset first, so that a clear cancelled below is not started again after the next run.
    m_clearRequested = false;
    // After a run that the clear waited for: its stores are asked about now.
    if (!SaveOrDiscardUnexported(m_parts.Categories.InListOrder(m_unexported))) {
        // Cancelling also drops a close that was waiting for the same run.
        m_closeRequested = false;
        return;
    }
    // A list file is the user's: the window lets it go and starts on a new temporary database.
    const bool deleted = RunCommand(m_dialogs, m_window, [this] {
        if (!m_session.ListOpen())
            m_session.Db->DeleteDatabase();
        else
            m_session.Db->Close();
    });
    if (!deleted) {
        // The clear failed, but a close requested during the run is still carried out.
        if (m_closeRequested)
            m_window->close();
        return;
    }
    m_dialogs.Information(
        m_window,
        QStringLiteral("データベースをクリアしました。\nアプリケーションを再起動します。"));
    m_session.MarkFreshStart();
    // By now the database has been let go; the program's own executable is started next and this
    // window closes last.
    m_desktop.StartDetached(QCoreApplication::applicationFilePath());
    m_window->close();
}

} // namespace kestrel

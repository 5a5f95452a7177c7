/*
 * Moves the window between its temporary database and a list file of the user's, by opening a file
 * or by saving the current data as one. Both ways refuse while a run is going or the session has
 * no database, keep the check list, have the database change to the file, and end in useList,
 * which records the new file and refreshes the other parts. The recent files and two check marks
 * are kept in the session's settings, when it has any. LoadSettings has to run before
 * ReopenLastList, which relies on the values it fills in.
 */
#include "app/gui/ListFilePart.h"

#include "app/gui/CategoryListPart.h"
#include "app/gui/GridPart.h"
#include "app/gui/KeepingPart.h"
#include "app/gui/ListFile.h"
#include "app/gui/RunPart.h"
#include "app/gui/WindowSession.h"
#include "app/seams/Dialogs.h"
#include "app/seams/ErrorDisplay.h"
#include "app/seams/QtText.h"
#include "store/Database.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QWidget>

namespace kestrel {
namespace {

const QString RecentKey = QStringLiteral("lists/recent");
const QString ChangeColumnsKey = QStringLiteral("export/changeColumns");
const QString ReopenKey = QStringLiteral("lists/reopenAtStart");

} // namespace

ListFilePart::ListFilePart(WindowSession &session, ListCommands &commands, Parts parts,
                           IDialogs &dialogs, QWidget *window)
    : m_session(session), m_commands(commands), m_parts(parts), m_dialogs(dialogs),
      m_window(window) {
    const std::pair<QAction *, void (ListFilePart::*)()> handlers[] = {
        {m_commands.Open(), &ListFilePart::ChooseList},
        {m_commands.Save(), &ListFilePart::SaveList},
    };
    for (const auto &[action, handler] : handlers) {
        // The init-capture copies the member pointer, because the handlers array is gone once the
        // constructor returns.
        connect(action, &QAction::triggered, this, [this, handler = handler] {
            RunCommand(m_dialogs, m_window, [this, handler] { (this->*handler)(); });
        });
    }
    connect(&m_commands, &ListCommands::recentChosen, this, [this](const QString &file) {
        RunCommand(m_dialogs, m_window, [this, file] { OpenList(file); });
    });
    // Qt sends triggered for a user's click but not for setChecked, so LoadSettings can set this
    // mark without writing it straight back.
    connect(m_commands.ChangeColumns(), &QAction::triggered, this, [this](bool on) {
        if (const auto kept = m_session.Settings())
            kept->setValue(ChangeColumnsKey, on);
    });
    connect(m_commands.ReopenAtStart(), &QAction::triggered, this, [this](bool on) {
        if (const auto kept = m_session.Settings())
            kept->setValue(ReopenKey, on);
    });
}

const QString &ListFilePart::ListFile() const {
    return m_session.ListFile;
}

void ListFilePart::LoadSettings() {
    const auto kept = m_session.Settings();
    if (!kept)
        return;
    m_commands.SetRecent(kept->value(RecentKey).toStringList());
    m_commands.SetState(m_session.ListOpen(), m_parts.Run.IsRunning());
    m_commands.ChangeColumns()->setChecked(kept->value(ChangeColumnsKey, false).toBool());
    m_commands.ReopenAtStart()->setChecked(kept->value(ReopenKey, false).toBool());
    // Held for ReopenLastList, which start-up calls later and which opens nothing when this is
    // true.
    m_freshStart = m_session.TakeFreshStart();
}

// The first recent entry counts as the list used last. The test for an empty menu also guards
// first(), which needs at least one entry.
void ListFilePart::ReopenLastList() {
    if (!m_freshStart && m_commands.ReopenAtStart()->isChecked() && !m_commands.Recent().isEmpty())
        OpenList(m_commands.Recent().first());
}

void ListFilePart::rememberList(const QString &file) {
    const QStringList recent = ListCommands::AfterUse(m_commands.Recent(), file);
    m_commands.SetRecent(recent);
    if (const auto kept = m_session.Settings())
        kept->setValue(RecentKey, recent);
}

void ListFilePart::ChooseList() {
    // Checked before the dialog, so that nobody is asked for a file that OpenList would then
    // refuse.
    if (m_parts.Run.IsRunning() || !m_session.Db)
        return;
    const QString file =
        m_dialogs.OpenFileName(m_window, ListCommands::DialogOptions(m_session.ListFile));
    if (!file.isEmpty())
        OpenList(file);
}

void ListFilePart::OpenList(const QString &file) {
    // Checked here as well, since the recent menu and the start call this method without going
    // through ChooseList.
    if (m_parts.Run.IsRunning() || !m_session.Db)
        return;
    // Opening never makes a file: a list moved away since is said, and leaves the recent menu.
    if (!QFileInfo(file).isFile()) {
        m_dialogs.Warning(m_window, QStringLiteral("リストのファイルが見つかりません。\n%1")
                                        .arg(QDir::toNativeSeparators(file)));
        QStringList recent = m_commands.Recent();
        // Entries are compared as exact text; a path that is not in the menu leaves the list as it
        // was.
        recent.removeAll(file);
        m_commands.SetRecent(recent);
        if (const auto kept = m_session.Settings())
            kept->setValue(RecentKey, recent);
        return;
    }
    // The temporary database goes with the change: its stores not exported are asked about.
    if (!m_session.ListOpen() && !m_parts.Keeping.SaveOrDiscardAll())
        return;
    // Has to run while the old database is connected and ListFile still has its old value; after
    // the change the session holds another list's data.
    m_parts.Keeping.KeepCheckList();
    try {
        m_session.Db->ConnectFileInstead(ToPath(file));
    } catch (...) {
        // Not Kestrel's, damaged, newer, in use: the file stays as it was, and so does the window.
        m_dialogs.Warning(m_window,
                          QStringLiteral("リストを開けませんでした。\n%1\n\n%2")
                              .arg(QDir::toNativeSeparators(file), CurrentExceptionMessage()));
        // Leaving here skips useList, so ListFile, the title and the recent menu keep their
        // values.
        return;
    }
    useList(file);
}

void ListFilePart::SaveList() {
    if (m_parts.Run.IsRunning() || !m_session.Db)
        return;
    FileDialogOptions options = ListCommands::DialogOptions(m_session.ListFile);
    options.promptOverwrite = true;
    const QString chosen = m_dialogs.SaveFileName(m_window, options);
    if (chosen.isEmpty())
        return;
    // If the suffix changes nothing, file equals chosen and the question below is skipped, as the
    // dialog has already asked about that name.
    const QString file = ListCommands::WithListSuffix(chosen);
    // The dialog asked about the name typed, not about the one with the extension.
    if (file != chosen && QFileInfo::exists(file) &&
        m_dialogs.Confirm(m_window, QStringLiteral("%1 は既にあります。\n置き換えますか？")
                                        .arg(QDir::toNativeSeparators(file))) !=
            IDialogs::Answer::Yes)
        return;
    m_parts.Keeping.KeepCheckList();
    try {
        m_session.Db->SaveAs(ToPath(file));
    } catch (...) {
        m_dialogs.Error(m_window,
                        QStringLiteral("リストを保存できませんでした。\n%1\n\n%2")
                            .arg(QDir::toNativeSeparators(file), CurrentExceptionMessage()));
        // ListFile is not touched on a failure, so the session still counts as being on the
        // database it had before.
        return;
    }
    useList(file);
    m_dialogs.Information(
        m_window, QStringLiteral("リストを保存しました。\n\n保存先：%1\n\n"
                                 "これからの収集と更新収集は、このファイルにそのまま保存されます。")
                      .arg(QDir::toNativeSeparators(QFileInfo(file).absoluteFilePath())));
}

// Call it only once the database has changed to the file. ListFile is set first, because the
// recent entry and the title are both taken from it, and as an absolute path, so that it does not
// depend on the working folder.
void ListFilePart::useList(const QString &file) {
    m_session.ListFile = QFileInfo(file).absoluteFilePath();
    // Everything is in the file now: nothing waits for an export before closing.
    m_parts.Keeping.Unexported().clear();
    rememberList(m_session.ListFile);
    m_window->setWindowTitle(QStringLiteral("%1 - %2").arg(
        QApplication::applicationName(), QFileInfo(m_session.ListFile).fileName()));
    // The list's own catalogue (store list lines included), with the ticks kept.
    m_parts.Categories.ReloadKeepingTicks(m_parts.Categories.SelectedSubCategoryId());
    m_parts.Grid.ShowStates();
    m_parts.Categories.ShowSelectedStores();
    m_parts.Categories.MarkStored();
    m_commands.SetState(true, m_parts.Run.IsRunning());
}

} // namespace kestrel

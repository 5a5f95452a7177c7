// The main window's list files: a collection saved in a file of the user's
// and opened again later, written as it goes, and updated instead of
// collected afresh.
#include "app/gui/MainWindow.h"

#include "app/gui/ListFile.h"
#include "app/gui/StoreGridModel.h"
#include "app/seams/Dialogs.h"
#include "app/seams/ErrorDisplay.h"
#include "app/seams/QtText.h"
#include "store/Database.h"
#include "store/StoreCounts.h"
#include "store/StoreTable.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QListWidget>
#include <QSettings>

#include <set>

namespace kestrel {
namespace {

const QString RecentKey = QStringLiteral("lists/recent");
const QString ChangeColumnsKey = QStringLiteral("export/changeColumns");

} // namespace

// The table pairs each action with a member function, so all three commands run through RunCommand
// with the same dialogs. A new list command without arguments needs only another row here.
void MainWindow::connectListCommands() {
    m_listCommands = new ListCommands(this);
    const std::pair<QAction *, void (MainWindow::*)()> commands[] = {
        {m_listCommands->Open(), &MainWindow::ActionListOpenExecute},
        {m_listCommands->Save(), &MainWindow::ActionListSaveExecute},
        {m_listCommands->Update(), &MainWindow::ActionListUpdateExecute},
    };
    for (const auto &[action, handler] : commands) {
        // The init-capture makes an ordinary copy of the handler: before C++20 a lambda cannot
        // capture a structured binding by name. The copy also outlives the local table, which is
        // gone by the time the action fires.
        connect(action, &QAction::triggered, this, [this, handler = handler] {
            RunCommand(m_dialogs, this, [this, handler] { (this->*handler)(); });
        });
    }
    connect(m_listCommands, &ListCommands::recentChosen, this, [this](const QString &file) {
        RunCommand(m_dialogs, this, [this, file] { OpenList(file); });
    });
    // triggered comes from the user's click and not from setChecked, so restoring the tick in
    // loadListSettings does not write it back.
    connect(m_listCommands->ChangeColumns(), &QAction::triggered, this, [this](bool on) {
        if (const auto kept = settings())
            kept->setValue(ChangeColumnsKey, on);
    });
}

// Without a settings store nothing is restored, and the SetState call is skipped too.
void MainWindow::loadListSettings() {
    const auto kept = settings();
    if (!kept)
        return;
    m_listCommands->SetRecent(kept->value(RecentKey).toStringList());
    m_listCommands->SetState(!m_listFile.isEmpty(), IsRunning());
    m_listCommands->ChangeColumns()->setChecked(kept->value(ChangeColumnsKey, false).toBool());
}

// The menu is updated even when there is no settings store; the new order then lasts only as long
// as the window.
void MainWindow::rememberList(const QString &file) {
    const QStringList recent = ListCommands::AfterUse(m_listCommands->Recent(), file);
    m_listCommands->SetRecent(recent);
    if (const auto kept = settings())
        kept->setValue(RecentKey, recent);
}

void MainWindow::ActionListOpenExecute() {
    if (IsRunning() || !m_database)
        return;
    const QString file = m_dialogs.OpenFileName(this, ListCommands::DialogOptions(m_listFile));
    if (!file.isEmpty())
        OpenList(file);
}

// Reached from the open dialog and straight from the recent menu, so it checks for a run and a
// database itself. Each early return comes before useList, which leaves m_listFile, the title and
// m_unexported as they were.
void MainWindow::OpenList(const QString &file) {
    if (IsRunning() || !m_database)
        return;
    // Opening never makes a file: a list moved away since is said, and leaves the recent menu.
    if (!QFileInfo(file).isFile()) {
        m_dialogs.Warning(this, QStringLiteral("リストのファイルが見つかりません。\n%1")
                                    .arg(QDir::toNativeSeparators(file)));
        QStringList recent = m_listCommands->Recent();
        // Entries are matched by their exact text. useList hands rememberList an absolute path,
        // and the recent menu passes the same text back here.
        recent.removeAll(file);
        m_listCommands->SetRecent(recent);
        if (const auto kept = settings())
            kept->setValue(RecentKey, recent);
        return;
    }
    // The temporary database goes with the change: its stores not exported are asked about.
    if (m_listFile.isEmpty() && !SaveOrDiscardUnexported(inListOrder(m_unexported)))
        return;
    // Runs while the previous database is still connected; after ConnectFileInstead the same call
    // would meet the new list.
    keepCheckList();
    try {
        m_database->ConnectFileInstead(ToPath(file));
    } catch (...) {
        // Not Kestrel's, damaged, newer, in use: the file stays as it was, and so does the window.
        m_dialogs.Warning(this,
                          QStringLiteral("リストを開けませんでした。\n%1\n\n%2")
                              .arg(QDir::toNativeSeparators(file), CurrentExceptionMessage()));
        return;
    }
    useList(file);
}

// Saving also moves the window over to the new file: after SaveAs succeeds, useList makes it the
// current list, just as opening does.
void MainWindow::ActionListSaveExecute() {
    if (IsRunning() || !m_database)
        return;
    FileDialogOptions options = ListCommands::DialogOptions(m_listFile);
    options.promptOverwrite = true;
    const QString chosen = m_dialogs.SaveFileName(this, options);
    if (chosen.isEmpty())
        return;
    const QString file = ListCommands::WithListSuffix(chosen);
    // The dialog asked about the name typed, not about the one with the extension.
    if (file != chosen && QFileInfo::exists(file) &&
        m_dialogs.Confirm(this, QStringLiteral("%1 は既にあります。\n置き換えますか？")
                                    .arg(QDir::toNativeSeparators(file))) != IDialogs::Answer::Yes)
        return;
    keepCheckList();
    try {
        m_database->SaveAs(ToPath(file));
    } catch (...) {
        // A failed save returns before useList, so the stores in m_unexported still count as not
        // exported and the earlier list file, if any, stays the current one.
        m_dialogs.Error(this, QStringLiteral("リストを保存できませんでした。\n%1\n\n%2")
                                  .arg(QDir::toNativeSeparators(file), CurrentExceptionMessage()));
        return;
    }
    useList(file);
    m_dialogs.Information(
        this, QStringLiteral("リストを保存しました。\n\n保存先：%1\n\n"
                             "これからの収集と更新収集は、このファイルにそのまま保存されます。")
                  .arg(QDir::toNativeSeparators(QFileInfo(file).absoluteFilePath())));
}

// The common end of opening and saving, to be called only once the database is connected to the
// file. m_listFile is set first because the recent menu and the title are taken from it.
void MainWindow::useList(const QString &file) {
    // An absolute path keeps its meaning in the recent menu even if the program later starts in
    // another folder.
    m_listFile = QFileInfo(file).absoluteFilePath();
    // Everything is in the file now: nothing waits for an export before closing.
    m_unexported.clear();
    rememberList(m_listFile);
    setWindowTitle(QStringLiteral("%1 - %2").arg(QApplication::applicationName(),
                                                 QFileInfo(m_listFile).fileName()));
    // The list's own catalogue (store list lines included), with the ticks kept.
    reloadCategoryListKeepingTicks(GetSelectedSubCategoryId());
    m_gridModel->SetStatesShown(true);
    m_ui.StateFilterBox->setVisible(true);
    CheckListBoxCategoryClick();
    markStoredSubCategories();
    m_listCommands->SetState(true, IsRunning());
}

// Returns true when the collection may go ahead. It asks only if a list file is open and at least
// one of the ids already has a count in it. With ids {5, 9} and counts for 9 and 12, 9 is in both,
// so the question appears; with {5} alone it does not.
bool MainWindow::confirmCollectingAfresh(const std::vector<std::int32_t> &ids) {
    if (m_listFile.isEmpty())
        return true;
    const std::set<std::int32_t> asked(ids.begin(), ids.end());
    bool held = false;
    for (const SubCategoryCount &count : StoreTable(m_database->Connection()).CountBySubCategory())
        held = held || asked.count(count.SubCategoryId) != 0;
    return !held ||
           m_dialogs.Confirm(
               this,
               QStringLiteral("リストにあるこのカテゴリーのストアと、その状態と確認日を削除して、"
                              "新しく収集し直します。\n"
                              "今のストアを残して新しいストアと変更だけを取得するには"
                              "「更新収集」を使ってください。\n\n"
                              "収集し直してもよろしいですか？")) == IDialogs::Answer::Yes;
}

// Updating needs an open list file, unlike a plain collection. A store list source goes through
// collectStoreList with its update flag set, which skips the questions about replacing stores; any
// other source uses the ticked categories.
void MainWindow::ActionListUpdateExecute() {
    if (IsRunning() || !m_database || m_listFile.isEmpty())
        return;
    if (m_preferences.Source == StoreSource::StoreListFile) {
        collectStoreList(m_preferences.StoreListFile, true);
        return;
    }
    std::vector<std::int32_t> ids = GetCheckedSubCategoryIds();
    if (ids.empty()) {
        m_dialogs.Information(
            this, QStringLiteral("更新するストア情報のカテゴリーにチェックを入れてください。"));
        return;
    }
    // The empty braces become an absent store list, so startRun takes the stores from the chosen
    // source. The final true marks the run as an update.
    startRun(std::move(ids), {}, true);
}

} // namespace kestrel

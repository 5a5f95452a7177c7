/*
 * Provides the menu commands for list files and keeps the list of recently used ones. The actions
 * carry no behaviour of their own here, apart from the recent entries, which emit recentChosen
 * with their file. SetState and SetRecent both decide whether the recent menu is enabled, so each
 * takes the other's condition into account. The static helpers prepare file names and the recent
 * list without touching any object.
 */
#include "app/gui/ListFile.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QWidget>

namespace kestrel {
namespace {

QAction *makeAction(QObject *parent, const QString &text, const char *objectName) {
    auto *action = new QAction(text, parent);
    action->setObjectName(QLatin1String(objectName));
    return action;
}

// Gives one spelling per file, so links and relative paths compare equal. The canonical path is
// empty for a file that does not exist, and the absolute path then stands in.
QString identity(const QString &file) {
    const QFileInfo info(file);
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? info.absoluteFilePath() : canonical;
}

} // namespace

ListCommands::ListCommands(QWidget *parent)
    : QObject(parent),
      m_open(makeAction(parent, QStringLiteral("リストを開く…"), "ActionListOpen")),
      m_save(makeAction(parent, QStringLiteral("リストを保存…"), "ActionListSave")),
      m_update(makeAction(parent, QStringLiteral("更新収集"), "ActionListUpdate")),
      m_changeColumns(makeAction(parent, QStringLiteral("出力に状態・変更項目・確認日の列を付ける"),
                                 "ActionExportChangeColumns")),
      m_recentMenu(new QMenu(QStringLiteral("最近使ったリスト"), parent)),
      m_reopenAtStart(makeAction(parent, QStringLiteral("起動時に前回のリストを開く"),
                                 "ActionListReopenAtStart")) {
    m_recentMenu->setObjectName(QStringLiteral("MenuRecentLists"));
    m_reopenAtStart->setCheckable(true);
    m_update->setToolTip(
        QStringLiteral("開いているリストのチェックしたカテゴリーを更新します（新しいストアと、"
                       "前回の取得から日数のたったストアだけを取得します）"));
    m_changeColumns->setCheckable(true);
    // Comes before fillRecentMenu, which reads whether m_open is enabled.
    SetState(false, false);
    fillRecentMenu();
}

// Each item goes in front of the same action, so the order of the calls is the order in the menu.
void ListCommands::AddTo(QMenu *menu, QAction *before) {
    menu->insertSeparator(before);
    menu->insertAction(before, m_open);
    menu->insertMenu(before, m_recentMenu);
    menu->insertAction(before, m_reopenAtStart);
    menu->insertAction(before, m_save);
    menu->insertSeparator(before);
    menu->insertAction(before, m_update);
    menu->insertAction(before, m_changeColumns);
}

void ListCommands::SetRecent(const QStringList &files) {
    m_recent = files.mid(0, RecentCount);
    fillRecentMenu();
}

void ListCommands::SetState(bool listOpen, bool running) {
    m_open->setEnabled(!running);
    m_save->setEnabled(!running);
    m_recentMenu->setEnabled(!running && !m_recent.isEmpty());
    m_update->setEnabled(listOpen && !running);
    // Depends on the list alone, so this option can still be switched during a run.
    m_changeColumns->setEnabled(listOpen);
}

void ListCommands::fillRecentMenu() {
    m_recentMenu->clear();
    for (int i = 0; i < m_recent.size(); ++i) {
        const QString file = m_recent[i];
        // The number becomes the access key: the first entry reads "&1 shops.kestrel" and answers
        // to 1. The file name is filled in last, so a "%" in it is not taken for a placeholder.
        QAction *entry = m_recentMenu->addAction(
            QStringLiteral("&%1 %2").arg(i + 1).arg(QFileInfo(file).fileName()));
        entry->setToolTip(QDir::toNativeSeparators(file));
        entry->setData(file);
        connect(entry, &QAction::triggered, this, [this, file] { emit recentChosen(file); });
    }
    m_recentMenu->setToolTipsVisible(true);
    // No running flag is passed in here; m_open is disabled exactly while SetState was last told
    // of a run, so it serves as one.
    m_recentMenu->setEnabled(m_open->isEnabled() && !m_recent.isEmpty());
}

FileDialogOptions ListCommands::DialogOptions(const QString &fileName) {
    FileDialogOptions options;
    options.filters = {Filter(), QStringLiteral("すべてのファイル(*.*)")};
    options.defaultSuffix = QStringLiteral("kestrel");
    options.fileName = fileName;
    return options;
}

// "shops" becomes "shops.kestrel", while "shops.txt" and an empty name stay as they are.
QString ListCommands::WithListSuffix(const QString &fileName) {
    if (fileName.isEmpty() || !QFileInfo(fileName).suffix().isEmpty())
        return fileName;
    return fileName + QStringLiteral(".kestrel");
}

// Using c in a, b, c gives c, a, b. A new file added to a full list of 8 pushes out the oldest.
QStringList ListCommands::AfterUse(QStringList recent, const QString &file) {
    const QString used = identity(file);
    recent.removeIf([&used](const QString &kept) { return identity(kept) == used; });
    recent.prepend(QFileInfo(file).absoluteFilePath());
    return recent.mid(0, RecentCount);
}

} // namespace kestrel

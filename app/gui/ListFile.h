#pragma once
#include "app/seams/Dialogs.h"

#include <QObject>
#include <QStringList>

class QAction;
class QMenu;
class QWidget;

namespace kestrel {

// The window's commands for list files (a collection kept in a file of its
// own, the same SQLite file as the command line's --db): open one, save the
// collection as one, the lists used last, an update of the open list, and
// the history's columns in exports. The window does what they ask.
class ListCommands : public QObject {
    Q_OBJECT
public:
    // How many lists the recent menu offers.
    static constexpr int RecentCount = 8;

    explicit ListCommands(QWidget *parent);

    // Puts the commands into the menu, the recent lists as a submenu of it.
    // Before the action given (nullptr: at the menu's end).
    void AddTo(QMenu *menu, QAction *before = nullptr);

    QAction *Open() const { return m_open; }
    QAction *Save() const { return m_save; }
    QAction *Update() const { return m_update; }
    // Off by default: an export is byte for byte what it was.
    QAction *ChangeColumns() const { return m_changeColumns; }
    QMenu *RecentMenu() const { return m_recentMenu; }
    // Off by default: a start is on a fresh temporary database.
    QAction *ReopenAtStart() const { return m_reopenAtStart; }

    // The lists used last, newest first.
    void SetRecent(const QStringList &files);
    const QStringList &Recent() const { return m_recent; }
    // What the commands may do now: an update and the history's columns need
    // an open list; nothing goes while a run does.
    void SetState(bool listOpen, bool running);

    static QString Filter() { return QStringLiteral("Kestrel リスト (*.kestrel)"); }
    static FileDialogOptions DialogOptions(const QString &fileName);
    // The name with the list's extension when it was typed without any.
    static QString WithListSuffix(const QString &fileName);
    // The recent lists after the file was used: first, once, at most RecentCount.
    static QStringList AfterUse(QStringList recent, const QString &file);

signals:
    void recentChosen(const QString &file);

private:
    void fillRecentMenu();

    QAction *m_open;
    QAction *m_save;
    QAction *m_update;
    QAction *m_changeColumns;
    QMenu *m_recentMenu;
    QAction *m_reopenAtStart;
    QStringList m_recent;
};

} // namespace kestrel

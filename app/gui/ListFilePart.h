#pragma once
#include <QObject>
#include <QString>

class QWidget;

namespace kestrel {

class CategoryListPart;
class GridPart;
class IDialogs;
class KeepingPart;
class ListCommands;
class RunPart;
struct WindowSession;

// List files: the collection kept in a file of the user's, written as it
// goes, instead of the temporary database; opened, saved as, and remembered.
class ListFilePart : public QObject {
    Q_OBJECT
public:
    struct Parts {
        CategoryListPart &Categories;
        GridPart &Grid;
        KeepingPart &Keeping;
        const RunPart &Run;
    };
    ListFilePart(WindowSession &session, ListCommands &commands, Parts parts, IDialogs &dialogs,
                 QWidget *window);

    ListCommands &Commands() { return m_commands; }
    // The list file open; empty: the temporary database.
    const QString &ListFile() const;
    // The recent lists and the export's columns, once the session is open.
    void LoadSettings();
    // Makes the file the window's database; a file that is refused is said and left as it is.
    void OpenList(const QString &file);
    void ChooseList();
    // At start, when asked for: the list used last, as the recent menu would open it.
    void ReopenLastList();
    void SaveList();

private:
    void useList(const QString &file);
    void rememberList(const QString &file);

    WindowSession &m_session;
    ListCommands &m_commands;
    Parts m_parts;
    IDialogs &m_dialogs;
    QWidget *m_window;
    bool m_freshStart = false; // restarted by a clear of the database: no list reopened
};

} // namespace kestrel

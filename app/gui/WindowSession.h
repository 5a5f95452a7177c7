#pragma once
#include <QString>

#include <memory>

class QSettings;

namespace kestrel {

class Database;

// What the main window's parts share: the session's database (made once the
// window shows), the list file it is on, and the folder of the kept settings.
struct WindowSession {
    WindowSession();
    ~WindowSession();

    std::unique_ptr<Database> Db;
    // The list file open; empty: the temporary database.
    QString ListFile;
    // Where the check list and the window's settings are kept between starts;
    // empty: nothing is kept or remembered.
    QString DataFolder;

    bool ListOpen() const { return !ListFile.isEmpty(); }
    bool Connected() const;
    // The window's kept settings; none without a data folder.
    std::unique_ptr<QSettings> Settings() const;
    // The start after a clear of the database is a fresh one, whatever reopens at start:
    // marked before the restart, taken (once) by the next start.
    void MarkFreshStart() const;
    bool TakeFreshStart() const;
};

} // namespace kestrel

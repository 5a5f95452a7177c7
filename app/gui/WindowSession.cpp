/*
 * Keeps the window's settings in kestrel.ini under the data folder, along with a one-time mark
 * that carries a fresh start over to the next launch.
 */
#include "app/gui/WindowSession.h"

#include "store/Database.h"

#include <QDir>
#include <QSettings>
#include <QStandardPaths>

namespace kestrel {

// The location includes the application name, so that must be set before a session is constructed.
WindowSession::WindowSession()
    : DataFolder(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)) {}

// Defined here because unique_ptr needs the complete Database type to delete it.
WindowSession::~WindowSession() = default;

bool WindowSession::Connected() const {
    return Db && Db->Connected();
}

std::unique_ptr<QSettings> WindowSession::Settings() const {
    if (DataFolder.isEmpty())
        return nullptr;
    return std::make_unique<QSettings>(QDir(DataFolder).filePath(QStringLiteral("kestrel.ini")),
                                       QSettings::IniFormat);
}

namespace {
const QString FreshStartKey = QStringLiteral("lists/freshStart");
}

void WindowSession::MarkFreshStart() const {
    if (const auto kept = Settings())
        kept->setValue(FreshStartKey, true);
}

bool WindowSession::TakeFreshStart() const {
    const auto kept = Settings();
    if (!kept || !kept->value(FreshStartKey, false).toBool())
        return false;
    // Removing the key makes the next call return false.
    kept->remove(FreshStartKey);
    return true;
}

} // namespace kestrel

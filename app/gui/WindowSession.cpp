#include "app/gui/WindowSession.h"

#include "store/Database.h"

#include <QDir>
#include <QSettings>
#include <QStandardPaths>

namespace kestrel {

WindowSession::WindowSession()
    : DataFolder(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)) {}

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

} // namespace kestrel

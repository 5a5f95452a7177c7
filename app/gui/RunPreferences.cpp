/*
 * Loads and saves the run preferences as "run/" keys of a QSettings file, and converts the pace
 * between number and text. Load turns missing or unusable values into defaults rather than
 * failing, because the file can be edited by hand. Save and Load share one table of source names
 * and the same pair of pace functions, so what one writes the other can read.
 */
#include "app/gui/RunPreferences.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QSettings>
#include <QStandardPaths>

#include <cmath>

namespace kestrel {
namespace {

// These names are stored in users' settings files: a changed one would no longer match, and Load
// would fall back to the listings with no source chosen.
constexpr std::pair<StoreSource, const char *> SourceNames[] = {
    {StoreSource::Listings, "listings"},
    {StoreSource::ItemSearch, "item_search"},
    {StoreSource::StoreListFile, "store_list"},
};

} // namespace

RunPreferences RunPreferences::Load(const QSettings &settings) {
    RunPreferences preferences;
    preferences.RulesFile = settings.value(QStringLiteral("run/rules_file")).toString();
    const QString source = settings.value(QStringLiteral("run/source")).toString();
    for (const auto &[value, name] : SourceNames)
        if (source == QLatin1String(name)) {
            preferences.Source = value;
            preferences.SourceChosen = true;
        }
    preferences.StoreListFile = settings.value(QStringLiteral("run/store_list_file")).toString();
    preferences.AppId = settings.value(QStringLiteral("run/app_id")).toString();
    // A value edited by hand that is no pace is no pace.
    if (!ParseDelay(settings.value(QStringLiteral("run/delay")).toString(), preferences.Delay))
        preferences.Delay.reset();
    // Text that is no number reads as 0 and a negative count is raised to 0, so both mean no
    // retries chosen.
    preferences.Retries = std::max(0, settings.value(QStringLiteral("run/retries"), 0).toInt());
    // A hand-edited value that is no number of days is the default, not 0 (every store again).
    bool days = false;
    // "abc" and "-5" leave the default of 30, while "0" is a valid choice and is kept.
    const int refresh = settings.value(QStringLiteral("run/refresh_after_days"), 30).toInt(&days);
    if (days && refresh >= 0)
        preferences.RefreshAfterDays = refresh;
    return preferences;
}

void RunPreferences::Save(QSettings &settings) const {
    // Made owner-only before the id is first written into it.
    if (QFile file(settings.fileName()); !file.exists() && file.open(QIODevice::WriteOnly))
        file.close();
    RestrictToOwner(settings.fileName());
    settings.setValue(QStringLiteral("run/rules_file"), RulesFile);
    for (const auto &[value, name] : SourceNames)
        if (Source == value)
            settings.setValue(QStringLiteral("run/source"), QLatin1String(name));
    settings.setValue(QStringLiteral("run/store_list_file"), StoreListFile);
    // An emptied id takes its key out of the file instead of leaving a blank entry.
    if (AppId.isEmpty())
        settings.remove(QStringLiteral("run/app_id"));
    else
        settings.setValue(QStringLiteral("run/app_id"), AppId);
    settings.setValue(QStringLiteral("run/delay"), DelayText(Delay));
    settings.setValue(QStringLiteral("run/retries"), Retries);
    settings.setValue(QStringLiteral("run/refresh_after_days"), RefreshAfterDays);
    settings.sync();
    // Writing the settings out can put a new file in place of the old one, so the permissions are
    // set again after the sync.
    RestrictToOwner(settings.fileName());
}

QString UserSettingsFile() {
    // The window keeps its other state (size, folders, check list) in the same folder and file.
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    QDir().mkpath(folder);
    return QDir(folder).filePath(QStringLiteral("kestrel.ini"));
}

void RestrictToOwner(const QString &settingsFile) {
    if (QFile::exists(settingsFile))
        QFile::setPermissions(settingsFile, QFile::ReadOwner | QFile::WriteOwner);
}

// On false the caller's value is left untouched, which is why Load resets it itself. " 2.5 " gives
// 2.5, a blank gives none, and "-1" is refused.
bool ParseDelay(const QString &text, std::optional<double> &delay) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) {
        delay.reset();
        return true;
    }
    bool ok = false;
    const double value = QLocale::c().toDouble(trimmed, &ok);
    // The finite check is needed beside the sign check: "nan" can parse as a number, and it is not
    // less than 0.
    if (!ok || !std::isfinite(value) || value < 0)
        return false;
    delay = value;
    return true;
}

// Six significant digits: 2.5 gives "2.5" and 0.1234567 gives "0.123457". No pace gives an empty
// text, which ParseDelay reads as none again.
QString DelayText(const std::optional<double> &delay) {
    return delay ? QLocale::c().toString(*delay, 'g', 6) : QString();
}

} // namespace kestrel

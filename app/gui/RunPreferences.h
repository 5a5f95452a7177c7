#pragma once
#include "collect/CollectRequest.h"

#include <QString>

#include <optional>

class QSettings;

namespace kestrel {

// What the settings dialog chooses for the next runs, remembered between starts.
// The defaults are the built-in behaviour: built-in rules, listings, no pace, no retries.
struct RunPreferences {
    QString RulesFile; // empty: the built-in rules
    StoreSource Source = StoreSource::Listings;
    QString StoreListFile;
    // The item search service's application id: a secret, kept only in the
    // user's settings file and never written to a log, the database or an export.
    QString AppId;
    std::optional<double> Delay; // none: the rules' pace (none for the built-in rules)
    int Retries = 0;
    // An update (「更新収集」) fetches a store of a list again once its record is this many days
    // old.
    int RefreshAfterDays = 30;
    // A way of finding stores was chosen (the file names one): no first-start question.
    bool SourceChosen = false;

    static RunPreferences Load(const QSettings &settings);
    void Save(QSettings &settings) const;
};

// The user's settings file, kestrel.ini in the application's data folder.
QString UserSettingsFile();

// Only the user may read the settings file, since it may hold the application id.
void RestrictToOwner(const QString &settingsFile);

// A pace as the user types it: seconds, decimal, 0 or more; none for a blank text.
// False when the text is not such a number.
bool ParseDelay(const QString &text, std::optional<double> &delay);
QString DelayText(const std::optional<double> &delay);

} // namespace kestrel

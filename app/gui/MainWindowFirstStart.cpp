// The first start's question: which way of finding stores, with its rules.
#include "app/gui/MainWindow.h"

#include "app/gui/FirstStartChoice.h"
#include "app/seams/Dialogs.h"

#include <QCoreApplication>

namespace kestrel {

bool MainWindow::askFirstStartSource() {
    // Nothing remembered at all (no settings file) or rules given for this start:
    // the user has chosen already, or nothing would be kept.
    if (m_settingsFile.isEmpty() || m_preferences.SourceChosen || m_commandLineRules)
        return true;
    FirstStartDialog dialog(this);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    const StoreSource source = dialog.Chosen();
    RunPreferences chosen = PreferencesForFirstChoice(
        m_preferences, source, m_programFolder.value_or(QCoreApplication::applicationDirPath()));
    if (source != StoreSource::Listings && chosen.RulesFile.isEmpty()) {
        chosen.RulesFile = m_preferences.RulesFile;
        m_dialogs.Warning(
            this, QStringLiteral("プログラムのフォルダーの rules に、この探し方の読み取りルールが"
                                 "見つかりませんでした。\n"
                                 "「収集の設定」メニューの「設定…」で読み取りルール"
                                 "（todays-mall-search.json など）を選んでください。"));
    }
    ApplyPreferences(chosen);
    return true;
}

} // namespace kestrel

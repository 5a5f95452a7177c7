#pragma once
#include "app/gui/RunPreferences.h"

#include <QDialog>

#include <functional>

class QButtonGroup;
class QLineEdit;
class QSpinBox;

namespace kestrel {

class IDialogs;

// 「設定」: the rules file, where the stores come from, the application id, the
// pace and the retries of the next runs.
class SettingsDialog : public QDialog {
    Q_OBJECT
public:
    // Why a rules file cannot be used, or an empty text when it can.
    using RulesCheck = std::function<QString(const QString &file)>;

    SettingsDialog(IDialogs &dialogs, RulesCheck checkRules, const RunPreferences &preferences,
                   QWidget *parent = nullptr);

    // What the dialog shows now.
    RunPreferences Preferences() const;

    void done(int result) override;
    // Why the chosen rules cannot serve the chosen source; empty when they can.
    using SourceCheck = std::function<QString(const RunPreferences &chosen)>;
    void SetSourceCheck(SourceCheck check) { m_checkSource = std::move(check); }

private:
    void browseRules();
    void browseStoreList();

    IDialogs &m_dialogs;
    RulesCheck m_checkRules;
    SourceCheck m_checkSource;
    QLineEdit *m_rulesFile;
    QButtonGroup *m_source;
    QLineEdit *m_storeListFile;
    QLineEdit *m_appId;
    QLineEdit *m_delay;
    QSpinBox *m_retries;
    QSpinBox *m_refreshAfterDays;
};

} // namespace kestrel

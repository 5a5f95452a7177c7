#pragma once
#include "app/gui/RunPreferences.h"
#include "collect/CollectSettings.h"

#include <QObject>
#include <QString>

#include <optional>

class QAction;
class QLabel;
class QWidget;

namespace kestrel {

class IDialogs;

// The reading rules and the run settings: the one place that holds the rules
// file in use, 「設定」, 「読み取りルールを開く」, the first start's choice and
// the rules' name in the status bar.
class RulesPart : public QObject {
    Q_OBJECT
public:
    RulesPart(IDialogs &dialogs, QWidget *window);

    QAction *ActionRulesOpen() const { return m_actionRulesOpen; }
    QAction *ActionSettings() const { return m_actionSettings; }
    QLabel *LabelRules() const { return m_labelRules; }

    // The command line's "--rules" and "--ca-file", loaded and checked, for the collection run.
    void SetRunOptions(CollectSettings options) { m_runOptions = std::move(options); }
    const CollectSettings &CurrentRunOptions() const { return m_runOptions; }
    // The settings file remembers the run settings between starts; none (the
    // default): nothing is remembered.
    void SetSettingsFile(const QString &file);
    // "--rules FILE": used instead of the remembered rules file for this start.
    void SetCommandLineRules(const QString &file) { m_commandLineRules = file; }
    // Where the bundled rules are looked for ("rules/" in it); the program's folder unless set.
    void SetProgramFolder(const QString &folder) { m_programFolder = folder; }
    const RunPreferences &Preferences() const { return m_preferences; }
    // The rules file in use; empty for the built-in rules.
    const QString &RulesFileInUse() const { return m_rulesFileInUse; }

    // The settings chosen in 「設定」: remembered, and used by the next run.
    void ApplyPreferences(const RunPreferences &preferences);
    // The remembered or given rules, once the window has opened; the built-in ones,
    // said, when they cannot be used.
    void UseRulesAtStart();
    // False when the user cancelled the first start's choice.
    bool AskFirstStartSource();
    void OpenSettings();
    void OpenRulesFile();

    // Why a rules file cannot be used, in Japanese; empty when it can.
    static QString RulesProblem(const QString &file);
    // Why the chosen rules cannot serve the chosen source, in Japanese; empty when they can.
    static QString SourceProblem(const RunPreferences &chosen);

private:
    bool useRulesFile(const QString &file);
    void showRulesInUse();
    void savePreferences();

    IDialogs &m_dialogs;
    QWidget *m_window;
    CollectSettings m_runOptions;
    QString m_settingsFile;
    RunPreferences m_preferences;
    std::optional<QString> m_commandLineRules;
    std::optional<QString> m_programFolder;
    QString m_rulesFileInUse;
    QAction *m_actionRulesOpen;
    QAction *m_actionSettings;
    QLabel *m_labelRules;
};

} // namespace kestrel

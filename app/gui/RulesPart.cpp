/*
 * Chooses the reading rules and the run settings for the next run, keeps them in an INI file and
 * tells the user when a rules file cannot be used. The start, the menu command and the settings
 * dialog all change the rules through useRulesFile, which keeps m_runOptions.Rules,
 * m_rulesFileInUse and the label in step. The file in use and m_preferences.RulesFile are separate
 * and can differ, as after a start that fell back to the built-in rules. SetSettingsFile has to
 * come before UseRulesAtStart and AskFirstStartSource, since both read the preferences it loads.
 */
#include "app/gui/RulesPart.h"

#include "app/gui/FirstStartChoice.h"
#include "app/gui/SettingsDialog.h"
#include "app/seams/Dialogs.h"
#include "app/seams/ErrorDisplay.h"
#include "app/seams/QtText.h"
#include "collect/AppId.h"
#include "pages/CompiledRules.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QSettings>
#include <QWidget>

namespace kestrel {
namespace {

FileDialogOptions rulesDialog(const QString &fileName) {
    FileDialogOptions options;
    options.filters = {QStringLiteral("読み取りルール(*.json)"),
                       QStringLiteral("すべてのファイル(*.*)")};
    options.fileName = fileName;
    return options;
}

// The id the run would use comes from the environment as well as from the settings.
bool lacksWhatTheSourceNeeds(const RunPreferences &preferences) {
    // Decides whether the first start goes on to the settings dialog: a search without an id or a
    // list without a file does, the listings need nothing more.
    switch (preferences.Source) {
    case StoreSource::ItemSearch:
        return ApplicationId(std::nullopt, ToUtf8(preferences.AppId)).empty();
    case StoreSource::StoreListFile:
        return preferences.StoreListFile.isEmpty();
    case StoreSource::Listings:
        break;
    }
    return false;
}

} // namespace

// The actions and the label are children of the window, which deletes them. The handlers are tied
// to this object, so Qt drops the connections when it goes.
RulesPart::RulesPart(IDialogs &dialogs, QWidget *window)
    : m_dialogs(dialogs), m_window(window),
      m_actionRulesOpen(new QAction(QStringLiteral("読み取りルールを開く…"), window)),
      m_actionSettings(new QAction(QStringLiteral("設定…"), window)),
      m_labelRules(new QLabel(window)) {
    m_actionRulesOpen->setObjectName(QStringLiteral("ActionRulesOpen"));
    m_actionSettings->setObjectName(QStringLiteral("ActionSettings"));
    m_labelRules->setObjectName(QStringLiteral("LabelRules"));
    connect(m_actionRulesOpen, &QAction::triggered, this,
            [this] { RunCommand(m_dialogs, m_window, [this] { OpenRulesFile(); }); });
    connect(m_actionSettings, &QAction::triggered, this,
            [this] { RunCommand(m_dialogs, m_window, [this] { OpenSettings(); }); });
    // No file is in use yet, so the label starts out naming the built-in rules.
    showRulesInUse();
}

// Loads the preferences only; the remembered rules file is not opened before UseRulesAtStart. An
// empty name leaves the preferences as they are and makes savePreferences do nothing.
void RulesPart::SetSettingsFile(const QString &file) {
    m_settingsFile = file;
    if (!file.isEmpty()) {
        const QSettings settings(file, QSettings::IniFormat);
        m_preferences = RunPreferences::Load(settings);
    }
}

void RulesPart::savePreferences() {
    if (m_settingsFile.isEmpty())
        return;
    // QSettings writes its changes out when it is destroyed at the latest, here at the end of the
    // method.
    QSettings settings(m_settingsFile, QSettings::IniFormat);
    m_preferences.Save(settings);
}

// Loads the file on trial and drops the result, so the rules in use stay untouched whatever the
// outcome.
QString RulesPart::RulesProblem(const QString &file) {
    try {
        LoadCompiledRules(ToUtf8(file));
        return {};
    } catch (const Error &e) {
        // Where and what, in Japanese; the engine's own words stay below for whoever fixes the
        // file.
        QString where;
        // A line above 0 gives a place in the JSON text; otherwise the key, if there is one, names
        // the unusable value. With neither, this part of the message stays empty.
        if (e.Data().Line > 0)
            where = QStringLiteral("%1 行 %2 文字目で JSON として読めなくなります。")
                        .arg(e.Data().Line)
                        .arg(e.Data().Column);
        else if (!e.Data().Key.empty())
            where = QStringLiteral("キー「%1」の値が使えません。").arg(ToQString(e.Data().Key));
        // A single arg call fills the three places in one pass, so a "%1" inside the path or the
        // engine's text is not taken for a placeholder.
        return QStringLiteral("読み取りルールのファイルを使えません。\n%1\n%2\n\n%3")
            .arg(QDir::toNativeSeparators(file), where, ToQString(e.what()));
    } catch (const std::exception &e) {
        return QStringLiteral("読み取りルールのファイルを使えません。\n%1\n\n%2")
            .arg(QDir::toNativeSeparators(file), ToQString(e.what()));
    }
}

// Only the item search makes demands on the rules; any other source passes without the file being
// loaded.
QString RulesPart::SourceProblem(const RunPreferences &chosen) {
    if (chosen.Source != StoreSource::ItemSearch)
        return {};
    std::shared_ptr<const CompiledRules> rules;
    try {
        rules = RulesOrBuiltIn(
            chosen.RulesFile.isEmpty() ? nullptr : LoadCompiledRules(ToUtf8(chosen.RulesFile)));
    } catch (const std::exception &) {
        return {}; // the rules file's own problem is told by its check
    }
    if (rules->Rules().ItemSearch)
        return {};
    return QStringLiteral("「商品検索サービス」は、商品検索サービスの指定（item_"
                          "search）を持つ読み取りルールでだけ使えます。"
                          "%1にはその指定がありません。\n\n"
                          "読み取りルールに tools/rules/todays-mall-search.json などを選ぶか、"
                          "ストアの取得元を変えてください。")
        .arg(chosen.RulesFile.isEmpty()
                 ? QStringLiteral("組み込みの読み取りルール")
                 : QStringLiteral("「%1」").arg(QFileInfo(chosen.RulesFile).fileName()));
}

// Switches to the file, or to the built-in rules for an empty name. False means that nothing has
// changed.
bool RulesPart::useRulesFile(const QString &file) {
    if (file.isEmpty()) {
        m_runOptions.Rules.reset();
        m_rulesFileInUse.clear();
        showRulesInUse();
        return true;
    }
    try {
        // A failed load throws before the assignment, so the old rules, their file name and the
        // label still belong together.
        m_runOptions.Rules = LoadCompiledRules(ToUtf8(file));
    } catch (const std::exception &) {
        return false;
    }
    m_rulesFileInUse = file;
    showRulesInUse();
    return true;
}

// A file from the command line wins over the remembered one, even an empty name, which means the
// built-in rules. Neither outcome changes the preferences, so a file that fails today is tried
// again at the next start.
void RulesPart::UseRulesAtStart() {
    const QString file = m_commandLineRules.value_or(m_preferences.RulesFile);
    if (file.isEmpty())
        return;
    const QString problem = RulesProblem(file);
    // The window opens all the same, with the built-in rules.
    if (!problem.isEmpty() || !useRulesFile(file))
        m_dialogs.Warning(m_window,
                          problem + QStringLiteral("\n\n組み込みの読み取りルールで続けます。"
                                                   "「収集の設定」メニューの"
                                                   "「読み取りルールを開く…」か「設定…」で"
                                                   "選び直せます。"));
}

void RulesPart::showRulesInUse() {
    if (m_rulesFileInUse.isEmpty()) {
        m_labelRules->setText(QStringLiteral("読み取りルール：組み込み"));
        m_labelRules->setToolTip(QString());
    } else {
        m_labelRules->setText(
            QStringLiteral("読み取りルール：%1").arg(QFileInfo(m_rulesFileInUse).fileName()));
        m_labelRules->setToolTip(QDir::toNativeSeparators(m_rulesFileInUse));
    }
}

void RulesPart::OpenRulesFile() {
    const QString file = m_dialogs.OpenFileName(m_window, rulesDialog(m_rulesFileInUse));
    if (file.isEmpty())
        return;
    // The file is loaded twice: once for the text of a problem, once to be used. It is remembered
    // only after both have succeeded.
    if (const QString problem = RulesProblem(file); !problem.isEmpty() || !useRulesFile(file)) {
        m_dialogs.Warning(m_window, problem + QStringLiteral("\n\n読み取りルールは変わりません。"));
        return;
    }
    m_preferences.RulesFile = file;
    savePreferences();
}

void RulesPart::OpenSettings() {
    RunPreferences shown = m_preferences;
    // A start that fell back to the built-in rules leaves the remembered file as it was.
    if (!m_rulesFileInUse.isEmpty())
        shown.RulesFile = m_rulesFileInUse;
    // Both checks are static, so the dialog can test choices without touching the rules in use. It
    // works on a copy of the preferences, and cancelling it changes nothing.
    SettingsDialog dialog(m_dialogs, &RulesPart::RulesProblem, shown, m_window);
    dialog.SetSourceCheck(&RulesPart::SourceProblem);
    if (dialog.exec() != QDialog::Accepted)
        return;
    ApplyPreferences(dialog.Preferences());
}

void RulesPart::ApplyPreferences(const RunPreferences &preferences) {
    // A file already in use is not loaded again, so edits made to it since are not picked up here.
    if (preferences.RulesFile != m_rulesFileInUse && !useRulesFile(preferences.RulesFile)) {
        m_dialogs.Warning(m_window, RulesProblem(preferences.RulesFile) +
                                        QStringLiteral("\n\n読み取りルールは変わりません。"));
        // Only the rules file is turned down, the other choices are kept: with a.json in use and
        // an unusable b.json chosen along with a new source, the new source is remembered together
        // with a.json.
        RunPreferences kept = preferences;
        kept.RulesFile = m_rulesFileInUse;
        m_preferences = kept;
    } else {
        m_preferences = preferences;
    }
    // Set on either path, so that AskFirstStartSource does not ask again.
    m_preferences.SourceChosen = true;
    savePreferences();
}

bool RulesPart::AskFirstStartSource() {
    // Nothing remembered at all (no settings file) or rules given for this start:
    // the user has chosen already, or nothing would be kept.
    if (m_settingsFile.isEmpty() || m_preferences.SourceChosen || m_commandLineRules)
        return true;
    FirstStartDialog dialog(m_window);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    const StoreSource source = dialog.Chosen();
    RunPreferences chosen = PreferencesForFirstChoice(
        m_preferences, source, m_programFolder.value_or(QCoreApplication::applicationDirPath()));
    // An empty name here means that no bundled rules were found for the source. The earlier rules
    // file is put back, so that ApplyPreferences does not switch to the built-in rules because of
    // it.
    if (source != StoreSource::Listings && chosen.RulesFile.isEmpty()) {
        chosen.RulesFile = m_preferences.RulesFile;
        m_dialogs.Warning(
            m_window,
            QStringLiteral("プログラムのフォルダーの rules に、この探し方の読み取りルールが"
                           "見つかりませんでした。\n"
                           "「収集の設定」メニューの「設定…」で読み取りルール"
                           "（todays-mall-search.json など）を選んでください。"));
    }
    // Applied before the settings open, so the chosen source stays remembered even if the user
    // cancels that dialog.
    ApplyPreferences(chosen);
    // What the way chosen still needs (an id, a file) is asked for at once.
    if (lacksWhatTheSourceNeeds(m_preferences))
        OpenSettings();
    return true;
}

} // namespace kestrel

// The main window's run settings: 「設定」, the reading rules in use, and a
// collection from a store list file.
#include "app/gui/MainWindow.h"

#include "app/gui/CollectionWorker.h"
#include "app/gui/ListFile.h"
#include "app/gui/SettingsDialog.h"
#include "app/seams/Dialogs.h"
#include "app/seams/ErrorDisplay.h"
#include "app/seams/ErrorMessages.h"
#include "app/seams/QtText.h"
#include "export/CheckListFile.h"
#include "os/Paths.h"
#include "pages/CompiledRules.h"
#include "pages/StoreList.h"
#include "store/Database.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QSettings>
#include <QStatusBar>

#include <cstdlib>
#include <set>

namespace kestrel {
namespace {

FileDialogOptions rulesDialog(const QString &fileName) {
    FileDialogOptions options;
    options.filters = {QStringLiteral("読み取りルール(*.json)"),
                       QStringLiteral("すべてのファイル(*.*)")};
    options.fileName = fileName;
    return options;
}

// The number and the text of the first line of a store list that names no store;
// nothing when every line does.
std::optional<std::pair<int, QString>> firstBadLine(std::string_view text,
                                                    const CompiledRules &rules) {
    // Counts lines from 1 as an editor does. Blank lines are counted and checked like the others,
    // so the number reported matches the file.
    int number = 0;
    std::size_t at = 0;
    // A line break at the very end adds no extra line: for "a\nb\n" the position goes 0, 2, 4 and
    // stops at the size, after two lines.
    while (at < text.size()) {
        std::size_t end = text.find_first_of("\r\n", at);
        if (end == std::string_view::npos)
            end = text.size();
        ++number;
        const std::string_view line = text.substr(at, end - at);
        try {
            // The id itself is dropped here; only whether the call throws matters. StoreListReader
            // collects the ids in collectStoreList once every line has passed.
            StoreIdOfLine(line, rules);
        } catch (const Error &e) {
            // Only the store list kind means a bad line. Other errors go on to the caller instead
            // of being blamed on the file's text.
            if (e.Kind() != ErrorKind::StoreList)
                throw;
            // At most 200 bytes of the line are quoted, so a file that is one huge line does not
            // flood the message box. substr copes with shorter lines by itself.
            return std::pair{number, ToQString(std::string(line.substr(0, 200)))};
        }
        // A CR LF pair counts as one break: in "ab\r\ncd" the line ends at 2 and the next starts
        // at 4. On a last line without a break, end equals the size; compare accepts that
        // position, and the step to size + 1 ends the loop.
        at = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
    }
    return std::nullopt;
}

} // namespace

// Needs the menu bar from SetupUi and an existing m_worker, since it inserts into the one and
// connects to the other.
void MainWindow::addRunSettingsCommands() {
    // After ファイル, before the window's and the help's menus.
    auto *menu = new QMenu(QStringLiteral("収集の設定(&S)"), this);
    menu->setObjectName(QStringLiteral("MenuRunSettings"));
    const QList<QAction *> menus = menuBar()->actions();
    // Index 1 is the menu right after the file menu: the window menu where SetupUi put it in the
    // bar, the help menu on Windows. If there were no second menu, value(1) would give null and Qt
    // would append the menu at the end.
    menuBar()->insertMenu(menus.value(1), menu);
    m_actionStoreListCollect = menu->addAction(QStringLiteral("ストア一覧から収集…"));
    m_actionStoreListCollect->setObjectName(QStringLiteral("ActionStoreListCollect"));
    m_actionRulesOpen = menu->addAction(QStringLiteral("読み取りルールを開く…"));
    m_actionRulesOpen->setObjectName(QStringLiteral("ActionRulesOpen"));
    menu->addSeparator();
    // Off by default, so the CSV stays byte for byte what it was.
    m_actionFormulaGuard =
        menu->addAction(QStringLiteral("CSV で数式に見えるセルの先頭に ' を付ける"));
    m_actionFormulaGuard->setObjectName(QStringLiteral("ActionFormulaGuard"));
    m_actionFormulaGuard->setCheckable(true);
    // The tick is written as soon as the user changes it, without waiting for the settings dialog
    // or savePreferences.
    connect(m_actionFormulaGuard, &QAction::triggered, this, [this](bool on) {
        if (const auto kept = settings())
            kept->setValue(QStringLiteral("export/csvFormulaGuard"), on);
    });
    // Off by default, so the export keeps one row per listing.
    m_actionMergeDuplicates = menu->addAction(QStringLiteral("重複をまとめる"));
    m_actionMergeDuplicates->setObjectName(QStringLiteral("ActionMergeDuplicates"));
    m_actionMergeDuplicates->setCheckable(true);
    connect(m_actionMergeDuplicates, &QAction::triggered, this, [this](bool on) {
        if (const auto kept = settings())
            kept->setValue(QStringLiteral("export/mergeDuplicates"), on);
    });
    menu->addSeparator();
    m_actionSettings = menu->addAction(QStringLiteral("設定…"));
    m_actionSettings->setObjectName(QStringLiteral("ActionSettings"));
    Lists().AddTo(FileMenu(), FileMenuListsEnd());
    const std::pair<QAction *, void (MainWindow::*)()> commands[] = {
        {m_actionStoreListCollect, &MainWindow::ActionStoreListCollectExecute},
        {m_actionRulesOpen, &MainWindow::ActionRulesOpenExecute},
        {m_actionSettings, &MainWindow::ActionSettingsExecute},
    };
    for (const auto &[action, handler] : commands) {
        connect(action, &QAction::triggered, this, [this, handler = handler] {
            RunCommand(m_dialogs, this, [this, handler] { (this->*handler)(); });
        });
    }
    // Like the start command, off while a run goes.
    connect(m_worker.get(), &CollectionWorker::finished, this,
            [this] { m_actionStoreListCollect->setEnabled(true); });
    m_labelRules = new QLabel(this);
    m_labelRules->setObjectName(QStringLiteral("LabelRules"));
    statusBar()->addPermanentWidget(m_labelRules);
    // The label starts out empty, and rules may have been chosen before it existed, so it is
    // filled once here.
    showRulesInUse();
}

// An empty name leaves m_preferences as they are and also turns savePreferences into a no-op, so
// such a window neither reads nor writes run preferences.
void MainWindow::SetSettingsFile(const QString &file) {
    m_settingsFile = file;
    if (!file.isEmpty()) {
        const QSettings settings(file, QSettings::IniFormat);
        m_preferences = RunPreferences::Load(settings);
    }
}

void MainWindow::savePreferences() {
    if (m_settingsFile.isEmpty())
        return;
    // The local QSettings writes its pending changes when it is destroyed at the end of the
    // function, so no explicit sync is needed.
    QSettings settings(m_settingsFile, QSettings::IniFormat);
    m_preferences.Save(settings);
}

// Ticks are remembered by sub-category id and not by row, because LoadCategoryList may shift the
// rows. If id 7 was ticked in row 2 and comes back in row 3, row 3 gets the tick. This relies on
// row i of CategoryList showing m_categories[i]. Ids no longer in the catalogue lose their tick,
// and a selectedId that is not found sets no current row.
void MainWindow::reloadCategoryListKeepingTicks(std::int32_t selectedId) {
    const std::vector<std::int32_t> ticked = GetCheckedSubCategoryIds();
    LoadCategoryList();
    const std::set<std::int32_t> tickedSet(ticked.begin(), ticked.end());
    for (std::size_t i = 0; i < m_categories.size(); ++i) {
        QListWidgetItem *item = m_ui.CategoryList->item(static_cast<int>(i));
        if (tickedSet.count(m_categories[i].SubCategoryId) != 0)
            item->setCheckState(Qt::Checked);
        if (m_categories[i].SubCategoryId == selectedId)
            m_ui.CategoryList->setCurrentRow(static_cast<int>(i));
    }
}

// Loads the file only to see whether that throws, and drops the result. An empty return means the
// file can be used; otherwise it is the text to show. It changes no member, so the settings dialog
// can also use it as a check.
QString MainWindow::RulesProblem(const QString &file) {
    try {
        LoadCompiledRules(ToUtf8(file));
        return {};
    } catch (const Error &e) {
        // Where and what, in Japanese; the engine's own words stay below for whoever fixes the
        // file.
        QString where;
        // A line number above 0 points to broken JSON, and otherwise a key names the unusable
        // value. With neither, the detail stays empty and the message keeps a blank line in its
        // place.
        if (e.Data().Line > 0)
            where = QStringLiteral("%1 行 %2 文字目で JSON として読めなくなります。")
                        .arg(e.Data().Line)
                        .arg(e.Data().Column);
        else if (!e.Data().Key.empty())
            where = QStringLiteral("キー「%1」の値が使えません。").arg(ToQString(e.Data().Key));
        // The three texts go into a single arg call, which replaces all markers in one pass.
        // Chained calls could take a "%2" inside the path for a marker.
        return QStringLiteral("読み取りルールのファイルを使えません。\n%1\n%2\n\n%3")
            .arg(QDir::toNativeSeparators(file), where, ToQString(e.what()));
    } catch (const std::exception &e) {
        return QStringLiteral("読み取りルールのファイルを使えません。\n%1\n\n%2")
            .arg(QDir::toNativeSeparators(file), ToQString(e.what()));
    }
}

// Checks the preferences passed in, not the rules in use, so a choice can be judged before it is
// applied. Empty means no objection; only the item search source can raise one, when its rules
// have no item search part.
QString MainWindow::SourceProblem(const RunPreferences &chosen) {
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

// m_runOptions.Rules and m_rulesFileInUse change together, so the name shown belongs to the rules
// a run will use. An empty name goes back to the built-in rules.
bool MainWindow::useRulesFile(const QString &file) {
    if (file.isEmpty()) {
        m_runOptions.Rules.reset();
        m_rulesFileInUse.clear();
        showRulesInUse();
        return true;
    }
    try {
        // If loading throws, the assignment does not happen, and both the earlier rules and their
        // name stay in use.
        m_runOptions.Rules = LoadCompiledRules(ToUtf8(file));
    } catch (const std::exception &) {
        return false;
    }
    m_rulesFileInUse = file;
    showRulesInUse();
    return true;
}

// A rules file from the command line wins over the remembered one but is not written into the
// preferences. If it is given as an empty name, that still counts, and the window starts with the
// built-in rules.
void MainWindow::useRulesAtStart() {
    const QString file = m_commandLineRules.value_or(m_preferences.RulesFile);
    if (file.isEmpty())
        return;
    const QString problem = RulesProblem(file);
    // The window opens all the same, with the built-in rules.
    if (!problem.isEmpty() || !useRulesFile(file))
        m_dialogs.Warning(this, problem + QStringLiteral("\n\n組み込みの読み取りルールで続けます。"
                                                         "「収集の設定」メニューの"
                                                         "「読み取りルールを開く…」か「設定…」で"
                                                         "選び直せます。"));
}

void MainWindow::showRulesInUse() {
    // A call made before addRunSettingsCommands has created the label does nothing here; that
    // method calls again once the label exists.
    if (m_labelRules == nullptr)
        return;
    if (m_rulesFileInUse.isEmpty()) {
        m_labelRules->setText(QStringLiteral("読み取りルール：組み込み"));
        m_labelRules->setToolTip(QString());
    } else {
        m_labelRules->setText(
            QStringLiteral("読み取りルール：%1").arg(QFileInfo(m_rulesFileInUse).fileName()));
        m_labelRules->setToolTip(QDir::toNativeSeparators(m_rulesFileInUse));
    }
}

void MainWindow::ActionRulesOpenExecute() {
    const QString file = m_dialogs.OpenFileName(this, rulesDialog(m_rulesFileInUse));
    if (file.isEmpty())
        return;
    // RulesProblem runs first because it supplies the text of the warning, while useRulesFile only
    // returns false. A file with a problem never reaches useRulesFile, so the rules in use stay
    // untouched.
    if (const QString problem = RulesProblem(file); !problem.isEmpty() || !useRulesFile(file)) {
        m_dialogs.Warning(this, problem + QStringLiteral("\n\n読み取りルールは変わりません。"));
        return;
    }
    // Remembered only after the rules are in use, so a rejected file is not tried again at the
    // next start.
    m_preferences.RulesFile = file;
    savePreferences();
}

void MainWindow::ActionSettingsExecute() {
    RunPreferences shown = m_preferences;
    // A start that fell back to the built-in rules leaves the remembered file as it was.
    if (!m_rulesFileInUse.isEmpty())
        shown.RulesFile = m_rulesFileInUse;
    // The dialog works from the shown copy. m_preferences changes only through ApplyPreferences,
    // after the dialog has been accepted.
    SettingsDialog dialog(m_dialogs, &MainWindow::RulesProblem, shown, this);
    dialog.SetSourceCheck(&MainWindow::SourceProblem);
    if (dialog.exec() != QDialog::Accepted)
        return;
    ApplyPreferences(dialog.Preferences());
}

// The rules are reloaded only when the file name differs from the one in use. If that fails, the
// other choices are still kept and only the rules file goes back: with a.json in use and an
// unreadable b.json chosen along with a new delay, the delay is saved together with a.json.
void MainWindow::ApplyPreferences(const RunPreferences &preferences) {
    if (preferences.RulesFile != m_rulesFileInUse && !useRulesFile(preferences.RulesFile)) {
        m_dialogs.Warning(this, RulesProblem(preferences.RulesFile) +
                                    QStringLiteral("\n\n読み取りルールは変わりません。"));
        RunPreferences kept = preferences;
        kept.RulesFile = m_rulesFileInUse;
        m_preferences = kept;
    } else {
        m_preferences = preferences;
    }
    m_preferences.SourceChosen = true;
    savePreferences();
}

// Starts the worker and returns true, or warns and returns false before any window state has
// changed. Callers must already have checked that no run is going and that m_database is set, as
// it is dereferenced here unchecked. The choices go into a local copy of the options, so
// m_runOptions stays as it was.
bool MainWindow::startRun(std::vector<std::int32_t> ids, std::optional<StoreIdList> storeIds,
                          bool update) {
    RunOptions options = m_runOptions;
    options.Delay = m_preferences.Delay;
    // No retries chosen: the rules' own, if they have any (today's mall files do).
    if (m_preferences.Retries > 0)
        options.Retries = m_preferences.Retries;
    // Has to come after the delay and the retries are set, since the run's settings are built from
    // these options.
    RunSettings settings = SettingsFromOptions(options);
    // The command line counts into the same ledger: one budget per id and day.
    if (!m_dataFolder.isEmpty())
        settings.SearchLedger = os::PathFromUtf8(
            ToUtf8(QDir(m_dataFolder).filePath(QStringLiteral("search-requests.json"))));
    const ReadingRules &rules = settings.Rules->Rules();
    // A run with its own store ids does not look stores up through the search service, so it needs
    // neither item_search rules nor an application ID.
    if (!storeIds) {
        if (m_preferences.Source == StoreSource::ItemSearch && !rules.ItemSearch) {
            m_dialogs.Warning(this,
                              QStringLiteral("使っている読み取りルールには商品検索サービスの指定"
                                             "（item_search）がありません。\n"
                                             "tools/rules/todays-mall-search.json のように "
                                             "item_search を持つルールを選んでください。"));
            return false;
        }
        // The ID is required whenever the rules contain item_search, whatever source the
        // preferences name.
        if (rules.ItemSearch) {
            // As the command line: KESTREL_APP_ID first, then the setting.
            const char *fromEnvironment = std::getenv("KESTREL_APP_ID");
            // A variable that is set but empty counts as not set, and the ID from the preferences
            // is used.
            settings.AppId = fromEnvironment && *fromEnvironment
                                 ? QString::fromLocal8Bit(fromEnvironment).trimmed().toStdString()
                                 : ToUtf8(m_preferences.AppId);
            if (settings.AppId.empty()) {
                m_dialogs.Warning(this,
                                  QStringLiteral("ストアの一覧を商品検索サービスから取得するには、"
                                                 "アプリケーションIDが必要です。\n"
                                                 "「収集の設定」メニューの「設定…」で入力するか、"
                                                 "環境変数 KESTREL_APP_ID で指定してください。"));
                return false;
            }
            settings.Http.Secret = settings.AppId;
        }
    }
    settings.StoreIds = std::move(storeIds);
    settings.Update = update;
    settings.RefreshAfterDays = m_preferences.RefreshAfterDays;
    // No refusal comes after this point. The ids are stored before onRunStarted and the worker is
    // given that same member, so the window and the run share one list.
    m_subCategoryIds = std::move(ids);
    onRunStarted();
    // Enabled again by the worker's finished signal, connected in addRunSettingsCommands.
    m_actionStoreListCollect->setEnabled(false);
    m_worker->Start(*m_database, m_subCategoryIds, std::move(settings));
    return true;
}

// The file in the preferences is only the dialog's starting point. The one picked here serves this
// run and is not remembered.
void MainWindow::ActionStoreListCollectExecute() {
    if (IsRunning() || !m_database)
        return;
    FileDialogOptions options;
    options.filters = {QStringLiteral("テキストファイル(*.txt)"),
                       QStringLiteral("すべてのファイル(*.*)")};
    options.fileName = m_preferences.StoreListFile;
    const QString file = m_dialogs.OpenFileName(this, options);
    if (!file.isEmpty())
        collectStoreList(file);
}

// Checks the whole file, gives it a line of its own in the category list and starts a run over its
// stores. It is called with a picked file for a fresh collection, and with the file from the
// preferences for an update; the latter may be empty, hence the first warning.
void MainWindow::collectStoreList(const QString &file, bool update) {
    if (IsRunning() || !m_database)
        return;
    if (file.isEmpty()) {
        m_dialogs.Warning(this,
                          QStringLiteral("ストア一覧ファイルが指定されていません。"
                                         "「収集の設定」メニューの「設定…」で指定してください。"));
        return;
    }
    // The whole file is read and checked before anything is fetched.
    std::string text;
    try {
        text = LoadCheckListText(ToPath(file));
    } catch (const std::exception &e) {
        m_dialogs.Warning(this,
                          QStringLiteral("ストア一覧ファイルを読み込めませんでした。\n%1\n\n%2")
                              .arg(QDir::toNativeSeparators(file), JapaneseMessage(e)));
        return;
    }
    // The lines are checked with the same rules object that the reader below uses, so both read a
    // line in the same way.
    const CompiledRules &rules = m_runOptions.ReadingRules();
    if (const auto bad = firstBadLine(text, rules)) {
        m_dialogs.Warning(
            this, QStringLiteral(
                      "ストア一覧ファイルの %1 行目が、ストアIDでもストアのURLでもありません。\n"
                      "%2\n\n%3\n\n"
                      "1 行に 1 つ、ストアID（英数字と . _ -）か、ストアのURLを書いてください。"
                      "何も取得していません。")
                      .arg(bad->first)
                      .arg(bad->second, QDir::toNativeSeparators(file)));
        return;
    }
    // A second pass over text already known to have no bad line, this time to collect the ids.
    StoreListReader reader(rules);
    reader.Add(text);
    StoreIdList storeIds = reader.Finish();
    // An empty file passes firstBadLine, because it has no line to reject, and is caught here.
    if (storeIds.empty()) {
        m_dialogs.Warning(this, QStringLiteral("ストア一覧ファイルにストアがありません。\n%1")
                                    .arg(QDir::toNativeSeparators(file)));
        return;
    }
    // One pseudo sub-category named after the file, added to the list with the ticks kept.
    const std::int32_t id = m_database->AddStoreListCategory(ToUtf8(QFileInfo(file).fileName()));
    // Makes the new line the current row. This comes before the questions below, so the user sees
    // which category they are about.
    reloadCategoryListKeepingTicks(id);
    // Collecting the list again replaces what its line holds.
    if (!update && (!SaveOrDiscardUnexported({id}) || !confirmCollectingAfresh({id})))
        return;
    // The run covers just this id, whatever else is ticked.
    startRun({id}, std::move(storeIds), update);
}

} // namespace kestrel

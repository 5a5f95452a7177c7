// The run settings in the window: 「設定」 remembered in a settings file of the
// test's own, the reading rules in use, and a collection from a store list file.
#include "WindowHarness.h"

#include "app/gui/FirstStartChoice.h"
#include "app/gui/RunPreferences.h"
#include "app/gui/SettingsDialog.h"
#include "http/HttpClient.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QSpinBox>

using namespace kestrel;
using namespace kestrel::test;
using namespace Qt::StringLiterals;

namespace {

// The sub-category that the tests tick. It has to match the id given to the demo mall in
// initTestCase, or there would be no stores to collect under it.
constexpr std::int32_t Ladies = 2494;

// fromStdString reads its bytes as UTF-8, so this relies on path.string() giving UTF-8.
QString qpath(const std::filesystem::path &path) {
    return QString::fromStdString(path.string());
}

// Rules that can serve the item search, used by the tests as the example of a good file. The build
// has to define KESTREL_SOURCE_DIR as a string literal, because it is joined to the path next to
// it at compile time.
const QString TodaysMallSearch =
    QStringLiteral(KESTREL_SOURCE_DIR "/tools/rules/todays-mall-search.json");

} // namespace

// The tests share one demo mall, while a test that needs a settings file keeps it in a temporary
// folder of its own. Windows are driven through WindowHarness: file choices are queued in advance
// in its fake dialogs, and the messages shown are read back from there.
class RunSettingsTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        QApplication::setApplicationName(u"Kestrel"_s);
        // An application id in the environment of the machine could stand in for the missing one,
        // and the tests that expect a start without an id to be refused would then fail.
        qunsetenv("KESTREL_APP_ID");
        // The fixed seed and counts are there to give each run of the tests the same mall. The
        // sub-category in the arguments is the value of Ladies.
        m_mall = std::make_unique<DemoMall>(u"--stores 12 --sub-categories 2494 --seed 5"_s, 0);
        // QVERIFY returns from the function when it fails, so the hosts are exported only for a
        // mall that is ready. A failure here also keeps Qt Test from running the test functions.
        QVERIFY(m_mall->ready());
        m_mall->exportHosts();
    }
    void cleanupTestCase() { m_mall.reset(); }

    void preferencesAreRememberedOwnerOnlyAndDefaultToTheBuiltInBehaviour() {
        TempDir dir;
        const QString file = qpath(dir / "kestrel.ini");
        {
            // No file exists at this path yet, so the object reads as empty and Load has to supply
            // each default by itself.
            const QSettings empty(file, QSettings::IniFormat);
            const RunPreferences defaults = RunPreferences::Load(empty);
            QCOMPARE(defaults.RulesFile, QString());
            QCOMPARE(defaults.Source, StoreSource::Listings);
            // No delay at all, which leaves the pace to the rules. This differs from a delay of 0.
            QVERIFY(!defaults.Delay);
            QCOMPARE(defaults.Retries, 0);
            QCOMPARE(defaults.AppId, QString());
        }
        RunPreferences chosen;
        chosen.RulesFile = TodaysMallSearch;
        chosen.Source = StoreSource::ItemSearch;
        chosen.StoreListFile = u"/tmp/stores.txt"_s;
        chosen.AppId = u"secret-id"_s;
        chosen.Delay = 0.0; // 0 overrides the rules' pace: not the same as none
        chosen.Retries = 3;
        {
            // The inner scope destroys the QSettings object, which writes pending changes to disk,
            // before the file's permissions are looked at and it is read again.
            QSettings settings(file, QSettings::IniFormat);
            chosen.Save(settings);
        }
        // The file holds the application id, so neither the group nor others may read or write it.
        // The mask leaves the owner's bits out of the comparison.
        QCOMPARE(QFileInfo(file).permissions() &
                     (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
                 QFileDevice::Permissions());
        const QSettings settings(file, QSettings::IniFormat);
        const RunPreferences read = RunPreferences::Load(settings);
        QCOMPARE(read.RulesFile, chosen.RulesFile);
        QCOMPARE(read.Source, chosen.Source);
        QCOMPARE(read.StoreListFile, chosen.StoreListFile);
        QCOMPARE(read.AppId, chosen.AppId);
        // Checks for a value first and then for 0.0. A zero lost on the way through the file would
        // come back as no value, and the rules' pace would apply again.
        QVERIFY(read.Delay && *read.Delay == 0.0);
        QCOMPARE(read.Retries, 3);
    }

    // The seconds column is a plain double and cannot be empty, so -1 marks "none". A real delay
    // cannot be mistaken for it, since negative texts are refused.
    void paceText_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<double>("seconds"); // -1: none
        QTest::newRow("blank") << u"  "_s << true << -1.0;
        QTest::newRow("zero") << u"0"_s << true << 0.0;
        QTest::newRow("decimal") << u"2.5"_s << true << 2.5;
        QTest::newRow("negative") << u"-1"_s << false << -1.0;
        QTest::newRow("comma") << u"2,5"_s << false << -1.0;
        QTest::newRow("word") << u"fast"_s << false << -1.0;
        QTest::newRow("infinite") << u"inf"_s << false << -1.0;
    }
    void paceText() {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QFETCH(double, seconds);
        std::optional<double> delay;
        // The result tells whether the text can be used, not whether it holds a number: blank text
        // returns true and leaves delay empty. For "  " the check below then compares -1.0 with
        // -1.0.
        QCOMPARE(ParseDelay(text, delay), valid);
        // What ParseDelay leaves in delay for a refused text is not checked, so the seconds in
        // those rows have no effect.
        if (valid)
            QCOMPARE(delay.value_or(-1.0), seconds);
    }

    void aRulesFileThatIsNotJsonIsToldWhereInJapanese() {
        TempDir dir;
        // The error is on the third line of the text, where two spaces stand before "oops". Its
        // first letter is therefore character 3, which gives the 3 and 3 in the message.
        const QString broken =
            qpath(dir.write("broken.json", "{\n  \"scheme\": \"https\",\n  oops\n}"));
        const QString problem = RulesPart::RulesProblem(broken);
        QVERIFY2(problem.contains(u"3 行 3 文字目で JSON として読めなくなります。"_s),
                 qPrintable(problem));
        // This file is correct JSON, so the problem comes from the check of its keys and has to
        // name the key instead of a position.
        const QString key =
            RulesPart::RulesProblem(qpath(dir.write("key.json", R"({"colour": "red"})")));
        QVERIFY2(key.contains(u"キー「colour」の値が使えません。"_s), qPrintable(key));
    }

    // One dialog is taken through three refusals, each mended before the next attempt, and is then
    // accepted. A refusal must leave it open with the user's entries in place.
    void theDialogKeepsWhatCannotBeUsedOpenToMend() {
        FakeDialogs dialogs;
        TempDir dir;
        const QString bad = qpath(dir.write("bad.json", R"({"colour": "red"})"));
        // The check of the rules file is handed in as a function. The fake dialogs collect the
        // warnings and answer the file chooser, so no real message box blocks the test.
        SettingsDialog dialog(dialogs, &RulesPart::RulesProblem, RunPreferences{});
        auto *appId = dialog.findChild<QLineEdit *>(u"EditAppId"_s);
        QCOMPARE(appId->echoMode(), QLineEdit::Password);
        // The spaces around the id are there on purpose: the preferences at the end must hold
        // "my-id" without them.
        appId->setText(u" my-id "_s);
        dialog.findChild<QLineEdit *>(u"EditDelay"_s)->setText(u"abc"_s);
        // done() is where the entries are checked. A new QDialog has the result Rejected, so
        // finding that value afterwards shows that the acceptance did not go through.
        dialog.done(QDialog::Accepted);
        QCOMPARE(dialog.result(), int(QDialog::Rejected)); // still open
        QCOMPARE(dialogs.texts(u"warning"_s).size(), 1);

        // The delay is mended first, so the second refusal can come only from the rules file.
        dialog.findChild<QLineEdit *>(u"EditDelay"_s)->setText(u"2.5"_s);
        dialog.findChild<QLineEdit *>(u"EditRulesFile"_s)->setText(bad);
        dialog.done(QDialog::Accepted);
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        // value(1) is the second warning of this dialog. It gives an empty string when there is
        // none, so a missing warning fails the check instead of reading past the end of the list.
        QVERIFY(dialogs.texts(u"warning"_s)
                    .value(1)
                    .startsWith(u"読み取りルールのファイルを使えません。"_s));

        dialog.findChild<QRadioButton *>(u"RadioSourceStoreList"_s)->setChecked(true);
        dialog.findChild<QLineEdit *>(u"EditRulesFile"_s)->setText(TodaysMallSearch);
        dialog.done(QDialog::Accepted); // a store list source needs its file
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        // The answer has to be queued before the click, because the browse button asks for the
        // file at that moment.
        dialogs.fileAnswers.push_back(u"/data/stores.txt"_s);
        dialog.findChild<QPushButton *>(u"ButtonStoreListBrowse"_s)->click();
        dialog.findChild<QSpinBox *>(u"SpinRetries"_s)->setValue(2);
        dialog.done(QDialog::Accepted);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        const RunPreferences chosen = dialog.Preferences();
        QCOMPARE(chosen.RulesFile, TodaysMallSearch);
        QCOMPARE(chosen.Source, StoreSource::StoreListFile);
        QCOMPARE(chosen.StoreListFile, u"/data/stores.txt"_s);
        QCOMPARE(chosen.AppId, u"my-id"_s);
        QCOMPARE(chosen.Delay.value_or(-1), 2.5);
        QCOMPARE(chosen.Retries, 2);
    }

    // Here each entry can be used by itself, but the chosen source does not fit the rules. Putting
    // in rules that know the item search mends it without touching the source.
    void theDialogRefusesASourceTheRulesCannotServe() {
        FakeDialogs dialogs;
        RunPreferences search;
        search.Source = StoreSource::ItemSearch;
        SettingsDialog dialog(dialogs, &RulesPart::RulesProblem, search);
        // The check of source against rules is set separately from the check of the rules file
        // given to the constructor.
        dialog.SetSourceCheck(&RulesPart::SourceProblem);
        // The built-in rules read listing pages only.
        dialog.done(QDialog::Accepted);
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        QVERIFY(dialogs.texts(u"warning"_s).value(0).contains(u"item_search"_s));
        QVERIFY(dialogs.texts(u"warning"_s).value(0).contains(u"組み込みの読み取りルール"_s));
        dialog.findChild<QLineEdit *>(u"EditRulesFile"_s)->setText(TodaysMallSearch);
        dialog.done(QDialog::Accepted);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        // Still the one warning from the first attempt, so the accepted one raised none.
        QCOMPARE(dialogs.texts(u"warning"_s).size(), 1);
    }

    // A broken rules file on the command line makes this start use the built-in rules. The
    // settings must go on showing and keeping the remembered file, or pressing OK without a change
    // would wipe it.
    void aStartThatFellBackKeepsTheRememberedRulesFile() {
        TempDir dir;
        const QString settingsFile = qpath(dir / "kestrel.ini");
        {
            QSettings settings(settingsFile, QSettings::IniFormat);
            RunPreferences remembered;
            remembered.RulesFile = TodaysMallSearch;
            remembered.Save(settings);
        }
        const QString bad = qpath(dir.write("bad.json", R"({"colour": "red"})"));
        WindowHarness h;
        h.form.SetSettingsFile(settingsFile);
        h.form.SetCommandLineRules(bad);
        QVERIFY(h.start());
        QString shownRules;
        // Registered before the command is triggered, since the dialog opens during trigger(). The
        // checks that follow rely on the dialog being closed again by the time trigger() returns.
        WhenShown<SettingsDialog>([&](SettingsDialog *dialog) {
            shownRules = dialog->findChild<QLineEdit *>(u"EditRulesFile"_s)->text();
            // Accepts without editing anything, so whatever the dialog was filled with is what
            // gets saved.
            dialog->accept();
        });
        h.form.Rules().ActionSettings()->trigger();
        QCOMPARE(shownRules, TodaysMallSearch);
        const QSettings settings(settingsFile, QSettings::IniFormat);
        QCOMPARE(RunPreferences::Load(settings).RulesFile, TodaysMallSearch);
    }

    void theSettingsCommandShowsTheRulesInUseAndRemembersWhatIsAccepted() {
        TempDir dir;
        const QString settingsFile = qpath(dir / "kestrel.ini");
        WindowHarness h;
        h.form.SetSettingsFile(settingsFile);
        // The rules from the command line are in use but not remembered, and the dialog shows them
        // all the same.
        h.form.SetCommandLineRules(TodaysMallSearch);
        QVERIFY(h.start());
        QString shownRules;
        // Cancelled: nothing changes, nothing is written.
        WhenShown<SettingsDialog>([&](SettingsDialog *dialog) {
            shownRules = dialog->findChild<QLineEdit *>(u"EditRulesFile"_s)->text();
            // A change that must be lost: after the reject the retries are still 0.
            dialog->findChild<QSpinBox *>(u"SpinRetries"_s)->setValue(5);
            dialog->reject();
        });
        h.form.Rules().ActionSettings()->trigger();
        QCOMPARE(shownRules, TodaysMallSearch);
        QCOMPARE(h.form.Rules().Preferences().Retries, 0);
        // The file did not exist before, so this shows that neither the start nor the cancelled
        // dialog writes one.
        QVERIFY(!QFileInfo::exists(settingsFile));

        WhenShown<SettingsDialog>([&](SettingsDialog *dialog) {
            // An empty field means the built-in rules. This also replaces the file from the
            // command line, as the label and the empty Rules option below show.
            dialog->findChild<QLineEdit *>(u"EditRulesFile"_s)->clear();
            dialog->findChild<QLineEdit *>(u"EditAppId"_s)->setText(u"the-id"_s);
            dialog->findChild<QSpinBox *>(u"SpinRetries"_s)->setValue(5);
            dialog->accept();
        });
        h.form.Rules().ActionSettings()->trigger();
        QCOMPARE(h.form.Rules().LabelRules()->text(), u"読み取りルール：組み込み"_s);
        QVERIFY(!h.form.Rules().CurrentRunOptions().Rules);
        const QSettings settings(settingsFile, QSettings::IniFormat);
        const RunPreferences remembered = RunPreferences::Load(settings);
        QCOMPARE(remembered.Retries, 5);
        QCOMPARE(remembered.AppId, u"the-id"_s);
        QCOMPARE(remembered.RulesFile, QString());
    }

    void rulesThatCannotBeUsedAtStartLeaveTheBuiltInRules() {
        TempDir dir;
        const QString bad = qpath(dir.write("bad.json", R"({"colour": "red"})"));
        // The unusable file comes once from the command line and once from the settings, and both
        // have to end in the same fallback with one warning.
        for (const bool fromCommandLine : {true, false}) {
            const QString settingsFile = qpath(dir / "kestrel.ini");
            // Both rounds use the same path, so a file left by the round before is removed first.
            QFile::remove(settingsFile);
            if (!fromCommandLine) {
                // The scope ends before the window is made, so the settings are on disk when it
                // reads them.
                QSettings settings(settingsFile, QSettings::IniFormat);
                RunPreferences remembered;
                remembered.RulesFile = bad;
                remembered.Save(settings);
            }
            WindowHarness h;
            h.form.SetSettingsFile(settingsFile);
            if (fromCommandLine)
                h.form.SetCommandLineRules(bad);
            QVERIFY(h.start());
            const QStringList warnings = h.dialogs.texts(u"warning"_s);
            QCOMPARE(warnings.size(), 1);
            // The warning has to name the file, since a user who gave none on this start would not
            // know which one is meant.
            QVERIFY(warnings[0].contains(bad));
            QVERIFY(warnings[0].contains(u"組み込みの読み取りルールで続けます。"_s));
            QCOMPARE(h.form.Rules().LabelRules()->text(), u"読み取りルール：組み込み"_s);
            QVERIFY(!h.form.Rules().CurrentRunOptions().Rules);
        }
    }

    void openingRulesChecksThemShowsAndRemembersThem() {
        TempDir dir;
        const QString settingsFile = qpath(dir / "kestrel.ini");
        // An object that is opened and not closed, so it fails as JSON before any key is looked
        // at.
        const QString bad = qpath(dir.write("bad.json", "{"));
        WindowHarness h;
        h.form.SetSettingsFile(settingsFile);
        QVERIFY(h.start());
        QCOMPARE(h.form.Rules().LabelRules()->text(), u"読み取りルール：組み込み"_s);

        h.dialogs.fileAnswers.push_back(bad);
        h.form.Rules().ActionRulesOpen()->trigger();
        // The refused file leaves the rules in use as they were.
        QCOMPARE(h.dialogs.texts(u"warning"_s).size(), 1);
        QCOMPARE(h.form.Rules().LabelRules()->text(), u"読み取りルール：組み込み"_s);

        h.dialogs.fileAnswers.push_back(TodaysMallSearch);
        h.form.Rules().ActionRulesOpen()->trigger();
        // The count is still 1, from the bad file, so the good one was taken without a message.
        QCOMPARE(h.dialogs.texts(u"warning"_s).size(), 1);
        QCOMPARE(h.form.Rules().LabelRules()->text(), u"読み取りルール：todays-mall-search.json"_s);
        QVERIFY(h.form.Rules().CurrentRunOptions().Rules);
        // Opening rules from the menu saves them at once, without a visit to the settings dialog.
        const QSettings settings(settingsFile, QSettings::IniFormat);
        QCOMPARE(RunPreferences::Load(settings).RulesFile, TodaysMallSearch);

        // The next start uses them without a word.
        WindowHarness again;
        // A second window on the same settings file stands for the next start of the program.
        again.form.SetSettingsFile(settingsFile);
        QVERIFY(again.start());
        QVERIFY(again.dialogs.notices.empty());
        QCOMPARE(again.form.Rules().RulesFileInUse(), TodaysMallSearch);
    }

    // Nothing remembered: the first F5 asks for a way of finding stores, sets the bundled
    // rules beside the program that serve it, and remembers both; a cancel asks again later.
    void theFirstStartAsksForAWayAndSetsItsRules() {
        TempDir dir;
        // Builds a program folder with copies of the bundled rules, so the test does not depend on
        // where its own binary lies.
        const QString program = qpath(dir / "bin");
        QDir().mkpath(program + u"/rules"_s);
        const QString search = program + u"/rules/todays-mall-search.json"_s;
        const QString stores = program + u"/rules/todays-mall.json"_s;
        QVERIFY(QFile::copy(TodaysMallSearch, search));
        QVERIFY(QFile::copy(QStringLiteral(KESTREL_SOURCE_DIR "/tools/rules/todays-mall.json"),
                            stores));
        QCOMPARE(RulesFileForSource(StoreSource::ItemSearch, program), search);
        QCOMPARE(RulesFileForSource(StoreSource::StoreListFile, program), stores);
        // An empty name stands for the built-in rules, which serve the listings.
        QCOMPARE(RulesFileForSource(StoreSource::Listings, program), QString());
        // The folder has no rules file in it, and the result is empty rather than a path that
        // leads nowhere.
        QCOMPARE(RulesFileForSource(StoreSource::ItemSearch, qpath(dir / "elsewhere")), QString());

        const QString settingsFile = qpath(dir / "kestrel.ini");
        WindowHarness h;
        h.form.SetSettingsFile(settingsFile);
        h.form.SetProgramFolder(program);
        QVERIFY(h.start());
        QVERIFY(!h.form.Rules().Preferences().SourceChosen);
        // With a sub-category ticked, a run that does not begin below is due to the cancelled
        // question and not to an empty selection.
        h.tick(Ladies);

        QStringList captions;
        WhenShown<FirstStartDialog>([&](FirstStartDialog *dialog) {
            for (auto *radio : dialog->findChildren<QRadioButton *>())
                captions << radio->text();
            QCOMPARE(dialog->Chosen(), StoreSource::ItemSearch); // the way that works today first
            dialog->reject();
        });
        h.form.Ui().ActionSearchStart->trigger();
        QCOMPARE(
            captions,
            QStringList(
                {u"商品検索サービス（アプリケーション ID が必要。取得方法の説明つき）"_s,
                 u"ストア一覧ファイル"_s,
                 u"カテゴリーのストア一覧（従来の形。現在のモールでは見つからないことがあります）"_s}));
        QVERIFY(!h.form.Run().IsRunning());
        QVERIFY(h.dialogs.notices.empty());
        // The cancelled question leaves no trace in the settings, and so the next trigger asks
        // again.
        QVERIFY(!QFileInfo::exists(settingsFile));

        WhenShown<FirstStartDialog>([](FirstStartDialog *dialog) {
            dialog->Choose(StoreSource::ItemSearch);
            dialog->accept();
        });
        // The id the way needs is asked for at once, the cursor in its field; cancelled here.
        QString focused;
        // Both callbacks are set before the single trigger below, which opens the first-start
        // dialog and then, because the id is missing, the settings dialog.
        WhenShown<SettingsDialog>([&](SettingsDialog *dialog) {
            // focusWidget() can be null, in which case the name "none" makes the comparison fail
            // with a readable text instead of a crash.
            focused = dialog->focusWidget() ? dialog->focusWidget()->objectName() : u"none"_s;
            dialog->reject();
        });
        h.form.Ui().ActionSearchStart->trigger();
        QCOMPARE(focused, u"EditAppId"_s);
        // The search rules are in use; without an id the run is not begun, and says where it goes.
        QVERIFY(!h.form.Run().IsRunning());
        QCOMPARE(h.form.Rules().RulesFileInUse(), search);
        QVERIFY(h.dialogs.texts(u"warning"_s).value(0).contains(u"アプリケーションID"_s));
        // Cancelling the settings dialog does not undo the choice made just before it: the source
        // and its rules are remembered, and only the id is still missing.
        const QSettings settings(settingsFile, QSettings::IniFormat);
        const RunPreferences remembered = RunPreferences::Load(settings);
        QVERIFY(remembered.SourceChosen);
        QCOMPARE(remembered.Source, StoreSource::ItemSearch);
        QCOMPARE(remembered.RulesFile, search);

        // The next start asks nothing and uses what was chosen.
        WindowHarness again;
        // No program folder is set for this window, so the path of the rules has to come from the
        // settings file.
        again.form.SetSettingsFile(settingsFile);
        QVERIFY(again.start());
        QVERIFY(again.form.Rules().Preferences().SourceChosen);
        QCOMPARE(again.form.Rules().RulesFileInUse(), search);

        // A store list chosen: its rules, and the settings' word on the missing file.
        RunPreferences chosen =
            PreferencesForFirstChoice(RunPreferences{}, StoreSource::StoreListFile, program);
        QCOMPARE(chosen.Source, StoreSource::StoreListFile);
        QCOMPARE(chosen.RulesFile, stores);
        // Starts from the preferences that hold the store list rules, to show that choosing the
        // listings clears an earlier rules file.
        chosen = PreferencesForFirstChoice(chosen, StoreSource::Listings, program);
        QCOMPARE(chosen.RulesFile, QString());
    }

    // Two obstacles are met one after the other: first the rules do not know the service, then,
    // with fitting rules, the id is missing. Each is told in its own warning and neither begins a
    // run.
    void theItemSearchWithoutAnIdFetchesNothing() {
        WindowHarness h;
        QVERIFY(h.start());
        // Rules without the service, but the service chosen.
        RunPreferences preferences;
        preferences.Source = StoreSource::ItemSearch;
        // Applies the preferences directly, without the check that the settings dialog makes, so
        // the start itself has to notice the mismatch.
        h.form.Rules().ApplyPreferences(preferences);
        h.tick(Ladies);
        h.form.Ui().ActionSearchStart->trigger();
        QVERIFY(!h.form.Run().IsRunning());
        QVERIFY(h.dialogs.texts(u"warning"_s).value(0).contains(u"item_search"_s));

        preferences.RulesFile = TodaysMallSearch;
        h.form.Rules().ApplyPreferences(preferences);
        h.form.Ui().ActionSearchStart->trigger();
        QVERIFY(!h.form.Run().IsRunning());
        // The second warning. It has to name the ways to supply an id: the environment variable
        // and the settings.
        const QString said = h.dialogs.texts(u"warning"_s).value(1);
        QVERIFY(said.contains(u"アプリケーションID"_s));
        QVERIFY(said.contains(u"KESTREL_APP_ID"_s));
        QVERIFY(said.contains(u"設定"_s));
    }

    void aStoreListWithABadLineFetchesNothing() {
        TempDir dir;
        // The first line is good and the third names another host. The blank second line counts
        // too, so the message must say 3 and not 2. One bad line refuses the whole list, the good
        // store included.
        const QString file =
            qpath(dir.write("stores.txt", "good-store\n\nhttps://elsewhere.example/x/\n"));
        WindowHarness h;
        QVERIFY(h.start());
        // Counted before the command, to show that a refused list does not leave a line of its own
        // among the categories.
        const std::size_t lines = h.form.CategoryList().Categories().size();
        h.dialogs.fileAnswers.push_back(file);
        h.form.Collect().ActionStoreListCollect()->trigger();
        QVERIFY(!h.form.Run().IsRunning());
        const QString said = h.dialogs.texts(u"warning"_s).value(0);
        QVERIFY2(said.contains(u"3 行目"_s), qPrintable(said));
        QVERIFY(said.contains(u"elsewhere.example"_s));
        QCOMPARE(h.form.CategoryList().Categories().size(), lines);
    }

    void aStoreListIsCollectedAsOneLineNamedAfterItsFile() {
        const QStringList stores = m_mall->stores(Ladies);
        QVERIFY(stores.size() >= 3);
        // A URL, an id, a repeat and a blank line.
        const std::string text = stores[0].toStdString() + "\r\n" +
                                 stores[1].section(u'/', 3, 3).toStdString() + "\r\n\r\n" +
                                 stores[0].toStdString() + "\r\n";
        TempDir dir;
        const QString file = qpath(dir.write("my-stores.txt", text));
        WindowHarness h;
        QVERIFY(h.start());
        RunPreferences preferences;
        // Short enough for a quick test, and a value that can be recognised in the client's
        // settings at the end.
        preferences.Delay = 0.01;
        preferences.Retries = 2;
        h.form.Rules().ApplyPreferences(preferences);
        // This tick plays no part in the collection from the file. It is set to check later that
        // the run left it alone.
        h.tick(Ladies);
        h.dialogs.fileAnswers.push_back(file);
        h.form.Collect().ActionStoreListCollect()->trigger();
        // The command returns while the run is still going, so the running state and the disabled
        // action are checked here, before waitForRunEnd.
        QVERIFY(h.form.Run().IsRunning());
        QVERIFY(!h.form.Collect().ActionStoreListCollect()->isEnabled());
        QVERIFY(h.waitForRunEnd());
        QVERIFY(h.form.Collect().ActionStoreListCollect()->isEnabled());
        QVERIFY(h.dialogs.notices.empty());
        // Only the end-of-run line: no error, no warning.
        QCOMPARE(h.logLines(), QStringList{u"完了：2 件（重複 0）、エラー 0 件"_s});
        // The list is added behind the existing categories as a line of its own, named after the
        // file without its folder. The reference points into the category list, so it must not be
        // kept across a change to that list.
        const Category &pseudo = h.form.CategoryList().Categories().back();
        QCOMPARE(QString::fromStdString(pseudo.CategoryName), u"my-stores.txt"_s);
        QCOMPARE(h.form.Run().SubCategoryIds(), std::vector<std::int32_t>{pseudo.SubCategoryId});
        QCOMPARE(h.form.CategoryList().SelectedSubCategoryId(), pseudo.SubCategoryId);
        QCOMPARE(h.form.CategoryList().CheckedSubCategoryIds(),
                 std::vector<std::int32_t>{Ladies}); // ticks kept
        // The rows stand in the order of the file, and the store given by its id appears with its
        // full URL.
        QCOMPARE(h.gridColumn(0), (QStringList{stores[0], stores[1]}));
        // The run went at the settings' pace, with their retries.
        const HttpClient *client = h.form.Run().Worker().Client();
        // The worker still has its client after the run has ended, so its settings can be read
        // here.
        QVERIFY(client);
        QCOMPARE(client->Settings().DelaySeconds, 0.01);
        QCOMPARE(client->Settings().Retries, 2);
        // The preferences above do not set a read timeout, so this is the value a run has without
        // one.
        QCOMPARE(client->Settings().ReadTimeoutMs, 10000);
    }

private:
    // Made in initTestCase and shared by the tests until cleanupTestCase resets it.
    std::unique_ptr<DemoMall> m_mall;
};

// Creates the QApplication before the test object's slots run, so initTestCase can already set the
// application name.
QTEST_MAIN(RunSettingsTest)
#include "RunSettingsTest.moc"

// What the window keeps from being lost: stores collected and not exported
// (close, clear, collect again), the check list between starts, and a save
// whose format follows the file type chosen.
#include "WindowHarness.h"

#include "app/gui/ExportTarget.h"
#include "http/Hosts.h"
#include "support/SessionAccess.h"
#include "text/TextCodec.h"

#include "collect/CollectSettings.h"
#include "pages/CompiledRules.h"

#include <QAction>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>

using namespace kestrel;
using namespace kestrel::test;
using namespace Qt::StringLiterals;

namespace {

// The one sub-category the demo mall is started with; the number must match the one in the mall's
// arguments below.
constexpr std::int32_t Ladies = 2494;
// Not served by the mall. Its stores are put straight into the database, and a run over it fails.
constexpr std::int32_t Men = 2495;

// The values are button positions in the unsaved-stores question: 0 is 保存, 1 is 破棄, 2 is キャンセル.
// The enum is unscoped so that its names convert to the int answers the fake dialogs take.
enum Choice { Save = 0, Discard = 1, Cancel = 2 };

} // namespace

class KeepingTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        QApplication::setApplicationName(u"Kestrel"_s);
        // Set before any window exists, so that standard paths lead to Qt's test locations and not
        // to the user's own settings.
        QStandardPaths::setTestModeEnabled(true);
        m_mall = std::make_unique<DemoMall>(u"--stores 6 --sub-categories 2494 --seed 5"_s, 0);
        // A failure here makes Qt Test skip the test functions, so none of them runs without its
        // mall.
        QVERIFY(m_mall->ready());
        m_mall->exportHosts();
    }
    void cleanupTestCase() { m_mall.reset(); }

    void closingAfterARunAsksAndEachAnswerDoesWhatItSays_data() {
        QTest::addColumn<QList<int>>("choices");     // in the order asked
        QTest::addColumn<bool>("savedFileAnswered"); // the save dialog names a file
        QTest::addColumn<bool>("closed");
        QTest::addColumn<bool>("csvWritten");
        QTest::newRow("cancel keeps the window") << QList<int>{Cancel} << false << false << false;
        // No answer is queued, which stands for a question box closed without a button. It has to
        // count as a cancel, never as a discard.
        QTest::newRow("closing the box keeps it") << QList<int>{} << false << false << false;
        QTest::newRow("discard closes") << QList<int>{Discard} << false << true << false;
        QTest::newRow("save writes and closes") << QList<int>{Save} << true << true << true;
        // Save is chosen but the file dialog names nothing. The stores are still unsaved, so the
        // window has to stay.
        QTest::newRow("a cancelled save keeps the window")
            << QList<int>{Save} << false << false << false;
    }
    void closingAfterARunAsksAndEachAnswerDoesWhatItSays() {
        QFETCH(QList<int>, choices);
        QFETCH(bool, savedFileAnswered);
        QFETCH(bool, closed);
        QFETCH(bool, csvWritten);
        TempDir dir;
        WindowHarness h;
        QVERIFY(h.start());
        // Read while the window is open, since a close that goes through deletes this file and the
        // path is needed afterwards to check that.
        const std::string database = h.form.database()->FileName();
        collect(h);

        for (int choice : choices)
            h.dialogs.choiceAnswers.push_back(choice);
        const QString csv = QString::fromStdString((dir / "leads.CSV").string());
        if (savedFileAnswered)
            h.dialogs.fileAnswers.push_back(csv);
        h.form.close();
        QCOMPARE(h.dialogs.texts(u"choose"_s).value(0), KeepingPart::UnsavedQuestion());
        QCOMPARE(h.dialogs.choiceButtons.front(),
                 QStringList({u"保存"_s, u"破棄"_s, u"キャンセル"_s}));
        QCOMPARE(!h.form.isVisible(), closed);
        // The database lives as long as the window: it is gone after a discard or a finished save,
        // and still there after a cancel.
        QCOMPARE(std::filesystem::exists(database), !closed);
        QCOMPARE(QFileInfo::exists(csv), csvWritten);
        if (csvWritten) // the export's own notice follows the question
            QVERIFY(
                h.dialogs.texts(u"choose"_s).value(1).startsWith(u"CSVファイルを保存しました"_s));
        // A window that stayed open must still treat its stores as unexported. The second close
        // therefore asks again, and the discard queued here lets it through.
        if (!closed) {
            // Asked again at the next close; once exported, never.
            h.dialogs.choiceAnswers.push_back(Discard);
            h.form.close();
            QVERIFY(!h.form.isVisible());
        }
    }

    void anExportedRunClosesWithoutAQuestion() {
        TempDir dir;
        WindowHarness h;
        QVERIFY(h.start());
        collect(h);
        h.dialogs.fileAnswers.push_back(QString::fromStdString((dir / "a.csv").string()));
        h.form.Ui().ActionExportCsv->trigger();
        // The export empties this set, and the close below then has nothing to ask about.
        QVERIFY(h.form.Keeping().UnexportedSubCategoryIds().empty());
        // Counted after the export, whose own notice is already in the list. An equal count after
        // closing means that no dialog of any kind came up.
        const std::size_t asked = h.dialogs.notices.size();
        h.form.close();
        QVERIFY(!h.form.isVisible());
        QCOMPARE(h.dialogs.notices.size(), asked);
    }

    void collectingAgainOverStoresNotExportedAsksFirst() {
        WindowHarness h;
        QVERIFY(h.start());
        collect(h);
        h.dialogs.choiceAnswers.push_back(Cancel);
        h.form.Ui().ActionSearchStart->trigger();
        // The question is answered within trigger(), so the state can be checked at once. Cancel
        // leaves the run unstarted and the grid as it was.
        QVERIFY(!h.form.Run().IsRunning());
        QCOMPARE(h.dialogs.texts(u"choose"_s), QStringList{KeepingPart::UnsavedQuestion()});
        QCOMPARE(h.gridColumn(0), m_mall->stores(Ladies));

        h.dialogs.choiceAnswers.push_back(Discard);
        h.form.Ui().ActionSearchStart->trigger();
        QVERIFY(h.form.Run().IsRunning());
        QVERIFY(h.waitForRunEnd());
        // The same list as after the first run, so the second run replaced the stores and did not
        // add them a second time.
        QCOMPARE(h.gridColumn(0), m_mall->stores(Ladies));
    }

    void clearingOverStoresNotExportedAsksInsteadOfTheConfirmation() {
        WindowHarness h;
        QVERIFY(h.start());
        collect(h);
        const std::string database = h.form.database()->FileName();
        h.dialogs.choiceAnswers.push_back(Cancel);
        h.form.Ui().SystemMenuClear->trigger();
        QVERIFY(std::filesystem::exists(database));
        // The unsaved-stores question takes the place of the usual confirmation. With both, the
        // user would have to answer twice for one clear.
        QVERIFY(h.dialogs.texts(u"confirm"_s).isEmpty());
        h.dialogs.choiceAnswers.push_back(Discard);
        h.form.Ui().SystemMenuClear->trigger();
        QVERIFY(!std::filesystem::exists(database));
        // Two attempts, one entry: the cancelled and the discarded clear together start exactly
        // one thing through the desktop.
        QCOMPARE(h.desktop.started.size(), std::size_t{1});
    }

    void theCheckListAndTheTicksAreKeptBetweenStarts() {
        TempDir data;
        const QString folder = QString::fromStdString(data.path().string());
        {
            WindowHarness h;
            // Given before start(), which reads the kept check list and ticks from this folder.
            h.form.SetDataFolder(folder);
            QVERIFY(h.start());
            CheckListTable(h.form.database()->Connection()).Replace({"shop-a", "shop-b"});
            h.tick(Ladies);
            // No answer is queued because none is needed: ticking alone leaves no stores
            // unexported. If a question did come up, the window would stay and the next check
            // would fail.
            h.form.close();
            QVERIFY(!h.form.isVisible());
        }
        QVERIFY(QFileInfo::exists(folder + u"/checklist.txt"_s));
        WindowHarness h;
        h.form.SetDataFolder(folder);
        QVERIFY(h.start());
        QCOMPARE(h.checkList(), (std::vector<std::string>{"shop-a", "shop-b"}));
        // Ticks come back along with the check list, although only the list was written to the
        // table by hand.
        QCOMPARE(h.form.CategoryList().CheckedSubCategoryIds(), std::vector<std::int32_t>{Ladies});
        // Without a data folder nothing is read: the list starts empty.
        WindowHarness fresh;
        QVERIFY(fresh.start());
        QVERIFY(fresh.checkList().empty());
        QVERIFY(fresh.form.CategoryList().CheckedSubCategoryIds().empty());
    }

    void theFormatFollowsTheTypeAndTheExtensionFollowsTheFormat_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("written");
        QTest::addColumn<bool>("workbook");
        const QString csv = ExportPart::CsvFilter(), xlsx = ExportPart::XlsxFilter(),
                      all = u"すべてのファイル(*.*)"_s;
        // The chosen type wins over the typed name. An extension that belongs to the other format
        // is replaced, here .CSV by .xlsx.
        QTest::newRow("workbook type, .CSV name")
            << u"leads.CSV"_s << xlsx << u"leads.xlsx"_s << true;
        QTest::newRow("workbook type, no extension")
            << u"leads"_s << xlsx << u"leads.xlsx"_s << true;
        // The extension is compared without regard to case and kept as typed.
        QTest::newRow("workbook type, .XLSX kept")
            << u"leads.XLSX"_s << xlsx << u"leads.XLSX"_s << true;
        // An extension of neither format counts as part of the name, so .xlsx is added after it
        // and leads.txt becomes leads.txt.xlsx. The CSV type below leaves .txt alone.
        QTest::newRow("workbook type, .txt")
            << u"leads.txt"_s << xlsx << u"leads.txt.xlsx"_s << true;
        QTest::newRow("CSV type, .xlsx name") << u"leads.xlsx"_s << csv << u"leads.CSV"_s << false;
        QTest::newRow("CSV type, .txt kept") << u"leads.txt"_s << csv << u"leads.txt"_s << false;
        // This filter names no format, so the extension decides: .xlsx gives a workbook, anything
        // else like .dat gives CSV under the name as typed.
        QTest::newRow("all files, .xlsx") << u"leads.xlsx"_s << all << u"leads.xlsx"_s << true;
        QTest::newRow("all files, .dat") << u"leads.dat"_s << all << u"leads.dat"_s << false;
    }
    void theFormatFollowsTheTypeAndTheExtensionFollowsTheFormat() {
        QFETCH(QString, typed);
        QFETCH(QString, filter);
        QFETCH(QString, written);
        QFETCH(bool, workbook);
        const ExportTarget target = ExportTargetFor(
            u"/d/"_s + typed, filter, ExportPart::XlsxFilter(), ExportPart::CsvFilter());
        QCOMPARE(target.fileName, u"/d/"_s + written);
        QCOMPARE(target.format == ExportFormat::Workbook, workbook);
    }

    void aWorkbookNeverLandsInACsvName() {
        TempDir dir;
        WindowHarness h;
        QVERIFY(h.start());
        collect(h);
        h.dialogs.fileAnswers.push_back(QString::fromStdString((dir / "leads.CSV").string()));
        // Goes with the file answer above: one save dialog yields both a name and a type.
        h.dialogs.filterAnswers.push_back(ExportPart::XlsxFilter());
        h.form.Ui().ActionExportCsv->trigger();
        QVERIFY(!std::filesystem::exists(dir / "leads.CSV"));
        // A workbook is a ZIP archive, and those begin with "PK". This shows that the content, not
        // just the name, is that of a workbook.
        QCOMPARE(readAll(dir / "leads.xlsx").substr(0, 2), std::string("PK"));
        QVERIFY(h.dialogs.texts(u"choose"_s).value(0).contains(u"leads.xlsx"_s));
        // An existing file under the changed name is not replaced without asking.
        h.dialogs.fileAnswers.push_back(QString::fromStdString((dir / "leads.CSV").string()));
        h.dialogs.filterAnswers.push_back(ExportPart::XlsxFilter());
        // The typed leads.CSV does not exist, but leads.xlsx does from the first export. The
        // question is about the name after the change, which the save dialog never saw.
        h.dialogs.confirmAnswers.push_back(IDialogs::Answer::No);
        h.form.Ui().ActionExportCsv->trigger();
        QCOMPARE(h.dialogs.texts(u"confirm"_s).size(), 1);
        // Still only the first export's notice, so answering No wrote nothing and reported
        // nothing.
        QCOMPARE(h.dialogs.texts(u"choose"_s).size(), 1);
    }

    void theCsvNoticeCountsWhatBecameAQuestionMarkAndADatedNameIsOffered() {
        TempDir dir, data;
        WindowHarness h;
        h.form.SetDataFolder(QString::fromStdString(data.path().string()));
        QVERIFY(h.start());
        StoreRecord page;
        page.StoreUrl = "http://" + StoreHost() + "/odd/";
        // Three characters that Shift_JIS lacks and a real question mark. The notice must say 3,
        // not 4: the "?" already in the name was not replaced.
        page.CompanyName = "頰鷗醬?";
        test::InsertStore(*h.form.database(), page, Ladies);
        h.tick(Ladies);
        h.form.Ui().ActionExportCsv->trigger(); // cancelled: shows what is offered
        // The first save is offered in the documents (or home) folder, not the working one.
        QCOMPARE(h.dialogs.saveDialogs.back().fileName,
                 QDir(FirstExportFolder())
                     .filePath(u"店舗一覧_"_s + QDate::currentDate().toString(u"yyyyMMdd"_s) +
                               u".csv"_s));
        QVERIFY(FirstExportFolder() == QDir::homePath() ||
                FirstExportFolder() ==
                    QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
        const QString file = QString::fromStdString((dir / "odd.csv").string());
        h.dialogs.fileAnswers.push_back(file);
        h.form.Ui().ActionExportCsv->trigger();
        // The first notice belongs to this export, as the cancelled one before it showed none.
        const QString notice = h.dialogs.texts(u"choose"_s).value(0);
        QVERIFY2(notice.contains(u"Shift_JIS で表せない 3 文字を「?」に置き換えました。"_s),
                 qPrintable(notice));
        QVERIFY(notice.contains(u"Excel ブック"_s));
        // A new start offers the same folder and name.
        WindowHarness again;
        // The first window has not been closed, so the file name must have been kept by the export
        // itself and not by the close.
        again.form.SetDataFolder(QString::fromStdString(data.path().string()));
        QVERIFY(again.start());
        again.tick(Ladies);
        again.form.Ui().ActionExportCsv->trigger();
        QCOMPARE(again.dialogs.saveDialogs.back().fileName, file);
        // A workbook saved last is offered under its own name and type.
        const QString book = QString::fromStdString((dir / "leads.xlsx").string());
        again.dialogs.fileAnswers.push_back(book);
        again.dialogs.filterAnswers.push_back(ExportPart::XlsxFilter());
        again.form.Ui().ActionExportCsv->trigger();
        WindowHarness third;
        third.form.SetDataFolder(QString::fromStdString(data.path().string()));
        QVERIFY(third.start());
        third.tick(Ladies);
        third.form.Ui().ActionExportCsv->trigger();
        QCOMPARE(third.dialogs.saveDialogs.back().fileName, book);
        // Offering the name alone would not do: with the CSV type selected, leads.xlsx would be
        // turned into leads.CSV.
        QCOMPARE(third.dialogs.saveDialogs.back().selectedFilter, ExportPart::XlsxFilter());
    }

    void aCsvWithFormulaLikeCellsIsGuardedOnlyWhenAsked() {
        TempDir dir;
        WindowHarness h;
        QVERIFY(h.start());
        StoreRecord page;
        page.StoreUrl = "http://" + StoreHost() + "/odd/";
        page.CompanyName = "=HYPERLINK(\"http://example.com\")";
        test::InsertStore(*h.form.database(), page, Ladies);
        h.tick(Ladies);
        const QString file = QString::fromStdString((dir / "odd.csv").string());
        // Reads the file anew on each call, so it serves both exports. If the file can't be opened
        // it gives no bytes, and the checks on its content fail.
        const auto bytes = [&file] {
            QFile in(file);
            return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
        };
        h.dialogs.fileAnswers.push_back(file);
        h.form.Ui().ActionExportCsv->trigger();
        QVERIFY2(
            h.dialogs.texts(u"choose"_s).value(0).contains(u"1 個のセルが数式のように始まります"_s),
            qPrintable(h.dialogs.texts(u"choose"_s).value(0)));
        // Quoted or not, the cell must begin with "=" right after the comma: without the guard the
        // value is written unchanged and only the notice mentions it.
        QVERIFY(bytes().contains(",\"=HYPERLINK(") || bytes().contains(",=HYPERLINK("));

        auto *guard = h.form.findChild<QAction *>(u"ActionFormulaGuard"_s);
        QVERIFY(guard && guard->isCheckable() && !guard->isChecked());
        guard->setChecked(true);
        h.dialogs.fileAnswers.push_back(file);
        h.form.Ui().ActionExportCsv->trigger();
        QVERIFY(!h.dialogs.texts(u"choose"_s).value(1).contains(u"数式"_s));
        // The apostrophe makes a spreadsheet take the cell as text. It also proves that the second
        // export wrote the file, because the first left none there.
        QVERIFY2(bytes().contains("'=HYPERLINK("), bytes().constData());
    }

    void aRunWhosePagesStoppedMatchingTheRulesEndsWithAWarningThatSaysSo() {
        // The built-in rules with profile patterns that match nothing: every page
        // arrives and is stored, and every field comes out empty.
        TempDir dir;
        QFile in(QStringLiteral(KESTREL_SOURCE_DIR "/tools/rules/default.json"));
        QVERIFY(in.open(QIODevice::ReadOnly));
        QJsonObject rules = QJsonDocument::fromJson(in.readAll()).object();
        // Qt's JSON objects are values, so store and fields are copies. Changes reach the rules
        // only when they are put back, the inner object first, as done after the loop.
        QJsonObject store = rules[u"store"_s].toObject();
        QJsonObject fields = store[u"fields"_s].toObject();
        for (const QString &name : fields.keys()) {
            QJsonObject field = fields[name].toObject();
            // A valid pattern with one capture group, so the rules still load and the failure
            // shows up only when pages are read.
            field[u"pattern"_s] = u"<never-here>([^<]+)</never-here>"_s;
            fields[name] = field;
        }
        store[u"fields"_s] = fields;
        rules[u"store"_s] = store;
        const std::filesystem::path file = dir / "blind.json";
        QFile out(QString::fromStdString(file.string()));
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(QJsonDocument(rules).toJson());
        // Closed before the rules are loaded, since buffered bytes may not be in the file until
        // then.
        out.close();

        WindowHarness h;
        QVERIFY(h.start());
        CollectSettings options;
        options.Rules = LoadCompiledRules(file.string());
        h.form.SetRunOptions(options);
        h.tick(Ladies);
        h.form.Ui().ActionSearchStart->trigger();
        QVERIFY(h.waitForRunEnd());
        // Stores with empty fields were still collected, so they count as unexported like those of
        // a normal run.
        QCOMPARE(h.form.Keeping().UnexportedSubCategoryIds(), std::set<std::int32_t>{Ladies});
        const QStringList warnings = h.dialogs.texts(u"warning"_s);
        QCOMPARE(warnings.size(), 1);
        QVERIFY2(warnings[0].startsWith(u"ページの構成が変わった可能性があります。"_s),
                 qPrintable(warnings[0]));
        QVERIFY(warnings[0].contains(u"[Warning]"_s));
        QVERIFY(warnings[0].contains(u"読み取りルール"_s));
        // All the lines are searched because the warning is not the last one: the run's summary
        // follows it.
        bool logged = false;
        for (const QString &line : h.logLines())
            logged =
                logged || line.startsWith(u"[Warning]ページの構成が変わった可能性があります。"_s);
        QVERIFY(logged);
        // The summary counts every store of the mall, so the run went through to its end in spite
        // of the warning.
        QVERIFY(
            h.logLines().last().startsWith(u"完了：%1 件"_s.arg(m_mall->stores(Ladies).size())));
    }

    void mergingDuplicatesReachesTheExportAndBothExportTogglesAreRemembered() {
        TempDir dir, data;
        WindowHarness h;
        h.form.SetDataFolder(QString::fromStdString(data.path().string()));
        QVERIFY(h.start());
        StoreRecord page;
        page.StoreUrl = "http://" + StoreHost() + "/twice/";
        page.CompanyName = "二度";
        test::InsertStore(*h.form.database(), page, Ladies);
        // The same store page under a second sub-category: two rows in the database, one store
        // once duplicates are merged.
        test::InsertStore(*h.form.database(), page, Men);
        h.tick(Ladies);
        h.tick(Men);
        // Counts line ends and also returns the raw bytes. Each search resumes two bytes on, past
        // the pair just found.
        const auto lines = [&dir](const char *name) {
            const std::string bytes = readAll(dir / name);
            std::size_t count = 0;
            for (std::size_t at = bytes.find("\r\n"); at != std::string::npos;
                 at = bytes.find("\r\n", at + 2))
                ++count;
            return std::pair{count, bytes};
        };
        auto *merge = h.form.findChild<QAction *>(u"ActionMergeDuplicates"_s);
        QVERIFY(merge && merge->isCheckable() && !merge->isChecked());
        auto *guard = h.form.findChild<QAction *>(u"ActionFormulaGuard"_s);
        QVERIFY(guard && guard->isCheckable() && !guard->isChecked());
        h.dialogs.fileAnswers.push_back(QString::fromStdString((dir / "plain.csv").string()));
        h.form.Ui().ActionExportCsv->trigger();
        // The column titles and one row for each sub-category: 1 + 2 = 3. Merging leaves 1 + 1 = 2
        // further down.
        QCOMPARE(lines("plain.csv").first, std::size_t{3});

        // trigger() flips a checkable action and reports it as a click in the menu does.
        merge->trigger();
        QVERIFY(merge->isChecked());
        h.dialogs.fileAnswers.push_back(QString::fromStdString((dir / "merged.csv").string()));
        h.form.Ui().ActionExportCsv->trigger();
        const auto [count, bytes] = lines("merged.csv");
        QCOMPARE(count, std::size_t{2});
        // Joined by a separator no catalogue name holds; the notice says what was merged.
        QVERIFY(bytes.find(Utf8ToCp932("レディースファッション／メンズファッション")) !=
                std::string::npos);
        QVERIFY(h.dialogs.texts(u"choose"_s).value(1).contains(u"行数：1 行"_s));
        QVERIFY(h.dialogs.texts(u"choose"_s)
                    .value(1)
                    .contains(u"ストアの重複 1 行をまとめました（まとめる前は 2 行）"_s));

        WindowHarness again;
        again.form.SetDataFolder(QString::fromStdString(data.path().string()));
        QVERIFY(again.start());
        auto *kept = again.form.findChild<QAction *>(u"ActionMergeDuplicates"_s);
        QVERIFY(kept && kept->isChecked());
        // Left off, the formula guard starts off again; turned on, it starts on.
        auto *keptGuard = again.form.findChild<QAction *>(u"ActionFormulaGuard"_s);
        QVERIFY(keptGuard && !keptGuard->isChecked());
        // This window is neither closed nor used for an export afterwards, so the third one can
        // find the guard on only if the toggle itself saved it.
        keptGuard->trigger();
        WindowHarness third;
        third.form.SetDataFolder(QString::fromStdString(data.path().string()));
        QVERIFY(third.start());
        auto *thirdGuard = third.form.findChild<QAction *>(u"ActionFormulaGuard"_s);
        QVERIFY(thirdGuard && thirdGuard->isChecked());
    }

    void aRunThatFetchedNothingSaysSoAndWhatToTry() {
        WindowHarness h;
        QVERIFY(h.start());
        h.tick(2495); // not on this mall: its listing fails
        h.form.Ui().ActionSearchStart->trigger();
        QVERIFY(h.waitForRunEnd());
        const QStringList warnings = h.dialogs.texts(u"warning"_s);
        // A single warning tells both that nothing came in and what the first error was; the user
        // does not get one box per error.
        QCOMPARE(warnings.size(), 1);
        QVERIFY(warnings[0].startsWith(u"ストア情報を 1 件も取得できませんでした。"_s));
        QVERIFY(warnings[0].contains(u"最初のエラー："_s));
        QCOMPARE(h.logLines().last(), u"完了：0 件（重複 0）、エラー 1 件"_s);
        // A run that stored nothing leaves nothing to lose, so closing or collecting again has no
        // reason to ask.
        QVERIFY(h.form.Keeping().UnexportedSubCategoryIds().empty());
    }

private:
    // Brings the window to the state the closing, clearing and collecting tests start from: the
    // mall's stores in the grid and Ladies not yet exported. A failed check in here marks the test
    // as failed but returns only from this helper, not from its caller.
    void collect(WindowHarness &h) {
        h.tick(Ladies);
        // The tick decides what the run collects; the selection is for the grid, whose first
        // column is compared below.
        h.select(Ladies);
        h.form.Ui().ActionSearchStart->trigger();
        QVERIFY(h.waitForRunEnd());
        QCOMPARE(h.gridColumn(0), m_mall->stores(Ladies));
        QCOMPARE(h.form.Keeping().UnexportedSubCategoryIds(), std::set<std::int32_t>{Ladies});
    }

    // Built once and shared by all the tests; its list of stores is what the grid and the log are
    // compared with.
    std::unique_ptr<DemoMall> m_mall;
};

QTEST_MAIN(KeepingTest)
#include "KeepingTest.moc"

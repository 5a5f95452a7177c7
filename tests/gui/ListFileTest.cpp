// List files in the window: a collection saved as a list and opened again
// (also from the recent menu), files that are refused left as they were, an
// older list upgraded with a copy, 「更新収集」 on the open list, the 状態
// column with its filter, and the history's columns in an export.
#include "WindowHarness.h"

#include "app/gui/ListFile.h"
#include "app/gui/StoreStateFilter.h"
#include "http/HttpClient.h"
#include "store/Sqlite.h"
#include "text/TextCodec.h"

#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QMenu>
#include <QRegularExpression>
#include <QSettings>
#include <QSortFilterProxyModel>

#include <fstream>
#include <functional>

using namespace kestrel;
using namespace kestrel::test;
using namespace Qt::StringLiterals;

namespace {

// The same number is given to the mall in initTestCase and written into the row of the upgrade
// test; the three have to agree for the stores to show up under this sub-category.
constexpr std::int32_t Ladies = 2494;

QString qpath(const std::filesystem::path &path) {
    return QString::fromStdString(path.string());
}

// A file that cannot be opened gives empty bytes, the same as an empty file, so a comparison alone
// does not prove that the file exists.
QByteArray bytesOf(const QString &file) {
    QFile in(file);
    return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
}

// Sorted, because a directory is iterated in no particular order and two listings are compared as
// a whole.
QStringList filesIn(const std::filesystem::path &folder) {
    QStringList names;
    for (const auto &entry : std::filesystem::directory_iterator(folder))
        names << QString::fromStdString(entry.path().filename().string());
    names.sort();
    return names;
}

// Works on the file through a connection of its own that lives only for this call, so nothing here
// keeps the file open when a window turns to it afterwards.
void onFile(const std::filesystem::path &file,
            const std::function<void(sqlite::Connection &)> &work) {
    sqlite::Connection db;
    db.Open(file.string());
    work(db);
}

// The first phone number of the store's page gets other last digits.
bool changePhone(const QString &mallRoot, const QString &storeUrl) {
    const QString id = QUrl(storeUrl).path().section(QLatin1Char('/'), 1, 1);
    const QString page = mallRoot + u"/store/"_s + id + u".html"_s;
    QByteArray bytes = bytesOf(page);
    static const QRegularExpression phone(u"(\\d{2,4}-\\d{2,4}-)(\\d{4})"_s);
    // Latin-1 turns each byte into exactly one character, so a position in the match is also a
    // byte offset into the page, whatever its real encoding.
    const QRegularExpressionMatch found = phone.match(QString::fromLatin1(bytes));
    if (!found.hasMatch())
        return false;
    // The new digits are sure to differ from the old: 0000 becomes 1111, anything else becomes
    // 0000. Both have four digits, so the rest of the page does not shift.
    const QByteArray digits = found.captured(2) == u"0000"_s ? "1111" : "0000";
    bytes.replace(found.capturedStart(2), 4, digits);
    QFile out(page);
    return out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size();
}

} // namespace

// One mall serves all the tests, while windows and folders are made per test. The update test
// rewrites a page of that mall, so a test added after it would collect the altered phone number.
class ListFileTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        QApplication::setApplicationName(u"Kestrel"_s);
        m_mall = std::make_unique<DemoMall>(u"--stores 12 --sub-categories 2494 --seed 5"_s, 0);
        // A failure here ends the whole run, as Qt Test calls no test function once initTestCase
        // has failed.
        QVERIFY(m_mall->ready());
        m_mall->exportHosts();
    }
    void cleanupTestCase() { m_mall.reset(); }

    void theRecentListsKeepTheLastUsedFirstAndOnce() {
        QStringList recent;
        // Two more lists are used than are kept. The last index is RecentCount + 1, which the
        // check below expects to be 9, so 0 and 1 have dropped out and 2 to 9 remain.
        for (int i = 0; i < ListCommands::RecentCount + 2; ++i)
            recent = ListCommands::AfterUse(recent, u"/lists/%1.kestrel"_s.arg(i));
        QCOMPARE(recent.size(), ListCommands::RecentCount);
        QCOMPARE(recent.first(), u"/lists/9.kestrel"_s);
        // List 5 is still among those kept, so using it again has to move it to the front and not
        // add a second entry.
        recent = ListCommands::AfterUse(recent, u"/lists/5.kestrel"_s);
        QCOMPARE(recent.first(), u"/lists/5.kestrel"_s);
        QCOMPARE(recent.count(u"/lists/5.kestrel"_s), 1);
        QCOMPARE(ListCommands::WithListSuffix(u"/lists/lead"_s), u"/lists/lead.kestrel"_s);
        // A name that already has an extension keeps it, even one other than .kestrel.
        QCOMPARE(ListCommands::WithListSuffix(u"/lists/lead.db"_s), u"/lists/lead.db"_s);
    }

    // Saved as a list, the collection goes on in the file: closing asks nothing,
    // the temporary database is gone, and the recent menu opens the list again.
    void aSavedListIsOpenedAgainFromTheRecentMenu() {
        // The windows below all use this folder for their data. The recent lists and the choice to
        // reopen pass from one to the next through it, as they would between starts of the
        // program.
        TempDir dir;
        const QString list = qpath(dir / "lead.kestrel");
        QStringList stores;
        std::string temporary;
        {
            WindowHarness h;
            h.form.SetDataFolder(qpath(dir.path()));
            QVERIFY(h.start());
            QVERIFY(!h.form.ListFiles().Commands().Update()->isEnabled());
            QVERIFY(!h.form.ListFiles().Commands().ChangeColumns()->isEnabled());
            // Ticking chooses the sub-category for the collection; selecting it makes the grid
            // show its stores.
            h.tick(Ladies);
            h.select(Ladies);
            h.form.Collect().StartCollection();
            QVERIFY(h.waitForRunEnd());
            stores = h.gridColumn(0);
            QVERIFY(!stores.isEmpty());
            QVERIFY(!h.form.Keeping().UnexportedSubCategoryIds().empty());
            // Remembered before the save, since afterwards database() stands for the list and the
            // old name could no longer be asked for.
            temporary = h.form.database()->FileName();

            h.dialogs.fileAnswers.push_back(qpath(dir / "lead")); // typed without the extension
            h.form.ListFiles().Commands().Save()->trigger();
            QCOMPARE(h.dialogs.saveDialogs.back().defaultSuffix, u"kestrel"_s);
            QCOMPARE(h.form.ListFiles().ListFile(), list);
            QVERIFY(h.form.database()->KeptFile());
            QVERIFY(!std::filesystem::exists(temporary));
            QVERIFY(h.form.Keeping().UnexportedSubCategoryIds().empty());
            QVERIFY(h.form.windowTitle().endsWith(u"lead.kestrel"_s));
            QVERIFY(h.form.ListFiles().Commands().Update()->isEnabled());
            QCOMPARE(h.gridColumn(0), stores);
            // The 状態 column, after the others: a first collection's stores are new.
            QCOMPARE(h.form.Grid().Model().columnCount(), StoreGridModel::ColumnCount + 1);
            QCOMPARE(h.form.Grid()
                         .Model()
                         .headerData(StoreGridModel::StateColumn, Qt::Horizontal)
                         .toString(),
                     u"状態"_s);
            // One 新規 is expected for each store, so the column is filled for the whole grid and
            // not just for its first row.
            QCOMPARE(h.gridColumn(StoreGridModel::StateColumn),
                     QStringList(QList<QString>(stores.size(), u"新規"_s)));
            QVERIFY(h.form.Ui().StateFilterBox->isVisibleTo(&h.form));

            // Only the notices that the close itself raises are looked at; those of the collection
            // and the save came before this mark.
            const auto asked = h.dialogs.notices.size();
            h.form.close();
            QVERIFY(!h.form.isVisible());
            for (std::size_t i = asked; i < h.dialogs.notices.size(); ++i)
                QVERIFY2(h.dialogs.notices[i].kind != u"choose"_s,
                         qPrintable(h.dialogs.notices[i].text));
        }
        QVERIFY(std::filesystem::exists(dir / "lead.kestrel"));
        // Read straight from the settings file, which shows that the list was recorded by its full
        // path and only once.
        QCOMPARE(QSettings(qpath(dir / "kestrel.ini"), QSettings::IniFormat)
                     .value(u"lists/recent"_s)
                     .toStringList(),
                 QStringList{list});

        {
            WindowHarness again;
            again.form.SetDataFolder(qpath(dir.path()));
            QVERIFY(again.start());
            QVERIFY(
                again.form.ListFiles().ListFile().isEmpty()); // a start is on a temporary database
            QVERIFY(!again.form.Grid().Model().StatesShown());
            const QList<QAction *> entries =
                again.form.ListFiles().Commands().RecentMenu()->actions();
            QCOMPARE(entries.size(), 1);
            QVERIFY(entries.first()->text().endsWith(u"lead.kestrel"_s));
            entries.first()->trigger();
            QCOMPARE(again.form.ListFiles().ListFile(), list);
            again.select(Ladies);
            QCOMPARE(again.gridColumn(0), stores);
            QVERIFY(again.dialogs.texts(u"warning"_s).isEmpty());
            QAction *reopen = again.form.ListFiles().Commands().ReopenAtStart();
            QVERIFY(!reopen->isChecked());
            // Triggering the unchecked action switches it on. This window is already running, so
            // the effect shows at the next start.
            reopen->trigger();
        }

        // Asked for, the next start opens the list used last.
        {
            WindowHarness third;
            third.form.SetDataFolder(qpath(dir.path()));
            QVERIFY(third.start());
            QCOMPARE(third.form.ListFiles().ListFile(), list);
            QVERIFY(third.form.ListFiles().Commands().ReopenAtStart()->isChecked());
            third.select(Ladies);
            QCOMPARE(third.gridColumn(0), stores);
            QVERIFY(third.dialogs.texts(u"warning"_s).isEmpty());
            // A clear of the database restarts on a fresh one, not on the list.
            third.dialogs.confirmAnswers.push_back(IDialogs::Answer::Yes);
            // The clear asks for the database to be restarted, seen as one program started through
            // the fake desktop. Nothing is really launched, so the next block plays the restarted
            // program.
            third.form.Keeping().ClearDatabase();
            QCOMPARE(third.desktop.started.size(), std::size_t{1});
        }
        {
            // The option stays on and only this one start passes the list over. The window after
            // it tries the list again, so this block has to come between the clear and the fourth
            // start.
            WindowHarness restarted;
            restarted.form.SetDataFolder(qpath(dir.path()));
            QVERIFY(restarted.start());
            QVERIFY(restarted.form.ListFiles().ListFile().isEmpty());
            QVERIFY(restarted.form.ListFiles().Commands().ReopenAtStart()->isChecked());
        }

        // Moved away meanwhile: said, and the start goes on with a temporary database.
        std::filesystem::rename(dir / "lead.kestrel", dir / "moved.kestrel");
        // Reopening is still switched on and the recorded path now leads nowhere, so the warning
        // comes from the start itself without any action being triggered.
        WindowHarness fourth;
        fourth.form.SetDataFolder(qpath(dir.path()));
        QVERIFY(fourth.start());
        QVERIFY(fourth.form.ListFiles().ListFile().isEmpty());
        QVERIFY(fourth.form.database()->Connected());
        const QStringList warnings = fourth.dialogs.texts(u"warning"_s);
        QCOMPARE(warnings.size(), 1);
        QVERIFY2(warnings[0].contains(u"リストのファイルが見つかりません"_s),
                 qPrintable(warnings[0]));
    }

    // A file that is not a list Kestrel can use is said, and left byte for byte
    // as it was, with nothing made beside it; the window stays on its database.
    void aRefusedFileIsLeftAsItWas() {
        // The maker receives the path and creates the file there; the name is shown when a check
        // fails, to tell which kind of file it was.
        struct Case {
            const char *name;
            std::function<void(const std::filesystem::path &)> make;
        };
        // Makes a valid, empty list. It is closed before the function returns, so the cases that
        // go on to spoil the file do not work on one that is open.
        const auto kestrelList = [](const std::filesystem::path &file) {
            Database database(ScriptDir());
            database.ConnectFile(file);
            database.Close();
        };
        const std::vector<Case> cases = {
            {"a text file", [](const auto &file) { std::ofstream(file) << "store list\n"; }},
            {"another program's database",
             [](const auto &file) {
                 onFile(file,
                        [](sqlite::Connection &db) { db.Execute("create table NOTES(X text)"); });
             }},
            {"a newer Kestrel's list",
             [&](const auto &file) {
                 // Everything but the version number is as this program writes it, so the refusal
                 // can only come from the number 99.
                 kestrelList(file);
                 onFile(file, [](sqlite::Connection &db) { db.Execute("pragma user_version=99"); });
             }},
            {"a damaged list",
             [&](const auto &file) {
                 kestrelList(file);
                 // Half of the file is cut off at the end. The header at its start survives, so it
                 // still looks like an SQLite database from its first bytes.
                 std::filesystem::resize_file(file, std::filesystem::file_size(file) / 2);
             }},
        };
        // The same window goes through all the cases, which also shows that one refusal does not
        // get in the way of the next opening.
        WindowHarness h;
        QVERIFY(h.start());
        const std::string temporary = h.form.database()->FileName();
        for (const Case &c : cases) {
            TempDir dir;
            const auto file = dir / "list.kestrel";
            c.make(file);
            const QByteArray before = bytesOf(qpath(file));
            // The listing catches what the bytes of the file cannot: a log, a journal or a copy
            // left next to it by the attempt.
            const QStringList beside = filesIn(dir.path());
            // Cleared for each case, so that the first warning read below belongs to this file.
            // Where there is none, value(0) gives an empty string and the check fails instead of
            // reading past the end.
            h.dialogs.notices.clear();
            h.dialogs.fileAnswers.push_back(qpath(file));
            h.form.ListFiles().Commands().Open()->trigger();
            QVERIFY2(
                h.dialogs.texts(u"warning"_s).value(0).startsWith(u"リストを開けませんでした。"_s),
                c.name);
            QCOMPARE(bytesOf(qpath(file)), before);
            QCOMPARE(filesIn(dir.path()), beside);
            QVERIFY2(h.form.ListFiles().ListFile().isEmpty(), c.name);
            QVERIFY(h.form.database()->Connected());
            QCOMPARE(h.form.database()->FileName(), temporary);
            QVERIFY(!h.form.Grid().Model().StatesShown());
        }
        // A list moved away since it was used.
        TempDir dir;
        h.dialogs.notices.clear();
        h.form.ListFiles().OpenList(qpath(dir / "gone.kestrel"));
        QVERIFY(h.dialogs.texts(u"warning"_s)
                    .value(0)
                    .startsWith(u"リストのファイルが見つかりません。"_s));
        // SQLite creates a missing file when it is opened in its usual mode, so a lost list could
        // otherwise turn into an empty one.
        QVERIFY(!std::filesystem::exists(dir / "gone.kestrel"));
        QCOMPARE(h.form.database()->FileName(), temporary);
    }

    // Saving over a file replaces it whole, its stale log too; a list another
    // Kestrel has open is not pulled from under it.
    void savingReplacesAFileThatNoOtherKestrelUses() {
        TempDir dir;
        WindowHarness h;
        QVERIFY(h.start());
        const std::string temporary = h.form.database()->FileName();
        const auto busy = dir / "busy.kestrel";
        {
            // Stands in for another Kestrel: it keeps the list open until the end of the block,
            // across the attempt to save over it.
            Database other(ScriptDir());
            other.ConnectFile(busy);
            const QByteArray before = bytesOf(qpath(busy));
            h.dialogs.fileAnswers.push_back(qpath(busy));
            h.form.ListFiles().Commands().Save()->trigger();
            QVERIFY(h.dialogs.texts(u"error"_s)
                        .value(0)
                        .startsWith(u"リストを保存できませんでした。"_s));
            QCOMPARE(bytesOf(qpath(busy)), before);
            QVERIFY(h.form.ListFiles().ListFile().isEmpty());
            // A failed save leaves the window on its temporary database, so what was collected is
            // still there to be saved elsewhere.
            QCOMPARE(h.form.database()->FileName(), temporary);
        }
        const auto old = dir.write("old.kestrel", "notes\n");
        // SQLite takes a file of this name as the write-ahead log of old.kestrel, so one left from
        // the former file must not stay beside the new database.
        dir.write("old.kestrel-wal", "stale");
        h.dialogs.fileAnswers.push_back(qpath(old));
        h.form.ListFiles().Commands().Save()->trigger();
        QCOMPARE(h.form.ListFiles().ListFile(), qpath(old));
        QVERIFY(!std::filesystem::exists(temporary));
        QVERIFY(bytesOf(qpath(old)).startsWith("SQLite format 3"));
        // Holds both when the log is gone, as bytesOf then gives nothing, and when the newly
        // opened list has started one of its own.
        QVERIFY(bytesOf(qpath(dir / "old.kestrel-wal")) != "stale");
        // No file ending in .saving may remain in the folder once the save is through.
        for (const QString &name : filesIn(dir.path()))
            QVERIFY2(!name.endsWith(u".saving"_s), qPrintable(name));
        h.select(Ladies);
        // Nothing was collected here, so the state column depends on a list being open and not on
        // there being stores.
        QVERIFY(h.form.Grid().Model().StatesShown());
    }

    void anOlderListIsUpgradedWithACopyBeside() {
        TempDir dir;
        const auto file = dir / "old.kestrel";
        {
            // An older list is made from a current one: first the full schema, then below the two
            // tables are dropped and the version is set back to 1. The row inserted before that is
            // what is followed through the upgrade.
            Database database(ScriptDir());
            database.ConnectFile(file);
            database.Close();
        }
        onFile(file, [](sqlite::Connection &db) {
            db.Execute("insert into STORES(SUB_CATEGORY_ID, STORE_URL, URL) values(2494, "
                       "'https://store.example/a/', 'a')");
            db.Execute("drop table STORE_HISTORY");
            db.Execute("drop table STORE_RUNS");
            db.Execute("pragma user_version=1");
        });
        WindowHarness h;
        QVERIFY(h.start());
        h.form.ListFiles().OpenList(qpath(file));
        // The upgrade succeeds without a warning; the copy beside the list is its only visible
        // trace.
        QVERIFY(h.dialogs.texts(u"warning"_s).isEmpty());
        QCOMPARE(h.form.ListFiles().ListFile(), qpath(file));
        // The copy is the file as it was: of the older schema, with its store.
        onFile(dir / "old.kestrel.before-upgrade", [](sqlite::Connection &db) {
            // A failed check inside this function leaves only the function. The test is marked as
            // failed but goes on with the lines after the call.
            sqlite::Statement version(db, "pragma user_version");
            QVERIFY(version.Step());
            QCOMPARE(version.ColumnInt(0), 1);
            sqlite::Statement stores(db, "select count(*) from STORES");
            QVERIFY(stores.Step());
            QCOMPARE(stores.ColumnInt(0), 1);
        });
        // The copy was checked above; this checks the upgraded list itself, whose store must have
        // come through.
        h.select(Ladies);
        QCOMPARE(h.gridColumn(0), QStringList{u"https://store.example/a/"_s});
    }

    // 「更新収集」 on the open list: only what is new or stale is fetched, each
    // store gets its state, the filter shows one state, and an export may carry
    // the history's columns.
    void anUpdateMarksTheStatesThatTheFilterShows() {
        TempDir dir;
        WindowHarness h;
        QVERIFY(h.start());
        h.tick(Ladies);
        h.select(Ladies);
        h.form.Collect().StartCollection();
        QVERIFY(h.waitForRunEnd());
        const QStringList stores = h.gridColumn(0);
        // Enough stores for one changed among several unchanged, so that the state of stores[1]
        // can be told from that of its neighbours.
        QVERIFY(stores.size() >= 3);
        h.dialogs.fileAnswers.push_back(qpath(dir / "lead.kestrel"));
        h.form.ListFiles().Commands().Save()->trigger();
        QCOMPARE(h.form.ListFiles().ListFile(), qpath(dir / "lead.kestrel"));

        // Done after the first collection and the save, so the list holds the old number and the
        // update finds another one.
        QVERIFY(changePhone(m_mall->root(), stores[1]));
        RunPreferences preferences = h.form.Rules().Preferences();
        // The stores were fetched a moment ago and would count as fresh. With 0 days they are
        // fetched again; otherwise the changed page would not be read.
        preferences.RefreshAfterDays = 0; // every store again
        h.form.Rules().ApplyPreferences(preferences);
        h.form.ListFiles().Commands().Update()->trigger();
        // The trigger returns while the run is still going, so the action can be seen disabled
        // before waitForRunEnd.
        QVERIFY(h.form.Run().IsRunning());
        QVERIFY(!h.form.ListFiles().Commands().Update()->isEnabled());
        QVERIFY(h.waitForRunEnd());
        // The number of requests of this run, read before the next one starts, for the comparison
        // with a run that skips the stores.
        const std::uint64_t everyStore = h.form.Run().Worker().Client()->RequestCount();
        QCOMPARE(h.gridColumn(0), stores); // nothing deleted, nothing added
        QStringList states(stores.size(), u"変わらず"_s);
        states[1] = u"変更"_s;
        QCOMPARE(h.gridColumn(StoreGridModel::StateColumn), states);
        // With 12 stores in the grid the line has to end in 変わらず 11 件、変更 1 件; states without a
        // store are not listed.
        QVERIFY2(
            h.logLines().last().endsWith(u"／変わらず %1 件、変更 1 件"_s.arg(stores.size() - 1)),
            qPrintable(h.logLines().last()));

        // The filter by state, over the grid's proxy.
        QComboBox *box = h.form.Ui().StateFilterBox;
        QSortFilterProxyModel *shown = h.form.Ui().GridProxy;
        const auto choose = [box](const QString &title) {
            box->setCurrentIndex(box->findText(title));
        };
        // The first five are single states and their counts add up to all the stores: one changed,
        // the rest unchanged, the others 0. すべて comes last and takes the filter off.
        const std::pair<QString, int> counts[] = {
            {u"変更"_s, 1},     {u"変わらず"_s, int(stores.size()) - 1},
            {u"新規"_s, 0},     {u"削除"_s, 0},
            {u"掲載なし"_s, 0}, {u"すべて"_s, int(stores.size())},
        };
        for (const auto &[title, count] : counts) {
            choose(title);
            QCOMPARE(shown->rowCount(), count);
        }
        choose(u"変更"_s);
        // Row 0 of the proxy is the first row that passes the filter, not row 0 of the grid, and
        // so it must be the store whose page was changed.
        QCOMPARE(shown->index(0, 0).data().toString(), stores[1]);
        choose(u"すべて"_s);

        // The default: a store fetched within 30 days is not fetched again.
        preferences.RefreshAfterDays = 30;
        h.form.Rules().ApplyPreferences(preferences);
        h.form.Collect().UpdateList();
        QVERIFY(h.waitForRunEnd());
        const std::uint64_t listingOnly = h.form.Run().Worker().Client()->RequestCount();
        // Both runs read the same listing, so the difference is one request per store: with 12
        // stores, the first made 12 more than the second.
        QCOMPARE(everyStore - listingOnly, std::uint64_t(stores.size()));
        // The state tells the outcome of the latest run: the store marked 変更 before is 変わらず again,
        // although its page was not fetched this time.
        QCOMPARE(h.gridColumn(StoreGridModel::StateColumn),
                 QStringList(QList<QString>(stores.size(), u"変わらず"_s)));

        // Collecting afresh over the list's stores would lose their history: asked, and cancelled.
        h.dialogs.notices.clear();
        h.form.Collect().StartCollection();
        // No answer was queued for the confirmation, and without one the collection does not
        // start.
        QVERIFY(!h.form.Run().IsRunning());
        QCOMPARE(h.dialogs.texts(u"confirm"_s).size(), 1);
        QCOMPARE(h.gridColumn(0), stores);

        // Exports: as today unless the history's columns are asked for.
        const std::string titles = Utf8ToCp932("状態,変更項目,初回確認日,最終確認日");
        // Queues the file, the filter and the choice that one export asks for, then returns the
        // first line of the written file as bytes. Without a file the line is empty.
        const auto exportHeader = [&](const QString &name) {
            h.dialogs.fileAnswers.push_back(qpath(dir / name.toStdString()));
            h.dialogs.filterAnswers.push_back(ExportPart::CsvFilter());
            h.dialogs.choiceAnswers.push_back(0);
            h.form.ExportChecked();
            return bytesOf(qpath(dir / name.toStdString())).split('\n').value(0).toStdString();
        };
        const std::string plain = exportHeader(u"plain.csv"_s);
        // Also guards the last check, where size() - 1 of an empty string would wrap around.
        QVERIFY(!plain.empty());
        QVERIFY(plain.find(titles) == std::string::npos);
        h.form.ListFiles().Commands().ChangeColumns()->setChecked(true);
        const std::string changes = exportHeader(u"changes.csv"_s);
        QVERIFY(changes.find(titles) != std::string::npos);
        // rfind at position 0 is a test for the beginning. The last character of the plain header
        // is left out: a CRLF line split at the line feed still ends in a carriage return, where
        // the longer header goes on with more titles.
        QVERIFY(changes.rfind(plain.substr(0, plain.size() - 1), 0) == 0); // the others first
    }

private:
    std::unique_ptr<DemoMall> m_mall;
};

QTEST_MAIN(ListFileTest)
#include "ListFileTest.moc"

/*
 * Runs the window's start-up on a folder of temporary databases left by killed processes and
 * checks what follows from the answer to the question it asks. Child processes fill the databases
 * and are killed, then a window is started on the same folder with its dialog answers queued
 * beforehand. That order matters, because the questions come up inside start(): the files and the
 * answers have to be ready before it. The results are read from the recorded dialogs, the window's
 * grid and list, and the files still on disk.
 */
#include "WindowHarness.h"
#include "support/ChildProcess.h"

#include <sys/stat.h>

using namespace kestrel;
using namespace kestrel::test;

namespace {

// What tells the two leftovers' questions apart.
const QString QuestionOf5 = QStringLiteral("店舗数：5 件");
const QString QuestionOf3 = QStringLiteral("店舗数：3 件");
// The values are the positions of the buttons in the question, 開く, 削除, 後で, since the fake dialogs
// answer with an index.
enum Choice { Open = 0, Delete = 1, Later = 2 };

// A Kestrel holding a temporary database of `stores` stores in the folder until it is killed.
std::unique_ptr<ChildProcess> startKestrel(const TempDir &folder, int stores,
                                           std::string &databasePath) {
    // TMPDIR applies to the child alone, so its temporary database lands in the test's folder and
    // not among the machine's real ones.
    auto child = std::make_unique<ChildProcess>(
        std::vector<std::string>{KESTREL_DB_CHILD, "hold", KESTREL_SCRIPT_DIR,
                                 std::to_string(stores)},
        std::vector<std::string>{"TMPDIR=" + folder.path().string()});
    // The child reports its database's path as a line of output. Reading it also waits until the
    // child has got that far, so the caller may kill it right after.
    databasePath = child->ReadLine();
    return child;
}

// Sets access and modification time alike. With explicit ages the order of the leftovers does not
// hang on how quickly the children ran one after the other.
void setAge(const std::string &file, std::time_t secondsAgo) {
    const std::time_t when = std::time(nullptr) - secondsAgo;
    const timespec times[2] = {{when, 0}, {when, 0}};
    ::utimensat(AT_FDCWD, file.c_str(), times, 0);
}

bool exists(const std::string &path) {
    return std::filesystem::exists(path);
}

} // namespace

class LeftoverOfferTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QApplication::setApplicationName(QStringLiteral("Kestrel")); }

    // A row has one question more than it has answers only where the box is closed unanswered;
    // otherwise each answer belongs to the question at the same index.
    void eachAnswerDoesWhatItSays_data() {
        QTest::addColumn<QList<int>>("answers"); // Choice, in the order asked
        QTest::addColumn<QStringList>("questions");
        QTest::addColumn<QString>("opened");      // "newer", "older" or "" (a fresh database)
        QTest::addColumn<QStringList>("deleted"); // before the window closes
        QTest::newRow("open opens the newest") << QList<int>{Open} << QStringList{QuestionOf5}
                                               << QStringLiteral("newer") << QStringList{};
        QTest::newRow("delete deletes it and asks about the next")
            << QList<int>{Delete, Open} << QStringList{QuestionOf5, QuestionOf3}
            << QStringLiteral("older") << QStringList{QStringLiteral("newer")};
        QTest::newRow("later leaves them all and starts afresh")
            << QList<int>{Later} << QStringList{QuestionOf5} << QString() << QStringList{};
        // No answer is queued, yet one question is expected: the box is shown and comes back
        // without a choice, and the leftovers stay as they do for 後で.
        QTest::newRow("closing the box is later")
            << QList<int>{} << QStringList{QuestionOf5} << QString() << QStringList{};
        QTest::newRow("delete both starts afresh without them")
            << QList<int>{Delete, Delete} << QStringList{QuestionOf5, QuestionOf3} << QString()
            << QStringList{QStringLiteral("newer"), QStringLiteral("older")};
    }

    void eachAnswerDoesWhatItSays() {
        QFETCH(QList<int>, answers);
        QFETCH(QStringList, questions);
        QFETCH(QString, opened);
        QFETCH(QStringList, deleted);

        TempDir folder;
        std::map<QString, std::string> paths;
        // The returned child is a temporary, killed within the same statement; its file stays
        // behind. The reference into the map stays valid, as map entries do not move.
        startKestrel(folder, 3, paths[QStringLiteral("older")])->Kill();
        startKestrel(folder, 5, paths[QStringLiteral("newer")])->Kill();
        // One hour against one minute: the database of 5 stores is the newer, so it is asked about
        // first, although both were made moments ago.
        setAge(paths[QStringLiteral("older")], 3600);
        setAge(paths[QStringLiteral("newer")], 60);
        std::string runningPath;
        // The pointer is held to the end of the test because the process has to be alive while the
        // window starts and closes.
        const auto running = startKestrel(folder, 7, runningPath); // never offered, never touched
        const std::string runningBytes = readAll(runningPath);

        WindowHarness h;
        h.form.SetLeftoverFolder(folder.path());
        for (const int answer : answers)
            h.dialogs.choiceAnswers.push_back(answer);
        QVERIFY(h.start());

        const QStringList asked = h.dialogs.texts(QStringLiteral("choose"));
        QCOMPARE(asked.size(), questions.size());
        for (qsizetype i = 0; i < asked.size(); ++i) {
            QVERIFY2(asked[i].contains(questions[i]), qPrintable(asked[i]));
            // When, where and what each button does.
            QVERIFY(asked[i].contains(QStringLiteral("日時：") +
                                      QDate::currentDate().toString(QStringLiteral("yyyy/MM/dd"))));
            QVERIFY(asked[i].contains(QStringLiteral("サブカテゴリー：1 件")));
            // The list's text is cut at the first （, which takes off the count: of a name followed
            // by （5） only the name is looked for.
            QVERIFY(
                asked[i].contains(h.list()->item(0)->text().section(QStringLiteral("（"), 0, 0)));
            QVERIFY(asked[i].contains(
                QStringLiteral("削除：このデータを削除します。元に戻せません。")));
            QCOMPARE(h.dialogs.choiceButtons[static_cast<std::size_t>(i)],
                     QStringList(
                         {QStringLiteral("開く"), QStringLiteral("削除"), QStringLiteral("後で")}));
        }
        QVERIFY(h.dialogs.texts(QStringLiteral("warning")).isEmpty());
        const std::string current = h.form.database()->FileName();
        // While the window is open, only the files answered with 削除 are gone; an opened leftover
        // is still there, in use.
        for (const auto &[name, path] : paths)
            QCOMPARE(exists(path), !deleted.contains(name));
        if (opened.isEmpty()) {
            QVERIFY(current != paths[QStringLiteral("older")] &&
                    current != paths[QStringLiteral("newer")]);
            QCOMPARE(h.gridColumn(0).size(), 0);
        } else {
            QCOMPARE(current, paths[opened]);
            // Its stores are shown (line 1 is the sub-category they were stored under).
            QCOMPARE(h.gridColumn(0).size(), opened == QStringLiteral("newer") ? 5 : 3);
            QCOMPARE(h.gridColumn(0).first(), QStringLiteral("https://store.example/s1/"));
            // Its sub-category is marked in the list with its count.
            QVERIFY(h.list()->item(0)->text().endsWith(
                QStringLiteral("（%1）").arg(opened == QStringLiteral("newer") ? 5 : 3)));
            QVERIFY(h.list()->item(0)->font().bold());
            QVERIFY(!h.list()->item(1)->font().bold());
            // Nothing says it was exported: closing asks.
            h.dialogs.choiceAnswers.push_back(1); // 破棄
        }

        QVERIFY(h.form.close());
        // The window's database goes at close, whichever it was; the others stay as they were.
        QVERIFY(!exists(current));
        // For the row that deletes the first and opens the second, "newer" went by the answer and
        // "older" by the close, so neither is left. After 後で both are.
        for (const auto &[name, path] : paths)
            QCOMPARE(exists(path), !deleted.contains(name) && name != opened);
        QCOMPARE(readAll(runningPath), runningBytes);
    }

    void aLeftoverThatCannotBeOpenedIsReportedAndStartUpGoesOn() {
        TempDir folder;
        std::string path;
        startKestrel(folder, 2, path)->Kill();
        // Damaged after it was found: the offer is made, the opening fails.
        WindowHarness h;
        h.form.SetLeftoverFolder(folder.path());
        h.dialogs.choiceAnswers = {Open};
        // The hook runs while the question is on screen, after the search has found the file and
        // before the answer is acted on. Damaging it earlier could keep the offer from being made.
        h.dialogs.whileShown = [&path](const FakeDialogs::Notice &notice) {
            if (notice.kind == QStringLiteral("choose")) {
                std::ofstream(path, std::ios::binary | std::ios::trunc) << "gone";
            }
        };
        QVERIFY(h.start());
        QCOMPARE(h.dialogs.texts(QStringLiteral("warning")).size(), 1);
        QVERIFY(h.dialogs.texts(QStringLiteral("warning"))
                    .first()
                    .contains(QString::fromStdString(path)));
        QVERIFY(h.form.database()->Connected());
        QVERIFY(h.form.database()->FileName() != path);
        // The failed opening neither removes nor rewrites the file: it still holds the four bytes
        // written by the hook.
        QCOMPARE(readAll(path), std::string("gone"));
    }
};

QTEST_MAIN(LeftoverOfferTest)
#include "LeftoverOfferTest.moc"

/*
 * Drives the check list editor through its own widgets and compares what ends up in the database,
 * in files and in the dialogs. Typed text travels from the memo through the OK button into the
 * table; the save action writes the table, not the memo, to a file; loading a file changes the
 * memo alone. Each test function builds its own EditorFixture, so queued answers and recorded
 * notices do not carry over. Rows that an editor is to show must be registered before it is
 * opened, and the answer to a file dialog must be queued before the action that asks for it.
 */
#include "support/AppTestSupport.h"
#include "support/FakeSeams.h"
#include "support/SessionAccess.h"

#include "app/gui/CheckListEditor.h"
#include "http/Hosts.h"
#include "store/CheckListTable.h"
#include "store/Database.h"

#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QToolBar>

#include <sys/stat.h>

#include <filesystem>
#include <mutex>

using namespace kestrel;
using namespace kestrel::test;
using namespace Qt::StringLiterals;

namespace {

using Lines = std::vector<std::string>;

// An open session and an editor on it, as the main window makes them.
struct EditorFixture {
    // Connects once the members are built, so a test can register ids and open an editor straight
    // after declaring the fixture.
    EditorFixture() { database.Connect(); }

    // Writes the table past the editor, so a starting list does not depend on the OK button. An
    // empty list is a valid argument and leaves nothing registered.
    void registered(const Lines &ids) { CheckListTable(database.Connection()).Replace(ids); }
    // Reads the table rather than the memo, so a comparison shows what was stored. The ids come
    // back sorted, not in the order they were typed: c then b is read back as b, c, and expected
    // lists have to be written that way.
    Lines checkList() {
        std::vector<std::string> urls;
        CheckListTable(database.Connection()).Urls(urls);
        return urls;
    }
    // The editor works on the fixture's database, dialogs and desktop, so the fixture has to
    // outlive it. Tests get this by declaring the fixture first, as locals are destroyed in
    // reverse order. With a null parent, the returned pointer is the sole owner.
    std::unique_ptr<CheckListEditor> open() {
        return std::make_unique<CheckListEditor>(database, dialogs, desktop, u"/x/kestrel.chm"_s,
                                                 nullptr);
    }
    // Looks the memo up by object name. findChild gives null when nothing matches and callers use
    // the result at once, so renaming IdsEdit has to be done here and in the tests together.
    static QPlainTextEdit *memo(CheckListEditor &editor) {
        return editor.findChild<QPlainTextEdit *>(u"IdsEdit"_s);
    }
    // Only builds the path and creates nothing, which lets the same helper name files to be
    // written, files that exist and files that must be missing.
    QString file(const char *name) const {
        return QString::fromStdString((folder / name).string());
    }

    Database database{ScriptDir()};
    // Takes its answers from queues that the test fills and records each message as a notice,
    // which texts() picks out by kind. A file dialog that finds no queued answer counts as
    // cancelled.
    FakeDialogs dialogs;
    FakeDesktop desktop;
    TempDir folder;
};

} // namespace

// Lets QTest columns and QFETCH carry a Lines value. The macro specializes a Qt template and so
// has to stand at global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(Lines)

class CheckListEditorTest : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs this once before the first test function, so each editor is made under this
    // application name.
    void initTestCase() { QApplication::setApplicationName(u"Kestrel"_s); }

    void theWindowIsLaidOutAsDesigned() {
        EditorFixture f;
        auto editor = f.open();
        QCOMPARE(editor->windowTitle(), u"チェックリスト"_s);
        // Looking for plain QObject lets one loop cover widgets, actions and the tool bar alike.
        // The name is passed as the failure message, so a missing child is reported by name.
        for (const char *name :
             {"CategoryBox", "IdsEdit", "SaveModeBox", "Footer", "HelpButton", "OkButton",
              "CancelButton", "ActionFileSaveAs", "ActionFileOpen", "ToolBar"})
            QVERIFY2(editor->findChild<QObject *>(QLatin1String(name)), name);
        // The expected caption is put together from StoreHost(), so the check holds for whichever
        // host is in effect.
        QCOMPARE(editor->findChild<QGroupBox *>(u"CategoryBox"_s)->title(),
                 u"チェックするストアのURL(http://"_s + QString::fromStdString(StoreHost()) +
                     u"/XXXX/info.htmlのXXXXの部分)を一行ずつ入力してください。"_s);
        // Below the caption, a word that URLs are taken too.
        QVERIFY(editor->findChild<QLabel *>(u"UrlNote"_s)->text().contains(u"URL"_s));
        QCOMPARE(editor->findChild<QGroupBox *>(u"SaveModeBox"_s)->title(), u"更新方法"_s);
        QCOMPARE(editor->findChild<QRadioButton *>(u"SaveModeReplace"_s)->text(),
                 u"既存のデータを置き換える"_s);
        QCOMPARE(editor->findChild<QRadioButton *>(u"SaveModeAdd"_s)->text(),
                 u"新しいデータを追加する"_s);
        // Index 0 is replace and 1 is add, the same numbers that the saveType column uses below.
        QCOMPARE(editor->SaveTypeIndex(), 0);
        QVERIFY(editor->findChild<QPushButton *>(u"OkButton"_s)->isDefault());

        auto *saveAs = editor->findChild<QAction *>(u"ActionFileSaveAs"_s);
        QCOMPARE(saveAs->text(), u"名前を付けて保存(&A)..."_s);
        // PortableText gives the same spelling on every platform and in every language, where the
        // native form may show symbols or translated key names.
        QCOMPARE(saveAs->shortcut().toString(QKeySequence::PortableText), u"Ctrl+S"_s);
        QCOMPARE(saveAs->toolTip(),
                 u"登録されているチェックリストをファイルに保存します (Ctrl+S)"_s);
        QCOMPARE(saveAs->property("imageIndex").toInt(), 0);
        auto *open = editor->findChild<QAction *>(u"ActionFileOpen"_s);
        QCOMPARE(open->text(), u"読み込み(&O)..."_s);
        QCOMPARE(open->shortcut().toString(QKeySequence::PortableText), u"Ctrl+O"_s);
        QCOMPARE(open->toolTip(), u"チェックリストをファイルから読み込みます (Ctrl+O)"_s);
        QCOMPARE(open->property("imageIndex").toInt(), 1);
    }

    // The ids were registered as b-shop, a-shop but are shown sorted, and each line ends in a
    // newline, the last one too.
    void opensWithTheRegisteredIdsOneALine() {
        EditorFixture f;
        // Opened before anything is registered, to show that an empty table gives an empty memo
        // rather than a single blank line.
        auto empty = f.open();
        QCOMPARE(EditorFixture::memo(*empty)->toPlainText(), QString());
        f.registered({"b-shop", "a-shop"});
        auto editor = f.open();
        QCOMPARE(EditorFixture::memo(*editor)->toPlainText(), u"a-shop\nb-shop\n"_s);
    }

    // Each row gives the table before, the typed text, the save mode and the table after. The
    // after column has to be in sorted order, as checkList() returns it.
    void okStoresTheEntries_data() {
        QTest::addColumn<Lines>("before");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("saveType");
        QTest::addColumn<Lines>("after");
        // Empty text is a valid request in replace mode: the table goes from a to nothing, and no
        // notice asks or warns about it.
        QTest::newRow("replace with nothing empties") << Lines{"a"} << QString() << 0 << Lines{};
        QTest::newRow("add nothing changes nothing") << Lines{"a"} << QString() << 1 << Lines{"a"};
        // Of a and b, a goes because it is not in the text, b stays and c is new. The result reads
        // b, c although c was typed first.
        QTest::newRow("replace") << Lines{"a", "b"} << u"c\nb\n"_s << 0 << Lines{"b", "c"};
        // The text has no newline after b, and the last line still counts. The a that is already
        // registered does not become a second row.
        QTest::newRow("add keeps a registered id once")
            << Lines{"a"} << u"a\nb"_s << 1 << Lines{"a", "b"};
        QTest::newRow("a repeated line once, replace") << Lines{} << u"x\nx\n"_s << 0 << Lines{"x"};
        QTest::newRow("a repeated line once, add") << Lines{} << u"x\nx\n"_s << 1 << Lines{"x"};
        // Blanks at the end are cut before ids are compared, so "x" with two blanks and plain "x"
        // become one row.
        QTest::newRow("trailing blanks are the same id")
            << Lines{} << u"x  \nx\n"_s << 0 << Lines{"x"};
        // Trimming touches the end of the line only, so the blank in front is stored as part of
        // the id.
        QTest::newRow("a leading blank stays") << Lines{} << u" x\n"_s << 0 << Lines{" x"};
    }
    // Runs once for each data row, with a new fixture each time. The names and types in QFETCH
    // have to match the columns added above.
    void okStoresTheEntries() {
        QFETCH(Lines, before);
        QFETCH(QString, text);
        QFETCH(int, saveType);
        QFETCH(Lines, after);
        EditorFixture f;
        f.registered(before);
        auto editor = f.open();
        // Overwrites what the editor loaded from the table, so the outcome depends on the text and
        // the mode alone. In the "add nothing" row the memo is emptied, yet a survives because the
        // mode is add.
        EditorFixture::memo(*editor)->setPlainText(text);
        editor->SetSaveTypeIndex(saveType);
        // click() runs the handler before it returns, so the result and the table can be read on
        // the next lines.
        editor->findChild<QPushButton *>(u"OkButton"_s)->click();
        QCOMPARE(editor->result(), int(QDialog::Accepted));
        QCOMPARE(f.checkList(), after);
        QVERIFY(f.dialogs.notices.empty());
    }

    // Store addresses on the host in effect or the rules' become ids; a URL on another
    // host or scheme is left out and named by its line, never stored as an id.
    void urlLinesBecomeIdsOrAreNamedByLine() {
        EditorFixture f;
        auto editor = f.open();
        editor->SetStoreHosts({StoreHost(), "named.example"});
        const QString host = QString::fromStdString(StoreHost());
        EditorFixture::memo(*editor)->setPlainText(
            u"https://"_s + host + u"/a-shop/info.html\n"_s + u"https://other.example/b-shop/\n"_s +
            u"http://named.example/c-shop/\n"_s + u"ftp://"_s + host + u"/d-shop/\ne-shop\n"_s);
        editor->findChild<QPushButton *>(u"OkButton"_s)->click();
        QCOMPARE(editor->result(), int(QDialog::Accepted));
        QCOMPARE(f.checkList(), (Lines{"a-shop", "c-shop", "e-shop"}));
        const QStringList warnings = f.dialogs.texts(u"warning"_s);
        // Both rejected lines share one warning, and the editor is still accepted with the three
        // good ids stored.
        QCOMPARE(warnings.size(), 1);
        QVERIFY2(warnings[0].contains(u"2 行目：https://other.example/b-shop/"_s),
                 qPrintable(warnings[0]));
        QVERIFY2(warnings[0].contains(u"4 行目：ftp://"_s + host + u"/d-shop/"_s),
                 qPrintable(warnings[0]));
    }

    void aFullDatabaseIsToldInJapaneseAndTheTextStays() {
        EditorFixture f;
        auto editor = f.open();
        // A dialog that was never shown is invisible anyway, so it is shown first to give the
        // later isVisible check a meaning.
        editor->show();
        QString text;
        // A few short ids could fit into space the file already has. Three thousand make the write
        // need more room, which the frozen file cannot give.
        for (int i = 0; i < 3000; ++i)
            text += u"store-%1\n"_s.arg(i);
        EditorFixture::memo(*editor)->setPlainText(text);
        // The file may not grow: the engine answers "database or disk is full".
        test::FreezeFileSize(f.database);
        editor->findChild<QPushButton *>(u"OkButton"_s)->click();
        const QStringList errors = f.dialogs.texts(u"error"_s);
        QCOMPARE(errors.size(), 1);
        QVERIFY2(errors[0].startsWith(
                     u"ディスクがいっぱいのため、データベースに書き込めませんでした。"_s),
                 qPrintable(errors[0]));
        // The engine's English has to follow the Japanese sentence, so the message keeps the cause
        // as the engine put it.
        QVERIFY2(errors[0].contains(u"database or disk is full"_s), qPrintable(errors[0]));
        QVERIFY(editor->isVisible());
        QCOMPARE(EditorFixture::memo(*editor)->toPlainText(), text);
    }

    void aFailedStoreKeepsTheWindowOpenWithItsText() {
        EditorFixture f;
        auto editor = f.open();
        editor->show();
        EditorFixture::memo(*editor)->setPlainText(u"a\nb\n"_s);
        // Picks the mode that is not the default, so the last check tells a kept choice from one
        // reset to 0.
        editor->SetSaveTypeIndex(1);
        // Dropped only after the editor is open, because opening reads this table to fill the
        // memo. This way the failure comes from OK.
        test::ExecuteSql(f.database, "drop table CHECKLISTS");
        editor->findChild<QPushButton *>(u"OkButton"_s)->click();
        QCOMPARE(f.dialogs.texts(u"error"_s).size(), 1);
        QVERIFY(f.dialogs.texts(u"error"_s)[0].startsWith(u"データベースの処理に失敗しました。"_s));
        QVERIFY(f.dialogs.texts(u"error"_s)[0].contains(u"CHECKLISTS"_s));
        QVERIFY(editor->isVisible());
        // Rejected is also the result a QDialog starts with, so this shows that the dialog was not
        // accepted.
        QCOMPARE(editor->result(), int(QDialog::Rejected));
        QCOMPARE(EditorFixture::memo(*editor)->toPlainText(), u"a\nb\n"_s);
        QCOMPARE(editor->SaveTypeIndex(), 1);
    }

    // The memo says three while the table holds one and two, so the file's content tells which of
    // them was written.
    void saveWritesTheRegisteredListNotTheEditedText() {
        EditorFixture f;
        f.registered({"one", "two"});
        auto editor = f.open();
        EditorFixture::memo(*editor)->setPlainText(u"three\n"_s);
        // Queued before the trigger, since the dialog is asked and answered while the action runs.
        f.dialogs.fileAnswers.push_back(f.file("list.TXT"));
        editor->findChild<QAction *>(u"ActionFileSaveAs"_s)->trigger();
        QCOMPARE(f.dialogs.saveDialogs.size(), std::size_t(1));
        const FileDialogOptions &options = f.dialogs.saveDialogs[0];
        QCOMPARE(options.filters,
                 QStringList({u"テキストファイル(*.TXT)"_s, u"すべてのファイル(*.*)"_s}));
        QCOMPARE(options.defaultSuffix, u"TXT"_s);
        QVERIFY(!options.promptOverwrite);
        // The file ends each line with CR LF, the last one included, whereas the memo uses LF
        // alone.
        QCOMPARE(readAll(f.folder / "list.TXT"), std::string("one\r\ntwo\r\n"));
        QCOMPARE(f.dialogs.texts(u"information"_s), QStringList({u"ファイルに保存しました。"_s}));
        QCOMPARE(f.checkList(), Lines({"one", "two"}));
    }

    void anEmptyListSavesAZeroByteFile() {
        EditorFixture f;
        auto editor = f.open();
        // Calls the accept step directly with a path, so no file dialog is asked and no answer has
        // to be queued.
        editor->ActionFileSaveAsAccept(f.file("empty.TXT"));
        // Checked first because file_size throws for a missing file, which would hide the plain
        // reason for the failure.
        QVERIFY(std::filesystem::exists(f.folder / "empty.TXT"));
        QCOMPARE(std::filesystem::file_size(f.folder / "empty.TXT"), std::uintmax_t(0));
    }

    void loadReplacesTheTextButNotTheList_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("CR LF") << QByteArray("a\r\nb\r\n") << u"a\nb\n"_s;
        // CR LF, LF and a lone CR each end a line. The c has no line end in the file, yet the memo
        // shows it with one.
        QTest::newRow("LF and CR") << QByteArray("a\nb\rc") << u"a\nb\nc\n"_s;
        QTest::newRow("UTF-8 with mark") << QByteArray("\xEF\xBB\xBF\xE5\xBA\x97\r\n") << u"店\n"_s;
        // The length is given because a QByteArray made from a plain literal would stop at the
        // first zero byte: 2 bytes of mark and 3 characters of 2 bytes make 8. The literal is
        // split after \xFE because the a that follows is a hex digit and would be read as part of
        // the escape.
        QTest::newRow("UTF-16 LE with mark") << QByteArray("\xFF\xFE"
                                                           "a\0\r\0\n\0",
                                                           8)
                                             << u"a\n"_s;
        // These bytes carry no mark and are not valid UTF-8, so the reader has to fall back to the
        // code page to get the same character as in the UTF-8 row.
        QTest::newRow("code page 932") << QByteArray("\x93\x58\r\n") << u"店\n"_s;
    }
    void loadReplacesTheTextButNotTheList() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        EditorFixture f;
        f.registered({"kept"});
        // The size is passed along so that the zero bytes of the UTF-16 row reach the file.
        f.folder.write("in.txt",
                       std::string(bytes.constData(), static_cast<std::size_t>(bytes.size())));
        auto editor = f.open();
        f.dialogs.fileAnswers.push_back(f.file("in.txt"));
        editor->findChild<QAction *>(u"ActionFileOpen"_s)->trigger();
        QCOMPARE(f.dialogs.openDialogs.size(), std::size_t(1));
        QCOMPARE(f.dialogs.openDialogs[0].defaultSuffix, u"TXT"_s);
        QCOMPARE(EditorFixture::memo(*editor)->toPlainText(), text);
        QCOMPARE(f.dialogs.texts(u"information"_s), QStringList({u"ファイルを読み込みました。"_s}));
        // Loading fills the memo and stores nothing, so the registered id is still the only one in
        // the table.
        QCOMPARE(f.checkList(), Lines({"kept"}));
    }

    void aSavedFileLoadsBackAsTheSameLines() {
        EditorFixture f;
        f.registered({"店舗-1", "shop2"});
        auto editor = f.open();
        editor->ActionFileSaveAsAccept(f.file("round.TXT"));
        // Emptied so that the text compared below can only have come from the file.
        EditorFixture::memo(*editor)->clear();
        editor->ActionFileOpenAccept(f.file("round.TXT"));
        // The ids come back sorted with the ASCII one first, so shop2 stands before the Japanese
        // id although it was registered second.
        QCOMPARE(EditorFixture::memo(*editor)->toPlainText(), u"shop2\n店舗-1\n"_s);
    }

    void fileFailuresShowTheErrorAndNoSuccess() {
        EditorFixture f;
        auto editor = f.open();
        EditorFixture::memo(*editor)->setPlainText(u"typed\n"_s);
        editor->ActionFileOpenAccept(f.file("missing.txt"));
        // The folder no-folder does not exist and saving is not to create it, so the output file
        // cannot be made.
        editor->ActionFileSaveAsAccept(f.file("no-folder/out.TXT"));
        const QStringList errors = f.dialogs.texts(u"error"_s);
        QCOMPARE(errors.size(), 2);
        QVERIFY2(errors[0].contains(u"missing.txt"_s), qPrintable(errors[0]));
        QVERIFY2(errors[1].contains(u"out.TXT"_s), qPrintable(errors[1]));
        QVERIFY(f.dialogs.texts(u"information"_s).isEmpty());
        // A failed load must leave the typed text as it was, so the memo may be replaced only once
        // the file has been read.
        QCOMPARE(EditorFixture::memo(*editor)->toPlainText(), u"typed\n"_s);
    }

    void loadRefusesWhatIsNotARegularFileWithoutWaiting() {
        // A FIFO nobody writes to would hold the window for good.
        EditorFixture f;
        const std::string fifo = (f.folder / "list.fifo").string();
        // mkfifo returns 0 on success. Opening a FIFO for reading normally blocks until some
        // process opens it for writing, and none does here.
        QCOMPARE(::mkfifo(fifo.c_str(), 0600), 0);
        std::filesystem::create_directory(f.folder / "folder.TXT");
        auto editor = f.open();
        EditorFixture::memo(*editor)->setPlainText(u"typed\n"_s);
        for (const char *name : {"list.fifo", "folder.TXT"}) {
            // Clears the notice of the round before, so that a count of 1 stands for this name
            // alone.
            f.dialogs.notices.clear();
            editor->ActionFileOpenAccept(f.file(name));
            const QStringList errors = f.dialogs.texts(u"error"_s);
            QCOMPARE(errors.size(), 1);
            QVERIFY2(errors[0].contains(QString::fromUtf8(name)), qPrintable(errors[0]));
            QVERIFY2(errors[0].contains(u"通常のファイルではありません"_s), qPrintable(errors[0]));
            QVERIFY(f.dialogs.texts(u"information"_s).isEmpty());
            QCOMPARE(EditorFixture::memo(*editor)->toPlainText(), u"typed\n"_s);
        }
    }

    // No answers are queued, so both dialogs count as cancelled. The editor then shows neither an
    // error nor a message of success.
    void cancelledFileDialogsDoNothing() {
        EditorFixture f;
        auto editor = f.open();
        editor->findChild<QAction *>(u"ActionFileOpen"_s)->trigger();
        editor->findChild<QAction *>(u"ActionFileSaveAs"_s)->trigger();
        QVERIFY(f.dialogs.notices.empty());
    }

    void helpShowsTopic152FromF1AndTheHelpButton() {
        EditorFixture f;
        auto editor = f.open();
        editor->show();
        // Key shortcuts fire only in the active window, so the F1 press has to wait until the
        // window system has activated this one.
        QVERIFY(QTest::qWaitForWindowActive(editor.get()));
        QTest::keyClick(editor.get(), Qt::Key_F1);
        editor->findChild<QPushButton *>(u"HelpButton"_s)->click();
        // One request comes from the key and one from the button; a count of 2 shows that neither
        // was lost or sent twice.
        QCOMPARE(f.desktop.help.size(), std::size_t(2));
        for (const auto &request : f.desktop.help) {
            QCOMPARE(request.topic, 152);
            QCOMPARE(request.helpFile, u"/x/kestrel.chm"_s);
        }
    }
};

// Widgets need a QApplication, which this main function creates before the tests run.
QTEST_MAIN(CheckListEditorTest)
#include "CheckListEditorTest.moc"

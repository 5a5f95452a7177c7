#include "support/AppTestSupport.h"
#include "support/FakeSeams.h"

#include "BuildConfig.h"
#include "app/gui/AboutBox.h"
#include "app/seams/ErrorDisplay.h"
#include "app/seams/HelpWindow.h"
#include "export/OutputFile.h"
#include "run/StoreSink.h"
#include "store/DatabaseLock.h"
#include "store/Sqlite.h"
#include "text/FileIO.h"

#include <functional>
#include <new>

#include <QLabel>
#include <QPushButton>
#include <QTextBrowser>

using namespace kestrel;
using namespace kestrel::test;
using namespace Qt::StringLiterals;

// Qt Test runs each private slot as a test, except initTestCase and the slots ending in _data. A
// _data slot fills a table, and the slot of the same name without the suffix then runs once per
// row.
class AboutHelpTest : public QObject {
    Q_OBJECT
private slots:
    // Runs once before the first test, so the application name is already set when any window is
    // built.
    void initTestCase() { QApplication::setApplicationName(u"Kestrel"_s); }

    void theAboutBoxShowsTheBuildsValuesInPlaceOfTheDesignTexts() {
        FakeDesktop desktop;
        AboutBox box(desktop, nullptr);
        QCOMPARE(box.windowTitle(), u"バージョン情報"_s);
        QCOMPARE(box.size(), QSize(473, 213));
        // Equal minimum and maximum sizes mean the user cannot resize the box.
        QCOMPARE(box.minimumSize(), box.maximumSize());
        // findChild gives null for an unknown name. A failed check leaves the test at once, so a
        // missing widget from this list is reported by name here instead of being dereferenced
        // further down.
        for (const char *name : {"Panel1", "ProgramIcon", "ProductName", "Version", "Copyright",
                                 "LabelUrl", "OKButton"})
            QVERIFY2(box.findChild<QObject *>(QLatin1String(name)), name);
        QCOMPARE(box.findChild<QLabel *>(u"ProductName"_s)->text(), u"Kestrel"_s);
        QCOMPARE(box.findChild<QLabel *>(u"Version"_s)->text(),
                 u"製品バージョン "_s + QStringLiteral(KESTREL_PRODUCT_VERSION));
        QCOMPARE(box.findChild<QLabel *>(u"FileVersion"_s)->text(),
                 u"ファイルバージョン "_s + QStringLiteral(KESTREL_FILE_VERSION));
        QVERIFY(box.findChild<QLabel *>(u"Description"_s)
                    ->text()
                    .startsWith(u"Yahoo!ショッピングの"_s));
        QCOMPARE(box.findChild<QLabel *>(u"Copyright"_s)->text(),
                 QStringLiteral(KESTREL_LEGAL_COPYRIGHT));
        QCOMPARE(box.findChild<QLabel *>(u"LabelUrl"_s)->text(),
                 QStringLiteral(KESTREL_PRODUCT_URL));
        auto *icon = box.findChild<QLabel *>(u"ProgramIcon"_s);
        QCOMPARE(icon->size(), QSize(128, 128));
        // The picture has the same size as its label, so it fills the label without scaling or
        // cropping.
        QCOMPARE(icon->pixmap().size(), QSize(128, 128));
        QVERIFY(box.findChild<QPushButton *>(u"OKButton"_s)->isDefault());
    }

    void clickingTheLinkOpensItAndOkCloses() {
        FakeDesktop desktop;
        AboutBox box(desktop, nullptr);
        box.show();
        auto *link = box.findChild<QLabel *>(u"LabelUrl"_s);
        // A build that names no web address shows no link (no placeholder).
        QCOMPARE(link->isVisible(), !QStringLiteral(KESTREL_PRODUCT_URL).isEmpty());
        // With no address there is nothing to click, so such a build checks only that OK closes
        // the box with Accepted.
        if (!link->isVisible()) {
            box.findChild<QPushButton *>(u"OKButton"_s)->click();
            QCOMPARE(box.result(), int(QDialog::Accepted));
            return;
        }
        // The point is in the label's own coordinates, near its top left corner, rather than the
        // centre that is used when no point is given.
        QTest::mouseClick(link, Qt::LeftButton, {}, QPoint(5, 5));
        // Exactly one address must be recorded for one click; the check also guards the index on
        // the next line.
        QCOMPARE(desktop.openedUrls.size(), std::size_t(1));
        QCOMPARE(desktop.openedUrls[0], QUrl(QStringLiteral(KESTREL_PRODUCT_URL)));
        QVERIFY(box.isVisible()); // the box reports nothing and stays open
        box.findChild<QPushButton *>(u"OKButton"_s)->click();
        QCOMPARE(box.result(), int(QDialog::Accepted));
        QVERIFY(!box.isVisible());
    }

    // The last character decides, by its code. Blank (0x20), closing parenthesis (0x29), hyphen
    // (0x2D) and full stop (0x2E) leave the text alone, while slash (0x2F), the next code, gets a
    // full stop, as do letters. The ideographic full stop (U+3002) is also later, so it is
    // followed by a second stop. Empty text stays empty.
    void theErrorDisplayAddsAFullStopAfterALaterCharacter_data() {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("shown");
        QTest::newRow("empty") << QString() << QString();
        QTest::newRow("letter") << u"no such table: STORES"_s << u"no such table: STORES."_s;
        QTest::newRow("full stop") << u"done."_s << u"done."_s;
        QTest::newRow("ideographic full stop") << u"失敗しました。"_s << u"失敗しました。."_s;
        QTest::newRow("trailing blank") << u"開けません。 "_s << u"開けません。 "_s;
        QTest::newRow("closing parenthesis") << u"x(http://h/)"_s << u"x(http://h/)"_s;
        QTest::newRow("hyphen") << u"a-"_s << u"a-"_s;
        QTest::newRow("slash") << u"a/"_s << u"a/."_s;
    }
    void theErrorDisplayAddsAFullStopAfterALaterCharacter() {
        QFETCH(QString, message);
        QFETCH(QString, shown);
        QCOMPARE(DefaultErrorText(message), shown);
    }

    // Each case throws one failure and gives the whole text expected for it. SQLite keeps the
    // primary result code in the low byte of an extended one: 13 | (1 << 8) is 269, whose low byte
    // is 13 again, so it reads as a full disk, while code 10 with the same wording gets the
    // general database heading.
    void everyFailureTheWindowTellsIsJapanese() {
        const QString db = u"データベースの処理に失敗しました。\n\n"_s;
        const struct {
            const char *what;
            std::function<void()> fail;
            QString shown;
        } cases[] = {
            {"disk full", [] { throw sqlite::DatabaseError("database or disk is full"); },
             u"ディスクがいっぱいのため、データベースに書き込めませんでした。"
             u"ディスクの空きを増やしてからやり直してください。\n\ndatabase or disk is full."_s},
            {"other engine failure", [] { throw sqlite::DatabaseError("no such table: STORES"); },
             db + u"no such table: STORES."_s},
            {"kept file",
             [] { throw Error(ErrorKind::KeptDatabase, "The database /x/run.db is damaged"); },
             db + u"The database /x/run.db is damaged."_s},
            // The engine's result code, not its wording, tells a full disk.
            {"disk full by its code", [] { throw sqlite::DatabaseError("disk I/O error", 13); },
             u"ディスクがいっぱいのため、データベースに書き込めませんでした。"
             u"ディスクの空きを増やしてからやり直してください。\n\ndisk I/O error."_s},
            {"full disk, extended code",
             [] { throw sqlite::DatabaseError("disk I/O error", 13 | (1 << 8)); },
             u"ディスクがいっぱいのため、データベースに書き込めませんでした。"
             u"ディスクの空きを増やしてからやり直してください。\n\ndisk I/O error."_s},
            {"other engine code", [] { throw sqlite::DatabaseError("disk I/O error", 10); },
             db + u"disk I/O error."_s},
            {"store keeping", [] { throw Error(ErrorKind::StoreKeeping, "database is locked"); },
             db + u"database is locked."_s},
            {"output file, Japanese already",
             [] { throw CannotCreateError("/x/a.xlsx", 2, "No such file or directory"); },
             u"ファイル /x/a.xlsx を作成できません。 No such file or directory."_s},
            {"Japanese already",
             [] {
                 // A message already in Japanese gets no heading in front; only the closing full
                 // stop is added, after "denied".
                 throw Error(ErrorKind::InputFile,
                             "ファイル /x/a.csv を作成できません。 Permission denied");
             },
             u"ファイル /x/a.csv を作成できません。 Permission denied."_s},
            {"English from elsewhere", [] { throw std::runtime_error("Invalid URL: x"); },
             u"エラーが発生しました。\n\nInvalid URL: x."_s},
            {"empty", [] { throw std::runtime_error(""); }, u"エラーが発生しました。"_s},
            {"memory", [] { throw std::bad_alloc(); }, u"メモリが足りません。"_s},
            {"not an exception", [] { throw 42; }, u"不明なエラーが発生しました。"_s},
        };
        for (const auto &c : cases) {
            QString shown;
            try {
                c.fail();
            } catch (...) {
                // The function takes no argument and works from the exception being handled, so it
                // has to be called inside the catch block. Catching everything lets the thrown int
                // through this path too.
                shown = CurrentFailureText();
            }
            // All cases share one test function and the first mismatch ends it, so the message
            // carries the case's label and the text that was really produced.
            QVERIFY2(shown == c.shown, qPrintable(QString::fromUtf8(c.what) + u": "_s + shown));
            // A command that fails shows the same text in the error box.
            FakeDialogs dialogs;
            // The failure is thrown a second time here, inside RunCommand, which must catch it and
            // return false. The list comparison then demands exactly one error text, not merely a
            // matching one.
            QVERIFY(!RunCommand(dialogs, nullptr, c.fail));
            QCOMPARE(dialogs.texts(u"error"_s), QStringList{c.shown});
        }
    }

    void theHelpFileBesideTheExecutableOpensAtEachTopic_data() {
        QTest::addColumn<int>("topic");
        QTest::addColumn<QString>("heading");
        QTest::newRow("overview") << 0 << u"Kestrel の概要"_s;
        QTest::newRow("check-list editor") << 152 << u"チェックリストの編集"_s;
    }
    void theHelpFileBesideTheExecutableOpensAtEachTopic() {
        QFETCH(int, topic);
        QFETCH(QString, heading);
        // The help file has to be in the build's binary directory before this test runs; its
        // absence is a failure, not a skip.
        const QString helpFile = QStringLiteral(KESTREL_BIN_DIR "/kestrel.chm");
        QVERIFY(QFile::exists(helpFile));
        QWidget owner;
        HelpWindow *window = HelpWindow::Show(&owner, helpFile, topic);
        QVERIFY(window->isVisible());
        // Topic 152 must end the source in "#topic152". The fragment shows which topic was asked
        // for, and the heading below shows that the file's text was really loaded.
        QVERIFY(window->CurrentSource().endsWith(u"#topic"_s + QString::number(topic)));
        auto *browser = window->findChild<QTextBrowser *>(u"HelpBrowser"_s);
        QVERIFY(browser->toPlainText().contains(heading));
        // One help window per owner, reused for the next topic.
        QCOMPARE(HelpWindow::Show(&owner, helpFile, 0), window);
    }

    // Even without a file, Show must return a window, and its text must name the path that was
    // tried.
    void aMissingHelpFileSaysSo() {
        QWidget owner;
        HelpWindow *window = HelpWindow::Show(&owner, u"/nowhere/kestrel.chm"_s, 0);
        QVERIFY(window->findChild<QTextBrowser *>(u"HelpBrowser"_s)
                    ->toPlainText()
                    .contains(u"/nowhere/kestrel.chm"_s));
    }
};

// Supplies main with the application object that widgets need. The moc output is included after it
// because the Q_OBJECT class is defined in this source file rather than in a header.
QTEST_MAIN(AboutHelpTest)
#include "AboutHelpTest.moc"

/*
 * Pins down the exact sentences shown to the user for each kind of failure. Each Error is built by
 * hand from a kind and an ErrorData, so no real file, disk or database has to fail.
 * JapaneseMessage gives the bare sentence; ErrorText puts a lead above it according to the kind
 * and passes the sentence through DefaultErrorText. The tests share no state and can run in any
 * order.
 */
#include "app/seams/ErrorMessages.h"
#include "app/seams/ErrorDisplay.h"
#include "text/Error.h"

#include <QTest>

using namespace kestrel;
using namespace Qt::StringLiterals;

namespace {

// Builds the data of a failed system call: path, error number and reason. The reason is passed as
// text instead of being asked from the system, so the expected sentences do not depend on platform
// or language. The detail is set last and stays None when the kind alone decides the sentence.
ErrorData fileData(const char *path, int code, const char *reason,
                   ErrorDetail detail = ErrorDetail::None) {
    ErrorData data = FileErrorData(path, code, reason);
    data.Detail = detail;
    return data;
}

} // namespace

// The window words the core's failures from their kind and data alone: the
// sentences it has always shown, whatever the core's own rendering says.
class ErrorMessagesTest : public QObject {
    Q_OBJECT
private slots:
    // Covers the failures that concern files, page text and options. The comparison is exact, so
    // the blank at the end of some sentences is part of what is expected.
    void eachFileFailureHasItsJapaneseSentence() {
        ErrorData nul = FileErrorData("/x/list.txt", ErrorDetail::NulByte);
        // The sentence quotes this number, so the case below expects "3 行目".
        nul.Line = 3;
        ErrorData temporary = fileData("/proc/kestrel-XXXXXX.sqlite", 13, "Permission denied",
                                       ErrorDetail::TemporaryFile);
        // For a temporary file the sentence names this folder and not the path, whose name is
        // still an unfilled pattern.
        temporary.Folder = "/proc";
        // The table holds finished Error objects, so whatever a case needs beyond path and reason
        // has to be set before it is listed, either above or in a lambda called on the spot.
        const struct {
            const char *what;
            Error error;
            QString message;
        } cases[] = {
            {"input file",
             Error(ErrorKind::InputFile, fileData("/x/a.sql", 2, "No such file or directory")),
             u"ファイル /x/a.sql は開けません。 No such file or directory "_s},
            {"input that is no file",
             Error(ErrorKind::InputFile, FileErrorData("/x/f", ErrorDetail::NotRegularFile)),
             u"ファイル /x/f は開けません。 通常のファイルではありません。 "_s},
            {"output file",
             Error(ErrorKind::OutputFile, fileData("/x/a.csv", 13, "Permission denied")),
             u"ファイル /x/a.csv を作成できません。 Permission denied"_s},
            {"output that is no file",
             Error(ErrorKind::OutputFile, FileErrorData("/dev/null", ErrorDetail::NotRegularFile)),
             u"ファイル /dev/null を作成できません。 Not a regular file"_s},
            {"output without a narrow name",
             Error(ErrorKind::OutputFile, FileErrorData("C:\\表.xlsx", ErrorDetail::NoNarrowName)),
             u"ファイル C:\\表.xlsx を作成できません。 "
             u"The name is not in this system's code page and has no short name"_s},
            {"temporary database", Error(ErrorKind::OutputFile, temporary),
             u"一時ファイルを作成できません。 /proc Permission denied"_s},
            {"write",
             Error(ErrorKind::WriteFailed, fileData("/dev/full", 28, "No space left on device")),
             u"ファイル /dev/full に書き込めません。 No space left on device"_s},
            {"closed already",
             Error(ErrorKind::WriteFailed, FileErrorData("/x/a.xlsx", ErrorDetail::ClosedAlready)),
             u"ファイル /x/a.xlsx は閉じられています。"_s},
            {"delete",
             Error(ErrorKind::DeleteFailed,
                   fileData("/t/k.sqlite", 2, "No such file or directory")),
             u"ファイル /t/k.sqlite を削除できません。 No such file or directory"_s},
            {"NUL byte", Error(ErrorKind::Decoding, nul),
             u"ファイル /x/list.txt は読み込めません。 3 行目に NUL 文字があります。 "_s},
            {"page encoding", Error(ErrorKind::Decoding, DetailData(ErrorDetail::PageEncoding)),
             u"HTMLの文字コードの変換に失敗しました。"_s},
            // The window's options, on its standard error in the command line's words.
            {"CA file that cannot be read",
             Error(ErrorKind::Option, fileData("/x/ca.pem", 2, "No such file or directory",
                                               ErrorDetail::CaFileUnreadable)),
             u"--ca-file /x/ca.pem cannot be read: No such file or directory"_s},
            {"CA file that is empty",
             Error(ErrorKind::Option, FileErrorData("/x", ErrorDetail::CaFileEmpty)),
             u"--ca-file /x is empty or a folder"_s},
            {"CA file without a certificate",
             Error(ErrorKind::Option, FileErrorData("/x/ca.pem", ErrorDetail::CaFileNoCertificate)),
             u"--ca-file /x/ca.pem holds no certificate (PEM)"_s},
            {"application id file that cannot be read",
             Error(ErrorKind::Option, fileData("/x/id.txt", 2, "No such file or directory",
                                               ErrorDetail::AppIdFileUnreadable)),
             u"The application id file /x/id.txt cannot be read: No such file or directory."_s},
            {"application id file that is no file",
             Error(ErrorKind::Option, FileErrorData("/dev/zero", ErrorDetail::AppIdFileNotRegular)),
             u"The application id file /dev/zero cannot be read: Not a regular file."_s},
            {"application id file with a long first line",
             Error(ErrorKind::Option,
                   [] {
                       // The lambda is called at once, which allows a further field to be set in
                       // the middle of the table. The 4096 in the sentence comes from Limit.
                       ErrorData data = FileErrorData("/x/id.txt", ErrorDetail::AppIdLineTooLong);
                       data.Limit = 4096;
                       return data;
                   }()),
             u"The application id file /x/id.txt cannot be used: its first line is longer than "
             u"4096 "
             u"bytes."_s},
            {"application id file without an id",
             Error(ErrorKind::Option, FileErrorData("/x/id.txt", ErrorDetail::AppIdFileEmpty)),
             u"The application id file /x/id.txt holds no application id on its first line."_s},
            // A path that looks like a placeholder stays as it is.
            {"path with %1",
             Error(ErrorKind::Decoding,
                   [] {
                       // The path contains what QString::arg takes for placeholders. Filling in
                       // the path first and the number in a second step would replace the %1
                       // inside the path and give /x/7%2.txt. The path must come out untouched,
                       // with 7 in its proper place.
                       ErrorData data = FileErrorData("/x/%1%2.txt", ErrorDetail::NulByte);
                       data.Line = 7;
                       return data;
                   }()),
             u"ファイル /x/%1%2.txt は読み込めません。 7 行目に NUL 文字があります。 "_s},
        };
        // Each case is checked twice: first the sentence alone, then the whole text of the error
        // box.
        for (const auto &c : cases) {
            QCOMPARE(JapaneseMessage(c.error), c.message);
            // The error box: no lead above a sentence the window words itself, the
            // general one above the English of an option.
            const QString lead =
                c.error.Kind() == ErrorKind::Option ? u"エラーが発生しました。\n\n"_s : QString();
            // The expected text uses DefaultErrorText too, so this line tests the lead and how the
            // parts are joined, while the wording itself is settled by the comparison above.
            QCOMPARE(ErrorText(c.error), lead + DefaultErrorText(c.message));
        }
    }

    // A database file that cannot be used as asked: the command line's words, as
    // the window has always shown them, under the database's lead.
    void eachCaseOfAKeptDatabaseHasItsSentence() {
        // Each case names a detail and, where the sentence needs more than that, a function that
        // fills in the rest. Lambdas without captures convert to the plain function pointer, and
        // nullptr means that detail and path are enough.
        const struct {
            const char *what;
            ErrorDetail detail;
            void (*fill)(ErrorData &);
            QString message;
        } cases[] = {
            {"in use", ErrorDetail::DatabaseInUse, nullptr,
             u"The database /x/run.db is in use by another Kestrel run; wait until it ends."_s},
            {"lock", ErrorDetail::LockFailed,
             [](ErrorData &data) {
                 // Only the system's message appears in the sentence; the number is carried along
                 // but not printed.
                 data.Errno = 37;
                 data.SystemMessage = "No locks available";
             },
             u"The database /x/run.db cannot be locked: No locks available"_s},
            {"read-only", ErrorDetail::NotWritable,
             [](ErrorData &data) {
                 data.Errno = 13;
                 data.SystemMessage = "Permission denied";
             },
             u"The database /x/run.db cannot be written: Permission denied"_s},
            {"unopenable", ErrorDetail::NotOpenable,
             [](ErrorData &data) {
                 data.Errno = 21;
                 data.SystemMessage = "Is a directory";
             },
             u"The database /x/run.db cannot be opened: Is a directory"_s},
            {"uncreatable by the system", ErrorDetail::NotCreatable,
             [](ErrorData &data) {
                 // This case and the next share one detail and differ in where the reason comes
                 // from. Here the system's message is set and closes the sentence; in the next it
                 // is the engine's message.
                 data.Errno = 2;
                 data.SystemMessage = "No such file or directory";
             },
             u"The database /x/run.db cannot be created: No such file or directory"_s},
            {"uncreatable by the engine", ErrorDetail::NotCreatable,
             [](ErrorData &data) { data.EngineMessage = "out of memory"; },
             u"The database /x/run.db cannot be created: out of memory"_s},
            {"unusable", ErrorDetail::NotUsable,
             [](ErrorData &data) { data.EngineMessage = "database is locked"; },
             u"The database /x/run.db cannot be used: database is locked"_s},
            {"no file", ErrorDetail::NotRegularFile, nullptr,
             u"The database /x/run.db is not a regular file."_s},
            {"unreadable", ErrorDetail::Unreadable, nullptr,
             u"The database /x/run.db cannot be read."_s},
            {"not a database", ErrorDetail::NotADatabase, nullptr,
             u"The file /x/run.db is not a Kestrel database (not a database); it was left as it is."_s},
            {"another program's", ErrorDetail::OtherProgramsDatabase, nullptr,
             u"The file /x/run.db is not a Kestrel database (another program's database); it was left as it is."_s},
            {"another program's tables", ErrorDetail::OtherProgramsTables, nullptr,
             u"The file /x/run.db is not a Kestrel database (its tables are not Kestrel's); it was left as it is."_s},
            {"unstamped and unreadable", ErrorDetail::NotKestrel,
             [](ErrorData &data) { data.EngineMessage = "file is not a database"; },
             u"The file /x/run.db is not a Kestrel database (file is not a database); it was left as it is."_s},
            {"newer", ErrorDetail::NewerSchema, [](ErrorData &data) { data.Version = 3; },
             u"The database /x/run.db was made by a newer Kestrel (schema 3); it was left as it is."_s},
            {"cut short", ErrorDetail::ShorterThanHeader, nullptr,
             u"The database /x/run.db is damaged (the file is shorter than its header says); it was left as it is."_s},
            {"check without answer", ErrorDetail::CheckUnanswered, nullptr,
             u"The database /x/run.db is damaged (no answer); it was left as it is."_s},
            {"damaged", ErrorDetail::Damaged,
             [](ErrorData &data) { data.EngineMessage = "row 3 missing from index; and 2 more"; },
             u"The database /x/run.db is damaged (row 3 missing from index; and 2 more); it was left as it is."_s},
            {"upgrade copy", ErrorDetail::UpgradeCopyFailed,
             [](ErrorData &data) {
                 // This sentence needs two values besides the path: the copy's name in the middle
                 // and the engine's reason in brackets.
                 data.EngineMessage = "disk I/O error";
                 data.Copy = "/x/run.db.before-upgrade";
             },
             u"The database /x/run.db cannot be upgraded: its copy /x/run.db.before-upgrade cannot be made (disk I/O error); it was left as it is."_s},
            {"no Kestrel data", ErrorDetail::NoKestrelData, nullptr,
             u"The file /x/run.db holds no Kestrel data; it was left as it is."_s},
        };
        // The path, the kind and the lead are the same for the whole table, so they are given here
        // once instead of in each row.
        for (const auto &c : cases) {
            // Made anew in each round, so a field set for one case, such as an engine message,
            // cannot slip into the sentence of the next.
            ErrorData data;
            data.Detail = c.detail;
            data.Path = "/x/run.db";
            // Rows without further data hold nullptr, and calling that would crash.
            if (c.fill)
                c.fill(data);
            // Built after fill has run, so that the error carries the fields the case has set.
            const Error error(ErrorKind::KeptDatabase, data);
            QCOMPARE(JapaneseMessage(error), c.message);
            QCOMPARE(ErrorText(error),
                     u"データベースの処理に失敗しました。\n\n"_s + DefaultErrorText(c.message));
        }
        // Kept apart from the table because there is no path here: nothing is open, so the
        // sentence names no file.
        QCOMPARE(JapaneseMessage(
                     Error(ErrorKind::KeptDatabase, DetailData(ErrorDetail::NoDatabaseOpen))),
                 u"No database is open to be saved."_s);
    }

    // A store list's line that reaches the error box: its number and why, as the
    // window has always shown it.
    void aBadLineOfAStoreListIsToldByItsNumber() {
        // The sentence takes its number from Line and the host from Host, which is the store host
        // that was expected. The foreign address in LineText is not quoted.
        ErrorData data = DetailData(ErrorDetail::OtherStoreHost);
        data.Line = 4;
        data.LineText = "http://elsewhere.example/x/";
        data.Host = "store.example";
        QCOMPARE(JapaneseMessage(Error(ErrorKind::StoreList, data)),
                 u"line 4: a URL on another host than the store host store.example"_s);
        data = DetailData(ErrorDetail::StoreIdTooLong);
        // The 255 in the sentence is read from here, not fixed in the text.
        data.Limit = 255;
        QCOMPARE(JapaneseMessage(Error(ErrorKind::StoreList, data)),
                 u"a store id longer than 255 bytes"_s);
    }

    // A run's database whose disk filled up says so by its data, whatever the engine's words.
    void aFullDiskUnderTheRunsStoreIsToldAsSuch() {
        // The engine speaks only of an I/O error and says nothing about space. The DiskFull detail
        // alone selects the Japanese advice, with the engine's words below it and a period added.
        ErrorData full;
        full.EngineMessage = "disk I/O error";
        full.Detail = ErrorDetail::DiskFull;
        QCOMPARE(ErrorText(Error(ErrorKind::StoreKeeping, "disk I/O error", full)),
                 u"ディスクがいっぱいのため、データベースに書き込めませんでした。"
                 u"ディスクの空きを増やしてからやり直してください。\n\ndisk I/O error."_s);
    }

    // The lead goes by the kind of failure, not by the letters of its text: a
    // path in Japanese does not make the engine's English a Japanese sentence.
    void aJapanesePathKeepsTheLeadOfTheFailure() {
        // Made from a kind and a text, without separate data, so the text itself is shown. The
        // kind selects the database lead even though the path holds Japanese characters.
        const Error kept(ErrorKind::KeptDatabase, "The database /home/山田/run.db is damaged");
        QCOMPARE(
            ErrorText(kept),
            u"データベースの処理に失敗しました。\n\nThe database /home/山田/run.db is damaged."_s);
        // CurrentFailureText works on the exception being handled at that moment, so it has to be
        // called inside a catch block, and the test throws one for it.
        try {
            throw std::runtime_error("cannot open /home/山田/a");
        } catch (...) {
            // A std::runtime_error has no kind, so the general lead stands above its text, which
            // again gains a closing period.
            QCOMPARE(CurrentFailureText(),
                     u"エラーが発生しました。\n\ncannot open /home/山田/a."_s);
        }
    }
};

// Only strings are built here, so the main function without a GUI is enough and the test needs no
// display.
QTEST_GUILESS_MAIN(ErrorMessagesTest)
#include "ErrorMessagesTest.moc"

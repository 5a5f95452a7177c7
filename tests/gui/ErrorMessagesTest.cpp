#include "app/seams/ErrorMessages.h"
#include "app/seams/ErrorDisplay.h"
#include "text/Error.h"

#include <QTest>

using namespace kestrel;
using namespace Qt::StringLiterals;

namespace {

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
    void eachFileFailureHasItsJapaneseSentence() {
        ErrorData nul = FileErrorData("/x/list.txt", ErrorDetail::NulByte);
        nul.Line = 3;
        ErrorData temporary = fileData("/proc/kestrel-XXXXXX.sqlite", 13, "Permission denied",
                                       ErrorDetail::TemporaryFile);
        temporary.Folder = "/proc";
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
            // A path that looks like a placeholder stays as it is.
            {"path with %1",
             Error(ErrorKind::Decoding,
                   [] {
                       ErrorData data = FileErrorData("/x/%1%2.txt", ErrorDetail::NulByte);
                       data.Line = 7;
                       return data;
                   }()),
             u"ファイル /x/%1%2.txt は読み込めません。 7 行目に NUL 文字があります。 "_s},
        };
        for (const auto &c : cases) {
            QCOMPARE(JapaneseMessage(c.error), c.message);
            // The error box: no lead above a sentence the window words itself, the
            // general one above the English of an option.
            const QString lead =
                c.error.Kind() == ErrorKind::Option ? u"エラーが発生しました。\n\n"_s : QString();
            QCOMPARE(ErrorText(c.error), lead + DefaultErrorText(c.message));
        }
    }

    // A run's database whose disk filled up says so by its data, whatever the engine's words.
    void aFullDiskUnderTheRunsStoreIsToldAsSuch() {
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
        const Error kept(ErrorKind::KeptDatabase, "The database /home/山田/run.db is damaged");
        QCOMPARE(
            ErrorText(kept),
            u"データベースの処理に失敗しました。\n\nThe database /home/山田/run.db is damaged."_s);
        try {
            throw std::runtime_error("cannot open /home/山田/a");
        } catch (...) {
            QCOMPARE(CurrentFailureText(),
                     u"エラーが発生しました。\n\ncannot open /home/山田/a."_s);
        }
    }
};

QTEST_GUILESS_MAIN(ErrorMessagesTest)
#include "ErrorMessagesTest.moc"

/*
 * Checks the words and the exit status that cli::ReportFailure gives for a failure, by running
 * tables of cases through it. The first test throws failures of many kinds and catches them as a
 * command would; the other two build the errors directly, one for the cases of a kept database,
 * one for the bad lines of a store list. Expected lines are compared whole, with their line break,
 * so a change of wording or punctuation in the reporter must be made here too. The tables share no
 * state, and a row can be added or moved freely.
 */
#include "app/cli/Failure.h"
#include "export/OutputFile.h"
#include "text/FileIO.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <stdexcept>

using namespace kestrel;

// What the command line prints for a failure that ends a command, and its exit
// status: what was given cannot be used is 2, any other failure 1.
TEST(CommandFailure, EachFailureHasItsLineAndExitStatus)
{
    // Most rows throw an error made by hand, so the paths in them need not exist. The two input
    // file rows do touch the disk: ReadFileBytes needs a folder that is missing, and RegularFile
    // is given the root folder. The missing file's line also holds the system's own text for the
    // error, so that row depends on the system giving it in these English words.
    const struct {
        const char* what;
        std::function<void()> fail;
        std::string line;
        int status;
    } cases[] = {
        {"target that cannot be created", [] { throw CannotCreateError("/x/a.csv", 13, "Permission denied"); },
         "The file /x/a.csv cannot be created: Permission denied\n", 1},
        {"special target", [] { throw CannotCreateError("/dev/null", 0, "Not a regular file"); },
         "The file /dev/null cannot be created: Not a regular file\n", 1},
        {"target that cannot be written to", [] { throw CannotWriteError("/x/a.csv", 28, "No space left on device"); },
         "The file /x/a.csv cannot be written to: No space left on device\n", 1},
        {"target closed already", [] { throw ClosedFileError("/x/a.xlsx"); },
         "The file /x/a.xlsx cannot be written to: Closed already\n", 1},
        {"input file that is missing", [] { ReadFileBytes("/no-such-folder-kestrel/a.html"); },
         "The file /no-such-folder-kestrel/a.html cannot be opened: No such file or directory\n", 1},
        {"input file that is a folder", [] { RegularFile("/"); }, "The file / cannot be opened: Not a regular file\n",
         1},
        {"temporary database that cannot be deleted",
         [] {
             // The error carries both a message and data about the file. The expected line is
             // built from the data's path and system text, and nothing of the message may show.
             // The row "input file, no path" is the counterpart: it has a message alone, which
             // must come out unchanged, down to the blank at its end.
             throw Error(ErrorKind::DeleteFailed, "ファイル /t/k.sqlite を削除できません。 x",
                         FileErrorData("/t/k.sqlite", 13, "Permission denied"));
         },
         "The file /t/k.sqlite cannot be deleted: Permission denied\n", 1},
        {"line of a store list with a NUL byte",
         [] {
             ErrorData data = FileErrorData("/x/list.txt", ErrorDetail::NulByte);
             data.Line = 3;
             throw Error(ErrorKind::Decoding, data);
         },
         "The file /x/list.txt cannot be read: line 3: a NUL byte, which no text holds.\n", 1},
        {"temporary database that cannot be made",
         [] {
             // This form of FileErrorData takes the error's code and text, so the detail is added
             // afterwards. Folder is filled as well, but the expected line names the full path,
             // with its XXXXXX, and does not mention the folder separately.
             ErrorData data = FileErrorData("/proc/kestrel-XXXXXX.sqlite", 13, "Permission denied");
             data.Detail = ErrorDetail::TemporaryFile;
             data.Folder = "/proc";
             throw Error(ErrorKind::OutputFile, data);
         },
         "The file /proc/kestrel-XXXXXX.sqlite cannot be created: Permission denied\n", 1},
        {"workbook name without a narrow form", [] { throw CannotCreateError("/x/a.xlsx", ErrorDetail::NoNarrowName); },
         "The file /x/a.xlsx cannot be created: The name is not in this system's code page and has no short name\n", 1},
        {"target that is no file", [] { throw CannotCreateError("/dev/zero", ErrorDetail::NotRegularFile); },
         "The file /dev/zero cannot be created: Not a regular file\n", 1},
        // A page's bytes, told as the run's log and journal keep it.
        {"page encoding", [] { throw Error(ErrorKind::Decoding, DetailData(ErrorDetail::PageEncoding)); },
         "HTMLの文字コードの変換に失敗しました。\n", 1},
        {"CA file that cannot be read",
         [] {
             // The detail chooses the wording, here one that names the option instead of "The
             // file". The kind decides the status: a missing input file above has the same system
             // text and ends with 1, while this one is an option that cannot be used and ends with
             // 2.
             ErrorData data = FileErrorData("/x/ca.pem", 2, "No such file or directory");
             data.Detail = ErrorDetail::CaFileUnreadable;
             throw Error(ErrorKind::Option, data);
         },
         "--ca-file /x/ca.pem cannot be read: No such file or directory\n", 2},
        {"CA file that is empty", [] { throw Error(ErrorKind::Option, FileErrorData("/x", ErrorDetail::CaFileEmpty)); },
         "--ca-file /x is empty or a folder\n", 2},
        {"CA file without a certificate",
         [] { throw Error(ErrorKind::Option, FileErrorData("/x/ca.pem", ErrorDetail::CaFileNoCertificate)); },
         "--ca-file /x/ca.pem holds no certificate (PEM)\n", 2},
        {"application id file that cannot be read",
         [] {
             // Same code and system text as for the CA file; the detail alone leads to another
             // sentence. This one ends in a full stop and the CA file's does not, and the
             // comparison is exact.
             ErrorData data = FileErrorData("/x/id.txt", 2, "No such file or directory");
             data.Detail = ErrorDetail::AppIdFileUnreadable;
             throw Error(ErrorKind::Option, data);
         },
         "The application id file /x/id.txt cannot be read: No such file or directory.\n", 2},
        {"application id file that is no file",
         [] { throw Error(ErrorKind::Option, FileErrorData("/dev/zero", ErrorDetail::AppIdFileNotRegular)); },
         "The application id file /dev/zero cannot be read: Not a regular file.\n", 2},
        {"application id file with a long first line",
         [] {
             // No file is read here, so the row does not test where the limit lies. It shows that
             // the number in the text comes from Limit: 4096 in the data, "longer than 4096 bytes"
             // in the line.
             ErrorData data = FileErrorData("/x/id.txt", ErrorDetail::AppIdLineTooLong);
             data.Limit = 4096;
             throw Error(ErrorKind::Option, data);
         },
         "The application id file /x/id.txt cannot be used: its first line is longer than 4096 bytes.\n", 2},
        {"application id file without an id",
         [] { throw Error(ErrorKind::Option, FileErrorData("/x/id.txt", ErrorDetail::AppIdFileEmpty)); },
         "The application id file /x/id.txt holds no application id on its first line.\n", 2},
        {"kept database in use", [] { throw Error(ErrorKind::KeptDatabase, "The database run.db is in use"); },
         "The database run.db is in use\n", 2},
        {"rules file", [] { throw Error(ErrorKind::Rules, "rules.json: Store.Fields: not an object"); },
         "rules.json: Store.Fields: not an object\n", 2},
        {"option", [] { throw Error(ErrorKind::Option, "The CA file ca.pem cannot be read."); },
         "The CA file ca.pem cannot be read.\n", 2},
        {"store list", [] { throw Error(ErrorKind::StoreList, "stores.txt: line 3: not a store"); },
         "stores.txt: line 3: not a store\n", 2},
        // A message without its file in the data keeps its words, whatever their language.
        {"input file, no path", [] { throw Error(ErrorKind::InputFile, "ファイル a.html は開けません。 x "); },
         "ファイル a.html は開けません。 x \n", 1},
        {"database", [] { throw Error(ErrorKind::DiskFull, "database or disk is full"); }, "database or disk is full\n",
         1},
        {"not the core's", [] { throw std::runtime_error("Invalid URL"); }, "Invalid URL\n", 1},
    };
    // The expectations below do not end the test when they fail, so one run shows all the rows
    // that are wrong.
    for (const auto& c : cases) {
        // Names the row in the output of a failed expectation; without it, rows that expect the
        // same status could not be told apart there.
        SCOPED_TRACE(c.what);
        std::ostringstream err;
        // A value that no row expects. If fail returns without throwing, the status stays -1 and
        // err stays empty, so both expectations fail instead of the row passing unnoticed.
        int status = -1;
        try {
            c.fail();
        } catch (const std::exception& e) {
            // Caught by reference to the base class, so the error keeps its own type on the way to
            // the reporter. The same path serves the last row, whose std::runtime_error carries no
            // kind or data: its message is printed as it is, with status 1.
            status = cli::ReportFailure(err, e);
        }
        EXPECT_EQ(err.str(), c.line);
        EXPECT_EQ(status, c.status);
    }
}

// A database file that cannot be used as asked is told by its case, with its path.
TEST(CommandFailure, EachCaseOfAKeptDatabaseHasItsLine)
{
    // The path is the same for all rows, so a row holds just its detail and what else its sentence
    // needs. fill is a plain function pointer, which a lambda converts to only if it captures
    // nothing; it is null where the path is enough.
    const struct {
        const char* what;
        ErrorDetail detail;
        void (*fill)(ErrorData&);
        std::string line;
    } cases[] = {
        {"in use", ErrorDetail::DatabaseInUse, nullptr,
         "The database /x/run.db is in use by another Kestrel run; wait until it ends.\n"},
        {"lock", ErrorDetail::LockFailed,
         [](ErrorData& data) {
             // The system's text ends the sentence, after the colon. The number is set as a real
             // failure would have it, but it appears in no expected line.
             data.Errno = 37;
             data.SystemMessage = "No locks available";
         },
         "The database /x/run.db cannot be locked: No locks available\n"},
        {"read-only", ErrorDetail::NotWritable,
         [](ErrorData& data) {
             data.Errno = 13;
             data.SystemMessage = "Permission denied";
         },
         "The database /x/run.db cannot be written: Permission denied\n"},
        {"unopenable", ErrorDetail::NotOpenable,
         [](ErrorData& data) {
             // The engine's text takes the same place in the cases where the database engine is
             // the one that failed, such as "unusable" below.
             data.Errno = 21;
             data.SystemMessage = "Is a directory";
         },
         "The database /x/run.db cannot be opened: Is a directory\n"},
        {"uncreatable by the system", ErrorDetail::NotCreatable,
         [](ErrorData& data) {
             // NotCreatable has two rows because its reason can come from two sources: here from
             // the system, in the next row from the engine. The sentence up to the colon is the
             // same, so the reporter has to use whichever text was filled in.
             data.Errno = 2;
             data.SystemMessage = "No such file or directory";
         },
         "The database /x/run.db cannot be created: No such file or directory\n"},
        {"uncreatable by the engine", ErrorDetail::NotCreatable,
         [](ErrorData& data) { data.EngineMessage = "out of memory"; },
         "The database /x/run.db cannot be created: out of memory\n"},
        {"unusable", ErrorDetail::NotUsable, [](ErrorData& data) { data.EngineMessage = "database is locked"; },
         "The database /x/run.db cannot be used: database is locked\n"},
        {"no file", ErrorDetail::NotRegularFile, nullptr, "The database /x/run.db is not a regular file.\n"},
        {"unreadable", ErrorDetail::Unreadable, nullptr, "The database /x/run.db cannot be read.\n"},
        {"not a database", ErrorDetail::NotADatabase, nullptr,
         "The file /x/run.db is not a Kestrel database (not a database); it was left as it is.\n"},
        {"another program's", ErrorDetail::OtherProgramsDatabase, nullptr,
         "The file /x/run.db is not a Kestrel database (another program's database); it was left as it is.\n"},
        {"another program's tables", ErrorDetail::OtherProgramsTables, nullptr,
         "The file /x/run.db is not a Kestrel database (its tables are not Kestrel's); it was left as it is.\n"},
        {"unstamped and unreadable", ErrorDetail::NotKestrel,
         [](ErrorData& data) { data.EngineMessage = "file is not a database"; },
         "The file /x/run.db is not a Kestrel database (file is not a database); it was left as it is.\n"},
        {"newer", ErrorDetail::NewerSchema, [](ErrorData& data) { data.Version = 3; },
         "The database /x/run.db was made by a newer Kestrel (schema 3); it was left as it is.\n"},
        {"cut short", ErrorDetail::ShorterThanHeader, nullptr,
         "The database /x/run.db is damaged (the file is shorter than its header says); it was left as it is.\n"},
        {"check without answer", ErrorDetail::CheckUnanswered, nullptr,
         "The database /x/run.db is damaged (no answer); it was left as it is.\n"},
        {"damaged", ErrorDetail::Damaged,
         [](ErrorData& data) { data.EngineMessage = "row 3 missing from index; and 2 more"; },
         "The database /x/run.db is damaged (row 3 missing from index; and 2 more); it was left as it is.\n"},
        {"upgrade copy", ErrorDetail::UpgradeCopyFailed,
         [](ErrorData& data) {
             // The one case with two paths: the database that was to be upgraded and the copy that
             // could not be made. Both must be in the line, with the engine's reason in brackets.
             data.EngineMessage = "disk I/O error";
             data.Copy = "/x/run.db.before-upgrade";
         },
         "The database /x/run.db cannot be upgraded: its copy /x/run.db.before-upgrade cannot be made (disk I/O "
         "error); it was left as it is.\n"},
        {"no Kestrel data", ErrorDetail::NoKestrelData, nullptr,
         "The file /x/run.db holds no Kestrel data; it was left as it is.\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // New for each row, so a message or number that one row's fill sets cannot reach the next.
        ErrorData data;
        data.Detail = c.detail;
        data.Path = "/x/run.db";
        // Runs after the detail and the path are set, so a row could still replace them; the rows
        // here just add to them.
        if (c.fill)
            c.fill(data);
        std::ostringstream err;
        // The error is handed over without being thrown, which is enough for the reporter. The
        // status is 2 in every case, damage and engine failures included, because the kind decides
        // it: the database that was given cannot be used. The detail NotRegularFile also shows
        // that the kind counts for the words, since here the sentence speaks of a database and for
        // an output file of a file that cannot be created.
        EXPECT_EQ(cli::ReportFailure(err, Error(ErrorKind::KeptDatabase, data)), 2);
        EXPECT_EQ(err.str(), c.line);
    }
    // Stands outside the table because it has no path: the loop gives one to every row, and this
    // sentence must do without.
    std::ostringstream err;
    cli::ReportFailure(err, Error(ErrorKind::KeptDatabase, DetailData(ErrorDetail::NoDatabaseOpen)));
    EXPECT_EQ(err.str(), "No database is open to be saved.\n");
}

// A store list's line that names no store: the list, the line's number and why.
TEST(CommandFailure, EachBadLineOfAStoreListHasItsLine)
{
    // Rows hold no name of their own, so the expected line serves as the trace. Each line opens
    // with the list's path and the line's number, so that a user can go straight to the place.
    const struct {
        ErrorDetail detail;
        std::string line;
    } cases[] = {
        {ErrorDetail::NulInLine, "/x/stores.txt: line 3: a NUL byte: not a text file\n"},
        {ErrorDetail::NotAStoreLine,
         "/x/stores.txt: line 3: neither a store id (letters, digits, \".\", \"_\", \"-\") nor a store URL\n"},
        {ErrorDetail::OtherStoreHost,
         "/x/stores.txt: line 3: a URL on another host than the store host store.example\n"},
        {ErrorDetail::NoStoreIdInUrl,
         "/x/stores.txt: line 3: a store URL without a store id as its first path segment\n"},
        {ErrorDetail::StoreIdTooLong, "/x/stores.txt: line 3: a store id longer than 255 bytes\n"},
        {ErrorDetail::TooManyStoreIds, "/x/stores.txt: line 3: more than 4 GiB of store ids\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        // Every row gets the same full set of data, and the detail decides which parts are used.
        // Host shows in the line about another host alone, and Limit in the one about a long id,
        // as 255 bytes. The line about too many ids must keep its own 4 GiB although Limit is 255
        // there too.
        ErrorData data = DetailData(c.detail);
        data.Path = "/x/stores.txt";
        data.Line = 3;
        // The offending text itself appears in no expected line, so a reporter that started to
        // print it would fail here.
        data.LineText = "ftp://x";
        data.Host = "store.example";
        data.Limit = 255;
        std::ostringstream err;
        // A bad line makes the list as given unusable, hence 2 for all these cases. The NUL byte
        // in the first test, which is reported under the kind Decoding, ends with 1 and has other
        // words.
        EXPECT_EQ(cli::ReportFailure(err, Error(ErrorKind::StoreList, data)), 2);
        EXPECT_EQ(err.str(), c.line);
    }
}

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
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::ostringstream err;
        int status = -1;
        try {
            c.fail();
        } catch (const std::exception& e) {
            status = cli::ReportFailure(err, e);
        }
        EXPECT_EQ(err.str(), c.line);
        EXPECT_EQ(status, c.status);
    }
}

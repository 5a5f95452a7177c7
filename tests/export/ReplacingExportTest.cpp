// The export as the commands use it: written beside the target and renamed over it
// once complete, and the target tried before a run.
#include "export/CsvExporter.h"
#include "export/OutputFile.h"
#include "export/ReplacingFile.h"
#include "http/Hosts.h"
#include "pages/StorePage.h"
#include "store/CheckListTable.h"
#include "store/Database.h"
#include "store/Sqlite.h"
#include "support/ErrorKind.h"
#include "support/SessionAccess.h"
#include "support/TempDir.h"
#include "text/FileIO.h"

#include "TestPaths.h"

#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

using namespace kestrel;
using kestrel::test::readAll;
using kestrel::test::TempDir;
namespace fs = std::filesystem;

namespace {

// A set compares equal whatever order the directory is read in, and a leftover temporary file
// shows up as an extra name. Subfolders count as names too, but are not entered.
std::set<std::string> namesIn(const fs::path &folder)
{
    std::set<std::string> names;
    for (const auto &entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

// stat follows symbolic links, so a link gives the mode of the file it names. The mask 07777 drops
// the file type bits: a regular file with st_mode 0100640 gives 0640.
unsigned modeOf(const fs::path &path)
{
    struct stat info {};
    ::stat(path.c_str(), &info);
    return info.st_mode & 07777;
}

// Each test starts with its own connected database of 300 stores under sub-category 2494 and an
// empty folder. No store lies under 2495 until a test inserts one, so exports of {2494, 2495} also
// pass through an empty sub-category.
class ReplacingExport : public ::testing::Test {
protected:
    void SetUp() override
    {
        database.Connect();
        // Enough stores for more than 64 KiB of CSV.
        for (int i = 0; i < 300; ++i) {
            StoreRecord page;
            page.StoreUrl = "http://" + StoreHost() + "/shop" + std::to_string(i) + "/";
            page.CompanyName = "株式会社テスト" + std::to_string(i);
            // The comma, the quotes and the line break make the field one that CSV has to quote.
            // With at least 300 bytes here in each of 300 stores, this column alone passes 90,000
            // bytes, above the 65,536 the full-disk test needs.
            page.StoreIntroduction = std::string(300, 'x') + ", \"quoted\"\nline";
            test::InsertStore(database, page, 2494);
        }
        // Puts one of the 300 stores on the check list, so the compared bytes cover a listed store
        // as well as unlisted ones.
        CheckListTable(database.Connection()).Replace({"shop3"});
    }

    // The bytes Save writes for the same stores.
    std::string directBytes()
    {
        // The reference is removed again before returning, because the tests compare the whole
        // content of this folder afterwards.
        const fs::path reference = dir / "reference.csv";
        CsvExporter().Save(reference.string(), {2494, 2495}, database);
        std::string bytes = readAll(reference);
        fs::remove(reference);
        return bytes;
    }

    Database database{KESTREL_SCRIPT_DIR};
    TempDir dir;
};

} // namespace

// Runs SaveReplacing against a missing target, an existing one and a symbolic link, and holds each
// result against the bytes of a plain Save. The folder is listed once at the end, so a temporary
// file left by any of the three runs would show.
TEST_F(ReplacingExport, WritesTheSameBytesAndLeavesOnlyTheTarget)
{
    const std::string expected = directBytes();
    const fs::path fresh = dir / "new.csv";
    CsvExporter().SaveReplacing(fresh.string(), {2494, 2495}, database);
    EXPECT_EQ(readAll(fresh), expected);
    // The mode a file created by open(..., 0666) gets under the umask.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    // The umask can only be read by setting it, hence the pair of calls that sets 0 and puts the
    // old value straight back. With a umask of 022 the expected mode is 0644.
    EXPECT_EQ(modeOf(fresh), 0666u & ~mask);

    // An existing file gets the new content and keeps its mode, as truncating it would.
    const fs::path existing = dir.write("old.csv", std::string(100000, 'z'));
    ::chmod(existing.c_str(), 0640);
    CsvExporter().SaveReplacing(existing.string(), {2494, 2495}, database);
    EXPECT_EQ(readAll(existing), expected);
    EXPECT_EQ(modeOf(existing), 0640u);

    // Through a symbolic link the file it names is replaced, and the link stays.
    const fs::path link = dir / "link.csv";
    fs::create_symlink(existing, link);
    // Emptied first, so that the old content from the previous export cannot pass for the result
    // of the export through the link.
    fs::resize_file(existing, 0);
    CsvExporter().SaveReplacing(link.string(), {2494, 2495}, database);
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(readAll(existing), expected);

    EXPECT_EQ(namesIn(dir.path()), (std::set<std::string>{"new.csv", "old.csv", "link.csv"}));
}

// Makes the query break after rows of 2494 have already been read, then checks that an existing
// target keeps its content and a missing one does not appear.
TEST_F(ReplacingExport, AFailureLeavesTheTargetAsItWasAndNoTemporaryFile)
{
    const fs::path target = dir.write("keep.csv", "old content\r\n");
    // Gives 2495 a row, without which the failing branch of the view below would not be evaluated
    // and the export would succeed.
    StoreRecord other;
    other.StoreUrl = "http://" + StoreHost() + "/other/";
    test::InsertStore(database, other, 2495);
    // The second sub-category's rows fail part-way (abs() of the smallest integer).
    for (const char *sql : {"alter table STORES rename to STORES_DATA",
                            "create view STORES as select STORE_ID, SUB_CATEGORY_ID, STORE_URL, case when "
                            "SUB_CATEGORY_ID=2495 then abs(STORE_ID-STORE_ID-9223372036854775807-1) else COMPANY_NAME "
                            "end as COMPANY_NAME, STORE_NAME, STORE_NAME_KANA, STORE_INTRODUCTION, ZIP_CODE, ADDRESS, "
                            "PHONE_NUMBER, FAX_NUMBER, SALE_PERSON, INQUIRY_WINDOW, INQUIRY_ZIP_CODE, "
                            "INQUIRY_ADDRESS, "
                            "INQUIRY_PHONE_NUMBER, INQUIRY_FAX_NUMBER, INQUIRY_EMAIL_ADDRESS, BUSINESS_DAY, URL "
                            "from STORES_DATA"}) {
        // The order matters: the table has to give up its name before the view can take it. For a
        // row of 2495, STORE_ID-STORE_ID is 0, so the argument becomes -9223372036854775808, whose
        // absolute value does not fit in 64 bits, and SQLite reports an integer overflow.
        test::ExecuteSql(database, sql);
    }
    const fs::path absent = dir / "absent.csv";
    for (const fs::path &file : {target, absent}) {
        SCOPED_TRACE(file.string());
        EXPECT_THROW_KIND(CsvExporter().SaveReplacing(file.string(), {2494, 2495}, database), ErrorKind::Database);
        // A statement still open after the exception would keep its hold on the session.
        EXPECT_FALSE(test::StatementOpen(database));
    }
    EXPECT_EQ(readAll(target), "old content\r\n");
    EXPECT_EQ(namesIn(dir.path()), std::set<std::string>{"keep.csv"});
}

TEST_F(ReplacingExport, AFullDiskLeavesTheTargetAsItWas)
{
    // A file system of 64 KiB of its own; only the superuser may mount one.
    const fs::path small = dir / "small";
    fs::create_directory(small);
    if (::mount("kestrel-test", small.c_str(), "tmpfs", 0, "size=64k") != 0)
        GTEST_SKIP() << "cannot mount a small tmpfs here (" << std::strerror(errno)
                     << "); the full-disk case needs root or CAP_SYS_ADMIN";
    // Unmounts on each way out, including the early return of a failed ASSERT. It runs before the
    // fixture's folder is destroyed, and MNT_DETACH lets it succeed even while something in the
    // mount is still in use.
    struct Unmount {
        fs::path at;
        ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
    } unmount{small};

    const std::string expected = directBytes();
    // The test's precondition: content that fitted into the 64 KiB would raise no error at all.
    ASSERT_GT(expected.size(), 64u * 1024u);
    const fs::path target = small / "out.csv";
    {
        // The unnamed stream is destroyed at the end of the statement, so the old content is
        // written and closed before the export begins.
        std::ofstream(target, std::ios::binary) << "old content\r\n";
    }
    try {
        CsvExporter().SaveReplacing(target.string(), {2494, 2495}, database);
        ADD_FAILURE() << "no error on a full disk";
    } catch (const Error &e) {
        EXPECT_EQ(e.Kind(), ErrorKind::WriteFailed);
        // The error has to name the target the caller asked for, not the temporary file where the
        // write really failed.
        EXPECT_EQ(e.Data().Path, target.string());
        EXPECT_EQ(e.Data().Errno, ENOSPC);
    }
    EXPECT_EQ(readAll(target), "old content\r\n");
    EXPECT_EQ(namesIn(small), std::set<std::string>{"out.csv"});
    EXPECT_FALSE(test::StatementOpen(database));
}

TEST(CheckCanCreate, RefusesWhatCannotBeCreatedAndLeavesNothing)
{
    const TempDir dir;
    const fs::path folder = dir / "folder";
    fs::create_directory(folder);
    const fs::path plain = dir.write("plain.txt", "keep");
    // Three different obstacles: the target is itself a folder, its folder does not exist, and its
    // parent is a plain file.
    for (const fs::path &target : {folder, dir / "missing" / "out.csv", plain / "out.csv"}) {
        SCOPED_TRACE(target.string());
        try {
            CheckCanCreate(target);
            ADD_FAILURE() << "no error";
        } catch (const Error &e) {
            EXPECT_EQ(e.Kind(), ErrorKind::OutputFile);
            EXPECT_EQ(e.Data().Path, target.string());
            EXPECT_NE(e.Data().SystemMessage, "");
        }
    }
    // Neither a new target nor an existing one is touched.
    CheckCanCreate(dir / "new.csv");
    CheckCanCreate(plain);
    EXPECT_EQ(readAll(plain), "keep");
    // The missing "new.csv" shows that a successful check leaves no file behind either.
    EXPECT_EQ(namesIn(dir.path()), (std::set<std::string>{"folder", "plain.txt"}));
    EXPECT_TRUE(fs::is_empty(folder));

    // A FIFO would block the export for ever, a device cannot be replaced: both are
    // refused at once, without being opened (a FIFO's open would wait for a reader).
    const fs::path fifo = dir / "out.fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const fs::path linkToFifo = dir / "link.csv";
    fs::create_symlink(fifo, linkToFifo);
    // The link has to be judged by the FIFO it leads to, since its own name looks like an ordinary
    // CSV file.
    for (const fs::path &special : {fifo, linkToFifo, fs::path("/dev/null")}) {
        SCOPED_TRACE(special.string());
        try {
            CheckCanCreate(special);
            ADD_FAILURE() << "accepted";
        } catch (const Error &e) {
            EXPECT_EQ(e.Kind(), ErrorKind::OutputFile);
            EXPECT_EQ(e.Data().Detail, ErrorDetail::NotRegularFile) << e.what();
        }
        // The constructor refuses these targets by itself, without relying on an earlier
        // CheckCanCreate.
        EXPECT_THROW_KIND(ReplacingFile{special}, ErrorKind::OutputFile);
    }
    EXPECT_TRUE(fs::is_fifo(fifo));

    // The superuser passes permission checks, so the case means something only for other users.
    // Mode 0555 lets the folder be listed but no entry be created in it.
    if (::geteuid() != 0) {
        const fs::path locked = dir / "locked";
        fs::create_directory(locked);
        ::chmod(locked.c_str(), 0555);
        EXPECT_THROW_KIND(CheckCanCreate(locked / "out.csv"), ErrorKind::OutputFile);
        ::chmod(locked.c_str(), 0755);
        EXPECT_TRUE(fs::is_empty(locked));
    }
}

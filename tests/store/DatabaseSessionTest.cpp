/*
 * Takes database sessions through their whole life and checks both the file on disk and the rows
 * read back. Connect makes a temporary file of its own and runs the scripts of a folder into it;
 * Close or DeleteDatabase removes that file. Some tests use the shipped scripts, others write a
 * small folder first and put the lines under test into its first catalogue script. Tables are read
 * only after Connect, but a session whose Connect failed must still be closed, as it may have left
 * a file. Failures are judged by the kind and data of the error.
 */
#include "http/Hosts.h"
#include "pages/StorePage.h"
#include "store/CategoryTable.h"
#include "store/CheckListTable.h"
#include "store/Database.h"
#include "support/ErrorKind.h"
#include "support/SessionAccess.h"
#include "support/TempDir.h"
#include "text/FileIO.h"
#include "text/TextCodec.h"

#include "TestPaths.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>

using namespace kestrel;
using kestrel::test::TempDir;

namespace {

// Turns UTF-8 into UTF-16 bytes in the order asked. It writes no byte order mark; the caller puts
// one in front.
std::string utf16(std::string_view utf8, bool bigEndian)
{
    // The tests only need the BMP.
    std::string out;
    for (std::size_t i = 0; i < utf8.size();) {
        // Plain char may be signed, and bytes from 0x80 up would then compare as negative and pass
        // for ASCII.
        const auto b = static_cast<unsigned char>(utf8[i]);
        char32_t c;
        if (b < 0x80) {
            c = b;
            i += 1;
        } else if (b < 0xE0) {
            c = (b & 0x1F) << 6 | (utf8[i + 1] & 0x3F);
            i += 2;
        } else {
            // The first byte gives the top four bits and the next two give six each. For the
            // ideographic space, E3 80 80, the first byte gives 0x3000 and the others add nothing.
            c = (b & 0x0F) << 12 | (utf8[i + 1] & 0x3F) << 6 | (utf8[i + 2] & 0x3F);
            i += 3;
        }
        const char hi = static_cast<char>(c >> 8), lo = static_cast<char>(c & 0xFF);
        out += bigEndian ? hi : lo;
        out += bigEndian ? lo : hi;
    }
    return out;
}

// Each table stands on one line of the script, however many literals it takes here, because a
// script is run one line at a time and a statement can't go over a line's end.
const char* const TableSql =
    "create table CATEGORIES(CATEGORY_ID integer, CATEGORY_NAME text, SUB_CATEGORY_ID integer, SUB_CATEGORY_NAME "
    "text);\r\n"
    "create table STORES(STORE_ID integer primary key autoincrement, SUB_CATEGORY_ID integer, STORE_URL text, "
    "COMPANY_NAME text, STORE_NAME text, STORE_NAME_KANA text, STORE_INTRODUCTION text, ZIP_CODE text, ADDRESS text, "
    "PHONE_NUMBER text, FAX_NUMBER text, SALE_PERSON text, INQUIRY_WINDOW text, INQUIRY_ZIP_CODE text, "
    "INQUIRY_ADDRESS text, INQUIRY_PHONE_NUMBER text, INQUIRY_FAX_NUMBER text, INQUIRY_EMAIL_ADDRESS text, "
    "BUSINESS_DAY text, URL text);\r\n"
    "create table CHECKLISTS(URL text primary key);\r\n";

// Writes the five scripts; the first catalogue script gets the given body, the rest are empty.
void writeScripts(const TempDir& dir, std::string_view firstCategories)
{
    // All five files have to exist, even the empty ones: Connect fails on the first script it
    // can't find.
    dir.write("table.sql", TableSql);
    dir.write("categories-1.sql", firstCategories);
    for (const char* name : {"categories-2.sql", "categories-3.sql", "categories-4.sql"})
        dir.write(name, "");
}

std::vector<Category> categories(Database& database)
{
    std::vector<Category> rows;
    CategoryTable(database.Connection()).Load(rows);
    return rows;
}

bool exists(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

} // namespace

TEST(DatabaseSession, ShippedScriptsBuildTheWholeCatalogueInItsOrder)
{
    Database database(KESTREL_SCRIPT_DIR);
    database.Connect();
    const auto rows = categories(database);
    // Stops here on a wrong count, so that front is never called on an empty list.
    ASSERT_EQ(rows.size(), 322u);
    EXPECT_EQ(rows.front().CategoryId, 13457);
    EXPECT_EQ(rows.front().CategoryName, "ファッション");
    EXPECT_EQ(rows.front().SubCategoryId, 2494);
    EXPECT_EQ(rows.front().SubCategoryName, "レディースファッション");

    // Every row of the catalogue file, in its order, names exactly as they stand.
    std::ifstream tsv(KESTREL_SOURCE_DIR "/../shared/catalogue.tsv");
    // The comparison is made only where the catalogue file can be opened; elsewhere the checks
    // above have to do.
    if (tsv) {
        std::string line;
        // Reads past the heading line, which has no row to match.
        std::getline(tsv, line);
        std::size_t i = 0;
        while (std::getline(tsv, line) && i < rows.size()) {
            const auto& r = rows[i++];
            EXPECT_EQ(line, std::to_string(r.CategoryId) + "\t" + r.CategoryName + "\t" +
                                std::to_string(r.SubCategoryId) + "\t" + r.SubCategoryName);
        }
        // Fails when the file ran out before the rows did.
        EXPECT_EQ(i, rows.size());
    }
}

TEST(DatabaseSession, FileIsPrivateWhileOpenAndGoneAfterClose)
{
    Database database(KESTREL_SCRIPT_DIR);
    database.Close(); // never connected: nothing at all
    database.Connect();
    // Noted while the session is open, so that the path can still be looked up after Close.
    const std::string file = database.FileName();
    ASSERT_FALSE(file.empty());
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    // The mask leaves only the permission bits. 0600 lets the owner read and write and gives
    // nobody else anything.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    database.Close();
    EXPECT_FALSE(exists(file));
    EXPECT_FALSE(database.Connected());
    database.Close(); // closed already: nothing
}

TEST(DatabaseSession, DeleteDatabaseRemovesTheFileAndLaterCloseDoesNothing)
{
    Database database(KESTREL_SCRIPT_DIR);
    database.Connect();
    const std::string file = database.FileName();
    database.DeleteDatabase();
    EXPECT_FALSE(exists(file));
    // Close accepts that the file is already gone, while a second DeleteDatabase reports it as an
    // error.
    EXPECT_NO_THROW(database.Close());
    // Deleting again: the file is missing, which is an error naming it.
    try {
        database.DeleteDatabase();
        FAIL();
    } catch (const Error& e) {
        EXPECT_EQ(e.Kind(), ErrorKind::DeleteFailed);
        EXPECT_NE(std::string(e.what()).find(file), std::string::npos);
        EXPECT_EQ(e.Data().Path, file);
        EXPECT_EQ(e.Data().Errno, ENOENT);
    }
}

TEST(DatabaseSession, TwoSessionsNeverShareAFile)
{
    // Both sessions are open at the same time, so a name made from the process or the folder alone
    // would clash.
    Database a(KESTREL_SCRIPT_DIR), b(KESTREL_SCRIPT_DIR);
    a.Connect();
    b.Connect();
    EXPECT_NE(a.FileName(), b.FileName());
}

TEST(DatabaseSession, ScriptsInEveryEncodingBuildTheSameDatabase)
{
    // The company mark, the circled digit and the two variant kanji are in Windows code page 932
    // but not in plain Shift_JIS, so a stricter decoder would fail on them. The blanks at the end
    // of one name and the start of the other show which side is trimmed.
    const std::string statement = "insert into CATEGORIES values(1, 'ファッション ', 2, '  ㈱①髙﨑　');";
    const std::string cp932 = Utf8ToCp932(statement);
    // UTF-8, UTF-16 little-endian and UTF-16 big-endian, each with its byte order mark, then code
    // page 932, which has none and has to be recognized without it.
    const std::string variants[] = {
        "\xEF\xBB\xBF" + statement,
        "\xFF\xFE" + utf16(statement, false),
        "\xFE\xFF" + utf16(statement, true),
        cp932,
    };
    std::vector<Category> results;
    for (const auto& firstCategories : variants) {
        TempDir dir;
        writeScripts(dir, firstCategories);
        Database database(dir.path());
        database.Connect();
        const auto rows = categories(database);
        ASSERT_EQ(rows.size(), 1u);
        results.push_back(rows[0]);
    }
    for (const auto& r : results) {
        EXPECT_EQ(r.CategoryName, "ファッション");   // trailing blank dropped when read
        EXPECT_EQ(r.SubCategoryName, "  ㈱①髙﨑　"); // leading blanks and U+3000 stay
    }
}

TEST(DatabaseSession, ScriptLinesRunOneStatementEach)
{
    struct Case {
        const char* name;
        // A std::string and not a pointer, so that it can hold a NUL. That case gives its length:
        // 43 characters of statement, CR and LF, the NUL and four letters after it make 50.
        std::string firstCategories;
        int rows; // catalogue rows afterwards, -1 when Connect must fail
    };
    const Case cases[] = {
        {"blank and tab lines are skipped, padded lines run",
         "\r\n   \r\n\t\r\n  insert into CATEGORIES values(1,'a',1,'b');  \r\n\r\n", 1},
        {"CR, LF and CR LF all end lines",
         "insert into CATEGORIES values(1,'a',1,'b');\rinsert into CATEGORIES values(1,'a',2,'b');\n"
         "insert into CATEGORIES values(1,'a',3,'b');",
         3},
        {"text after a NUL is ignored", std::string("insert into CATEGORIES values(1,'a',1,'b');\r\n\0garbage\r\n", 50),
         1},
        {"a statement over two lines fails", "insert into CATEGORIES\r\nvalues(1,'a',1,'b');\r\n", -1},
        {"a line of one ideographic space is not blank", "\xE3\x80\x80\r\n", -1},
    };
    for (const auto& c : cases) {
        TempDir dir;
        // The mark settles the encoding as UTF-8 for each case, so only the splitting into lines
        // is tested.
        writeScripts(dir, "\xEF\xBB\xBF" + c.firstCategories);
        Database database(dir.path());
        if (c.rows < 0) {
            // A statement cut by a line end reaches SQLite as an incomplete one and fails. So does
            // a lone ideographic space, since only blanks and tabs make a line count as empty.
            EXPECT_THROW_KIND(database.Connect(), ErrorKind::Database) << c.name;
        } else {
            database.Connect();
            EXPECT_EQ(categories(database).size(), static_cast<std::size_t>(c.rows)) << c.name;
        }
    }
}

TEST(DatabaseSession, MissingScriptNamesItsPathKeepsEarlierScriptsAndCloseStillDeletes)
{
    TempDir dir;
    writeScripts(dir, "insert into CATEGORIES values(1,'a',1,'b');\r\n");
    // The script is removed after all five were written, so the two before it run and the failure
    // falls in the middle of the sequence.
    std::filesystem::remove(dir / "categories-2.sql");
    Database database(dir.path());
    try {
        database.Connect();
        FAIL();
    } catch (const Error& e) {
        EXPECT_EQ(e.Kind(), ErrorKind::InputFile);
        EXPECT_EQ(e.Data().Path, (dir / "categories-2.sql").string());
        EXPECT_EQ(e.Data().Errno, ENOENT);
        EXPECT_EQ(e.Data().SystemMessage, "No such file or directory");
    }
    EXPECT_EQ(categories(database).size(), 1u); // table.sql and categories-1.sql did run
    // The failed session still knows its file, and Close has to delete it as after a normal run.
    const std::string file = database.FileName();
    database.Close();
    EXPECT_FALSE(exists(file));
}

TEST(DatabaseSession, MissingScriptFolderFailsAndLeavesNothingBehind)
{
    TempDir dir;
    Database database(dir / "no-such-folder");
    // The error is about reading the scripts and not about making the database file.
    EXPECT_THROW_KIND(database.Connect(), ErrorKind::InputFile);
    const std::string file = database.FileName();
    database.Close();
    // Holds as well if no file name was ever set, because stat fails on an empty path.
    EXPECT_FALSE(exists(file));
}

TEST(DatabaseSession, CatalogueLookups)
{
    TempDir dir;
    writeScripts(dir, "insert into CATEGORIES values(10,'top',20,'sub');\r\n");
    Database database(dir.path());
    database.Connect();

    Category untouched = Category::Create(7, "keep", 8, "me");
    // An unknown id is no error: Find leaves the caller's object as it was. A caller who needs to
    // know whether there was a match must therefore start from a category with known contents,
    // such as the default one below, whose ids are 0.
    CategoryTable(database.Connection()).Find(999, untouched);
    EXPECT_EQ(untouched.CategoryId, 7);
    EXPECT_EQ(untouched.CategoryName, "keep");
    EXPECT_EQ(untouched.SubCategoryName, "me");

    Category empty;
    CategoryTable(database.Connection()).Find(999, empty);
    EXPECT_EQ(empty.CategoryId, 0);
    EXPECT_EQ(empty.SubCategoryId, 0);

    Category found;
    // The id looked up is that of the sub-category, 20, and the row brings its parent category,
    // 10, along.
    CategoryTable(database.Connection()).Find(20, found);
    EXPECT_EQ(found.CategoryId, 10);
    EXPECT_EQ(found.SubCategoryName, "sub");
    // In SQLite a statement that isn't reset or finished can keep its read transaction open and
    // get in the way of later writes.
    EXPECT_FALSE(test::StatementOpen(database));

    TempDir other;
    writeScripts(other, "");
    Database emptyCatalogue(other.path());
    emptyCatalogue.Connect();
    EXPECT_TRUE(categories(emptyCatalogue).empty());
}

TEST(DatabaseSession, GridRowsCarryTheCheckListMarkAndFollowChanges)
{
    Database database(KESTREL_SCRIPT_DIR);
    database.Connect();
    const std::string host = "http://" + StoreHost();
    for (const char* id : {"alpha", "beta", "gamma"}) {
        StoreRecord page;
        page.StoreUrl = host + "/" + id + "/";
        page.CompanyName = std::string("company ") + id;
        test::InsertStore(database, page, 2494);
    }
    // The three stores were put under 2494, so the neighbouring id must show none.
    EXPECT_EQ(test::GridRows(database, 2495).RowCount(), 0u);

    // The check list holds store ids and not whole URLs, so beta marks the second store. An entry
    // that fits no store adds no row.
    CheckListTable(database.Connection()).Replace({"beta", "nobody"});
    const StoreGridRows grid = test::GridRows(database, 2494);
    EXPECT_EQ(grid.FieldNames.front(), "STORE_URL");
    EXPECT_EQ(grid.FieldNames.back(), "CHECKLIST");
    ASSERT_EQ(grid.RowCount(), 3u);
    EXPECT_EQ(grid.Cell(0, 0), "http://" + StoreHost() + "/alpha/");
    EXPECT_EQ(grid.Cell(0, 1), "company alpha"); // in insertion order
    EXPECT_EQ(grid.Cell(0, 2), "");
    // Column 17 is the last one, the mark. The 17 columns before it, 0 to 16, are the store's own
    // fields from its URL on.
    EXPECT_EQ(grid.Cell(0, 17), "");
    EXPECT_EQ(grid.Cell(1, 17), "○");
    EXPECT_EQ(grid.Cell(2, 1), "company gamma");
    EXPECT_EQ(grid.Cell(2, 17), "");

    // An empty list takes all marks away; Replace doesn't add to what was there.
    CheckListTable(database.Connection()).Replace({});
    StoreRecord later;
    later.StoreUrl = host + "/delta/";
    test::InsertStore(database, later, 2494);
    const StoreGridRows again = test::GridRows(database, 2494);
    ASSERT_EQ(again.RowCount(), 4u);
    EXPECT_EQ(again.Cell(1, 17), "");
    // The new store comes last, at index 3, as rows keep the order they were inserted in.
    EXPECT_EQ(again.Cell(3, 0), later.StoreUrl);

    // Each read is the rows of its own: an earlier one stays as it was read.
    EXPECT_EQ(grid.RowCount(), 3u);
}

TEST(DatabaseSession, ATemporaryFileThatCannotBeMadeNamesItsPlaceAndReason)
{
    const char* previous = std::getenv("TMPDIR");
    // The value is copied before setenv runs, because the pointer from getenv may no longer be
    // good afterwards. Later the pointer only tells whether the variable was set at all.
    const std::string saved = previous ? previous : "";
    // A folder where nobody, root included, may make a file.
    ::setenv("TMPDIR", "/proc", 1);
    Database database(KESTREL_SCRIPT_DIR);
    try {
        database.Connect();
        ADD_FAILURE() << "no failure";
    } catch (const Error& e) {
        EXPECT_EQ(e.Kind(), ErrorKind::OutputFile);
        // Only the start of the name is compared; searching from position 0 and expecting 0 makes
        // this a test for a prefix.
        EXPECT_EQ(e.Data().Path.rfind("/proc/kestrel-", 0), 0u) << e.Data().Path;
        // Which error number the system gives isn't fixed here, only that there is one.
        EXPECT_NE(e.Data().Errno, 0);
        EXPECT_FALSE(e.Data().SystemMessage.empty());
        EXPECT_EQ(e.Data().Detail, ErrorDetail::TemporaryFile);
        EXPECT_EQ(e.Data().Folder, "/proc");
    }
    // Puts the environment back for tests that run later in this process. A variable that wasn't
    // set is removed, since an empty one would not be the same.
    previous ? ::setenv("TMPDIR", saved.c_str(), 1) : ::unsetenv("TMPDIR");
    EXPECT_FALSE(database.Connected());
}

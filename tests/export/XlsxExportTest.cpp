/*
 * Exports stores to .xlsx files and reads them back through Python scripts, to check content, look
 * and behaviour on failure. The cell text conversion is first tested on its own; the fixture's
 * tests then insert stores into a fresh database, call XlsxExporter and compare what readWorkbook
 * returns, partly against the CSV export of the same stores. Failure tests compare the folder's
 * content, the old file and the number of open descriptors before and after. Those that need a
 * resource limit or fewer rights run the export in a forked child, so that the test process keeps
 * its own. The last test drives ReplacingFile and XlsxWriter directly, where Close has to come
 * before Commit.
 */
#include "export/CsvExporter.h"
#include "export/ReplacingFile.h"
#include "export/XlsxCellText.h"
#include "export/XlsxExporter.h"
#include "export/XlsxWriter.h"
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
#include <nlohmann/json.hpp>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <set>

using namespace kestrel;
using kestrel::test::readAll;
using kestrel::test::TempDir;
namespace fs = std::filesystem;

namespace {

// Texts by column number (1 = store URL .. 17 = business days); absent ones are empty.
using Fields = std::map<int, std::string>;

// The id is the part of the URL that the check list refers to: a list holding "alpha" marks the
// store at url("alpha").
std::string url(const std::string &id)
{
    return "http://" + StoreHost() + "/" + id + "/";
}

// Columns count from 1 here, while StoreFields and the texts read back count from 0: text given
// for column 5 is found at index 4. A column outside the table makes at() throw, and columns not
// named keep the record's initial value.
StoreRecord makePage(const Fields &fields)
{
    StoreRecord page;
    for (const auto &[column, text] : fields)
        page.*StoreFields.at(static_cast<std::size_t>(column - 1)).Member = text;
    return page;
}

// A lone UTF-16 unit as UTF-8 would write it were it a character (how the reader
// hands it back).
std::string surrogate(unsigned unit)
{
    // Packs the unit into the three-byte form with 4, 6 and 6 bits. For 0xD800 that is 0xE0|0xD,
    // 0x80|0x20 and 0x80|0, the bytes ED A0 80, which strict UTF-8 does not allow.
    return {static_cast<char>(0xE0 | (unit >> 12)), static_cast<char>(0x80 | ((unit >> 6) & 0x3F)),
            static_cast<char>(0x80 | (unit & 0x3F))};
}

// Returns what the script prints on standard output and throws if it ends with anything but
// success, so a file the script rejects fails the test. Both arguments stand in single quotes for
// the shell: blanks and Japanese names pass, but a path must not contain a single quote itself.
std::string runPython(const std::string &script, const fs::path &file)
{
    const std::string command =
        std::string(KESTREL_PYTHON) + " '" KESTREL_SOURCE_DIR "/tests/export/" + script + "' '" + file.string() + "'";
    std::FILE *pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr)
        throw std::runtime_error("cannot run " + command);
    std::string output;
    char buffer[65536];
    std::size_t n = 0;
    // Read to the end before pclose, or a script with more output than the pipe holds could not
    // finish. The length from fread is used because the output may contain any byte.
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        output.append(buffer, n);
    if (::pclose(pipe) != 0)
        throw std::runtime_error(script + " failed on " + file.string() + ": " + output);
    return output;
}

using Cell = std::optional<std::string>; // absent: no cell

// The workbook as openpyxl reads it, after read_xlsx.py has checked that every
// part is well-formed XML and every cell a text cell.
struct Workbook {
    std::vector<std::string> parts;
    std::vector<std::string> sheets;
    std::optional<std::string> freeze;
    std::optional<std::string> filter;
    // Row 0 is the header, so the first store is row 1.
    std::vector<std::vector<Cell>> rows;
    std::set<std::pair<int, int>> wrapped; // (row, column) from 0
    std::set<std::pair<int, int>> bold;
    // Zero stands for a column without a width of its own.
    std::vector<double> widths;

    // The row's 19 texts, "" for an absent cell or row.
    std::vector<std::string> texts(std::size_t row) const
    {
        // The 17 store fields are followed by the sub-category names at index 17 and the check
        // mark at index 18. Filling up to 19 lets a row with missing cells compare equal to a CSV
        // row with empty fields.
        std::vector<std::string> values(19);
        if (row < rows.size())
            for (std::size_t column = 0; column < 19 && column < rows[row].size(); ++column)
                values[column] = rows[row][column].value_or("");
        return values;
    }
};

// Hex carries bytes through the JSON that are not valid UTF-8, such as lone surrogates. "e38182"
// becomes the three bytes of "あ"; a single digit left over at the end is ignored.
std::string fromHex(const std::string &hex)
{
    std::string bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return bytes;
}

// Turns the JSON printed by the script into a Workbook. A null means absent and is kept apart from
// an empty text: no freeze or filter, or no cell at that place.
Workbook readWorkbook(const fs::path &file)
{
    const auto json = nlohmann::json::parse(runPython("read_xlsx.py", file));
    Workbook book;
    book.parts = json["parts"].get<std::vector<std::string>>();
    book.sheets = json["sheets"].get<std::vector<std::string>>();
    if (!json["freeze"].is_null())
        book.freeze = json["freeze"].get<std::string>();
    if (!json["filter"].is_null())
        book.filter = json["filter"].get<std::string>();
    for (const auto &row : json["rows"]) {
        std::vector<Cell> cells;
        for (const auto &cell : row)
            cells.push_back(cell.is_null() ? Cell() : Cell(fromHex(cell.get<std::string>())));
        book.rows.push_back(std::move(cells));
    }
    for (const auto &at : json["wrapped"])
        book.wrapped.emplace(at[0].get<int>(), at[1].get<int>());
    for (const auto &at : json["bold"])
        book.bold.emplace(at[0].get<int>(), at[1].get<int>());
    for (const auto &width : json["widths"])
        book.widths.push_back(width.is_null() ? 0.0 : width.get<double>());
    return book;
}

// Sorted, because a directory is read in no defined order and the tests compare whole lists.
std::vector<std::string> folderContent(const fs::path &folder)
{
    std::vector<std::string> names;
    for (const auto &entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The iterator's own descriptor for the folder is counted as well. The number therefore means
// something only compared with another call of this function.
std::size_t openDescriptors()
{
    std::size_t count = 0;
    for ([[maybe_unused]] const auto &entry : fs::directory_iterator("/proc/self/fd"))
        ++count;
    return count;
}

// Exit codes of an export run in a child process (below).
constexpr int ChildFailedAsExpected = 0;
// The starting value in the child, kept if Save returns without an exception.
constexpr int ChildNoError = 1;
// Covers an Error that is not about a file, and any other exception, including one thrown by
// prepare().
constexpr int ChildOtherError = 2;
// The right sort of error, but its text does not tell the user which file was meant.
constexpr int ChildMessageWithoutName = 3;

// Gives each test a connected database without stores and an empty folder, and provides insert and
// exportInChild to fill the one and to export under restrictions.
class XlsxExport : public ::testing::Test {
protected:
    void SetUp() override { database.Connect(); }

    void insert(std::int32_t subCategoryId, const Fields &fields)
    {
        test::InsertStore(database, makePage(fields), subCategoryId);
    }

    // Exports in a forked child after prepare() (which limits the child) and
    // ends it with one of the codes above, never running its destructors (the
    // session's file is the parent's).
    int exportInChild(const fs::path &target, const std::function<void()> &prepare)
    {
        // Empties the stdio buffers before fork copies them, so that pending output cannot be
        // written by both processes.
        std::fflush(nullptr);
        const pid_t child = ::fork();
        if (child == 0) {
            int code = ChildNoError;
            try {
                // Inside the try, so that a preparation that fails ends as ChildOtherError and is
                // not mistaken for the expected export error.
                prepare();
                XlsxExporter().Save(target.string(), {2494}, database);
            } catch (const Error &e) {
                // The kind of error is tested before its text: an unrelated error that happens to
                // mention the target still counts as ChildOtherError.
                code = !test::IsFileError(e)                                              ? ChildOtherError
                       : std::string(e.what()).find(target.string()) != std::string::npos ? ChildFailedAsExpected
                                                                                          : ChildMessageWithoutName;
                std::fprintf(stderr, "%s\n", e.what());
            } catch (...) {
                code = ChildOtherError;
            }
            ::_exit(code);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        // A child ended by a signal gives -1, which matches none of the codes, so a crash cannot
        // pass as an expected failure.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    Database database{KESTREL_SCRIPT_DIR};
    TempDir dir;
};

} // namespace

// Checks the conversion before any workbook is involved. A byte that is not valid UTF-8 becomes
// the escape of 0xDC00 plus the byte, so FF turns into _xDCFF_. Text that already looks like an
// escape gets its first underscore escaped, or a reader would decode "_x0041_" to "A"; "_x12_"
// lacks the four digits and stays as it is.
TEST(XlsxCellText, EscapesWhatXmlCannotHoldAndLeavesTheRestToTheLibrary)
{
    const struct {
        std::string text;
        std::string cell;
        bool lineBreak;
        // The width of the longest line as displayed, counted before escaping. Wide characters
        // count two: "東京" is 4, so "abcdef" with 6 decides its case, while three half-width kana
        // and two wide characters make 7.
        std::size_t width;
    } cases[] = {
        {"=1+2", "=1+2", false, 4},
        {"a\x01"
         "b\x1F",
         "a\x01"
         "b\x1F",
         false, 4}, // libxlsxwriter escapes these itself
        {std::string("a\0b", 3), "a_x0000_b", false, 3},
        {"_x0041_", "_x005F_x0041_", false, 7},
        {"_X00e9_ and _x12_", "_x005F_X00e9_ and _x12_", false, 17},
        {"bad\xFF", "bad_xDCFF_", false, 4},
        {"\xED\xA0\x80"
         "x",
         "_xD800_x", false, 2},
        {"\xEF\xBF\xBE\xEF\xBF\xBF", "_xFFFE__xFFFF_", false, 2},
        {"\xC0\xAF", "_xDCC0__xDCAF_", false, 2}, // an overlong form is two bad bytes
        {"\xE3\x81", "_xDCE3__xDC81_", false, 2}, // a character cut short
        {"東京\nab\r\nabcdef", "東京\nab\r\nabcdef", true, 6},
        {"ｱｲｳ𠮷😀", "ｱｲｳ𠮷😀", false, 7},
    };
    // One object serves all cases, so each call has to reset what the previous one left in it,
    // such as LineBreak.
    XlsxCellText cell;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        ToXlsxCellText(c.text, cell);
        EXPECT_EQ(cell.Text, c.cell);
        EXPECT_FALSE(cell.Cut);
        EXPECT_EQ(cell.LineBreak, c.lineBreak);
        EXPECT_EQ(cell.Width, c.width);
    }
}

// The limit counts UTF-16 units, not bytes or characters. With two units removed from the full
// text an emoji just fits; with only one removed the total is one too many, and the emoji is
// dropped whole, leaving a cell one unit short of the limit.
TEST(XlsxCellText, CutsAtExcelsLimitInUtf16UnitsWithoutSplittingACharacter)
{
    const std::string a(XlsxMaxCellUnits, 'a');
    const std::string emoji = "😀"; // two UTF-16 units
    const struct {
        std::string text;
        std::string cell;
        bool cut;
    } cases[] = {
        {a, a, false},
        {a + "b", a, true},
        {a.substr(2) + emoji, a.substr(2) + emoji, false},
        {a.substr(1) + emoji, a.substr(1), true},
        {std::string(XlsxMaxCellUnits, '\x01'), std::string(XlsxMaxCellUnits, '\x01'), false},
    };
    XlsxCellText cell;
    for (const auto &c : cases) {
        ToXlsxCellText(c.text, cell);
        EXPECT_EQ(cell.Text, c.cell) << c.text.size();
        EXPECT_EQ(cell.Cut, c.cut) << c.text.size();
    }
    // Escapes count seven characters each for libxlsxwriter: the cut comes
    // early enough for it to take the text.
    ToXlsxCellText(std::string(XlsxMaxCellUnits, '\0'), cell);
    // Each NUL becomes seven ASCII characters, so the text reaches the limit after about a seventh
    // of the input. Here size() equals the number of units, as the escapes are plain ASCII.
    EXPECT_TRUE(cell.Cut);
    EXPECT_LE(cell.Text.size(), XlsxMaxCellUnits);
    // Fourteen characters are two whole escapes.
    EXPECT_EQ(cell.Text.substr(0, 14), "_x0000__x0000_");
}

// Sends awkward texts through the whole path from database to reader. What looks like a formula,
// number, boolean or date has to come back as the same text: "007" keeps its zeros and
// "=SUM(A1:A2)" is not calculated.
TEST_F(XlsxExport, EveryCellReadsBackAsTheStoredText)
{
    const struct {
        std::string stored;
        // Differs from the stored bytes only where those are not valid UTF-8: FF comes back as the
        // surrogate DCFF, written in three bytes.
        std::string read; // what the reader gives back
    } cases[] = {
        {"=SUM(A1:A2)", "=SUM(A1:A2)"},
        {"=HYPERLINK(\"http://evil.example/\",\"click\")", "=HYPERLINK(\"http://evil.example/\",\"click\")"},
        {"+81-3-1234-5678", "+81-3-1234-5678"},
        {"-1", "-1"},
        {"@SUM(1)", "@SUM(1)"},
        {"007", "007"},
        {"0123456789012345678901234", "0123456789012345678901234"},
        {"1e5", "1e5"},
        {"TRUE", "TRUE"},
        {"2024/01/02", "2024/01/02"},
        {"😀 emoji", "😀 emoji"},
        {"𠮷野家", "𠮷野家"},
        {"♡〜髙﨑", "♡〜髙﨑"},
        {"a\x01"
         "b\x0B"
         "c\x0C"
         "d\x0E"
         "e\x1F"
         "f\x08"
         "g",
         "a\x01"
         "b\x0B"
         "c\x0C"
         "d\x0E"
         "e\x1F"
         "f\x08"
         "g"},
        {"tab\there", "tab\there"},
        {"line1\nline2\r\nline3\rend", "line1\nline2\r\nline3\rend"},
        {std::string("nul\0mid", 7), std::string("nul\0mid", 7)},
        {"_x0041_ stays", "_x0041_ stays"},
        {"_x005F_", "_x005F_"},
        {"a_x000D_b", "a_x000D_b"},
        {"<&>\"' ]]>", "<&>\"' ]]>"},
        {"bad\xFF\xFE"
         "end",
         "bad" + surrogate(0xDCFF) + surrogate(0xDCFE) + "end"},
        {"\xED\xA0\x80"
         "lone",
         surrogate(0xD800) + "lone"},
        {"\xEF\xBF\xBE", "\xEF\xBF\xBE"},
        {"  leading blanks", "  leading blanks"},
        {"\x7F"
         "del",
         "\x7F"
         "del"},
        {"　全角，スペース", "　全角，スペース"},
    };
    int i = 0;
    // The same text goes into a middle column and into the last field column, and the numbered URL
    // ties each row to its case.
    for (const auto &c : cases)
        insert(2494, {{1, url("s" + std::to_string(i++))}, {5, c.stored}, {17, c.stored}});

    const fs::path target = dir / "stores.xlsx";
    const XlsxExportResult result = XlsxExporter().Save(target.string(), {2494}, database);
    EXPECT_EQ(result.StoreRows, std::size(cases));
    EXPECT_EQ(result.CutCells, 0u);
    EXPECT_FALSE(test::StatementOpen(database));

    const Workbook book = readWorkbook(target);
    // One more than the cases, for the header row.
    ASSERT_EQ(book.rows.size(), std::size(cases) + 1);
    i = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(i);
        const auto values = book.texts(static_cast<std::size_t>(i) + 1);
        EXPECT_EQ(values[0], url("s" + std::to_string(i)));
        EXPECT_EQ(values[4], c.read);
        EXPECT_EQ(values[16], c.read);
        EXPECT_EQ(values[17], "レディースファッション");
        ++i;
    }
}

// Uses the CSV export as the measure for the workbook: same ids, same database, then a comparison
// row by row. A change to the order or the columns of one format alone fails here.
TEST_F(XlsxExport, SameHeaderRowsAndOrderAsTheCsv)
{
    struct Store {
        std::int32_t subCategoryId;
        Fields fields;
    };
    // Sub-categories are mixed in the order of insertion, so the rows cannot match the requested
    // order by accident. "alpha" occurs under two sub-categories with different company names.
    const std::vector<Store> stores{
        {2496, {{1, url("alpha")}, {2, "アルファ, 株式会社"}, {5, "紹介\n二行目"}}},
        {2494, {{1, url("p1")}, {2, "P1"}, {6, "〒100-0001"}}},
        {2496, {{1, url("beta")}, {2, "ベータ"}, {8, "03-1234-5678"}}},
        {999999, {{1, url("alpha")}, {2, "アルファ2"}}},
        {2494, {{1, url("p2")}, {2, "say \"hi\""}, {17, "平日 9:00-18:00"}}},
    };
    for (const Store &store : stores)
        insert(store.subCategoryId, store.fields);
    CheckListTable(database.Connection()).Replace({"alpha", "p2"});
    // 2494 is asked for twice, and the ids are not in ascending order. The test sets no row count
    // of its own: whatever the CSV does with the repetition, the workbook has to do as well.
    const std::vector<std::int32_t> ids{2496, 2494, 999999, 2494};

    const fs::path csv = dir / "stores.csv";
    const fs::path xlsx = dir / "stores.xlsx";
    CsvExporter().Save(csv.string(), ids, database);
    const XlsxExportResult result = XlsxExporter().Save(xlsx.string(), ids, database);

    // Parsed by a script rather than split by hand, since the fields contain commas, quotes and
    // line breaks.
    const auto csvRows =
        nlohmann::json::parse(runPython("read_csv.py", csv)).get<std::vector<std::vector<std::string>>>();
    const Workbook book = readWorkbook(xlsx);
    ASSERT_EQ(book.rows.size(), csvRows.size());
    EXPECT_EQ(result.StoreRows, csvRows.size() - 1);
    EXPECT_EQ(book.texts(0), CsvExporter().HeaderStrings());
    for (std::size_t row = 0; row < csvRows.size(); ++row)
        EXPECT_EQ(book.texts(row), csvRows[row]) << "row " << row;
    // Row 1 belongs to 2496, the first id asked for, and its store "alpha" is on the check list.
    // This keeps the comparison above from passing with the mark missing in both files.
    EXPECT_EQ(book.texts(1)[18], "○");
}

// Four stored rows share two URLs, so merging leaves two. "three" lies under all three
// sub-categories and "one" under 2495 alone.
TEST_F(XlsxExport, MergedDuplicatesGiveTheRowsOfTheMergedCsv)
{
    insert(2494, {{1, url("three")}, {2, "スリー"}});
    insert(2495, {{1, url("three")}, {2, "スリー（別の行）"}});
    insert(2495, {{1, url("one")}, {2, "ワン"}});
    insert(2496, {{1, url("three")}, {2, "スリー"}});
    CheckListTable(database.Connection()).Replace({"three"});
    const std::vector<std::int32_t> ids{2494, 2495, 2496};

    const fs::path csv = dir / "merged.csv";
    const fs::path xlsx = dir / "merged.xlsx";
    CsvExporter csvExporter;
    csvExporter.SetMergeDuplicates(true);
    csvExporter.Save(csv.string(), ids, database);
    XlsxExporter exporter;
    // Merging is set on each exporter separately; both need it for the files to be comparable.
    exporter.SetMergeDuplicates(true);
    EXPECT_EQ(exporter.Save(xlsx.string(), ids, database).StoreRows, 2u);

    const auto csvRows =
        nlohmann::json::parse(runPython("read_csv.py", csv)).get<std::vector<std::vector<std::string>>>();
    const Workbook book = readWorkbook(xlsx);
    ASSERT_EQ(book.rows.size(), 3u);
    ASSERT_EQ(csvRows.size(), 3u);
    for (std::size_t row = 0; row < csvRows.size(); ++row)
        EXPECT_EQ(book.texts(row), csvRows[row]) << "row " << row;
    // The fields come from the row under 2494, the first id, and not from the differing one under
    // 2495.
    EXPECT_EQ(book.texts(1)[1], "スリー");
    // The merged row lists the names of all its sub-categories in the order of the ids, joined by
    // a full-width slash.
    EXPECT_EQ(book.texts(1)[17], "レディースファッション／メンズファッション／腕時計、アクセサリー");
    EXPECT_EQ(book.texts(1)[18], "○");
    EXPECT_EQ(book.texts(2)[17], "メンズファッション");
}

// Three stores cover the looks that depend on content: a very long text, both kinds of line break,
// and a row with little more than its URL.
TEST_F(XlsxExport, OneSheetWithABoldFrozenFilteredHeaderFittedColumnsAndWrappedBreaks)
{
    insert(2494, {{1, url("a")}, {5, std::string(500, 'x')}, {6, "100-0001"}});
    insert(2494, {{1, url("b")}, {5, "一行目\n二行目"}, {17, "平日\r\n土日"}});
    insert(2494, {{1, url("c")}});

    const fs::path target = dir / "look.xlsx";
    XlsxExporter().Save(target.string(), {2494}, database);
    const Workbook book = readWorkbook(target);

    EXPECT_EQ(book.sheets, std::vector<std::string>{"店舗一覧"});
    EXPECT_NE(std::find(book.parts.begin(), book.parts.end(), "xl/worksheets/sheet1.xml"), book.parts.end());
    // A2 is the first cell that scrolls, so exactly the header row stays in view.
    EXPECT_EQ(book.freeze, "A2");
    // S is the 19th column, and row 4 is the header plus three stores.
    EXPECT_EQ(book.filter, "A1:S4");
    std::set<std::pair<int, int>> header;
    for (int column = 0; column < 19; ++column)
        header.emplace(0, column);
    EXPECT_EQ(book.bold, header);
    // Positions count from 0 with the header as row 0: the second store is row 2, and its fields 5
    // and 17 are columns 4 and 16. Cells without a break must not be wrapped.
    EXPECT_EQ(book.wrapped, (std::set<std::pair<int, int>>{{2, 4}, {2, 16}}));

    ASSERT_EQ(book.widths.size(), 19u);
    EXPECT_GE(book.widths[4], 60); // 500 characters: the widest a column gets
    EXPECT_LE(book.widths[4], 61);
    // A range rather than an exact value: the text has to fit, and the padding may add less than
    // four characters.
    EXPECT_GE(book.widths[0], static_cast<double>(url("a").size())); // as wide as its text
    EXPECT_LT(book.widths[0], static_cast<double>(url("a").size()) + 4);
    EXPECT_GE(book.widths[14], 26); // "お問い合わせファックス番号": 13 wide characters
    EXPECT_LT(book.widths[14], 32);
}

// Checks the cut in a real file, including how often it is reported. Three of the six texts are
// too long: the one with "bcd" added, the one whose emoji exceeds the limit by one unit, and the
// text of 2 MB.
TEST_F(XlsxExport, OverLongTextsAreCutAtExcelsLimitAndCounted)
{
    const std::string a(XlsxMaxCellUnits, 'a');
    // 700,000 characters of three bytes make 2,100,000 bytes, but only one UTF-16 unit each. The
    // expected text therefore keeps XlsxMaxCellUnits characters, which is three times as many
    // bytes.
    const std::string introduction2MB = [] {
        std::string text;
        for (int i = 0; i < 700000; ++i)
            text += "あ";
        return text;
    }();
    std::string expected2MB;
    for (std::size_t i = 0; i < XlsxMaxCellUnits; ++i)
        expected2MB += "あ";
    const struct {
        std::string stored;
        std::string read;
    } cases[] = {
        {a + "bcd", a},
        {a, a},
        {a.substr(1) + "😀", a.substr(1)},
        {a.substr(2) + "😀", a.substr(2) + "😀"},
        {introduction2MB, expected2MB},
        // (a final "x", or the stored text loses its trailing control characters)
        {std::string(XlsxMaxCellUnits - 1, '\x01') + "x", std::string(XlsxMaxCellUnits - 1, '\x01') + "x"},
    };
    int i = 0;
    for (const auto &c : cases)
        insert(2494, {{1, url("s" + std::to_string(i++))}, {5, c.stored}});

    const fs::path target = dir / "long.xlsx";
    const XlsxExportResult result = XlsxExporter().Save(target.string(), {2494}, database);
    EXPECT_EQ(result.CutCells, 3u);
    EXPECT_EQ(result.StoreRows, std::size(cases));

    const Workbook book = readWorkbook(target);
    ASSERT_EQ(book.rows.size(), std::size(cases) + 1);
    // EXPECT_TRUE instead of EXPECT_EQ keeps these very long texts out of a failure message; the
    // row number is enough to find the case.
    for (std::size_t row = 0; row < std::size(cases); ++row)
        EXPECT_TRUE(book.texts(row + 1)[4] == cases[row].read) << "row " << row + 1;
}

// A store without any text still takes up a row, so the stores after it do not move up. These ids
// yield no sub-category name either, which makes the first and third rows blank in all 19 columns.
TEST_F(XlsxExport, RowsWhoseEveryFieldIsEmptyStayInTheirPlace)
{
    insert(999999, {});
    insert(999999, {{1, url("after")}, {2, "後"}});
    insert(999998, {});

    const fs::path target = dir / "empty.xlsx";
    const XlsxExportResult result = XlsxExporter().Save(target.string(), {999999, 999998}, database);
    EXPECT_EQ(result.StoreRows, 3u);
    const Workbook book = readWorkbook(target);
    // texts() gives blanks for a missing row too, so it is the filter range that shows the last
    // blank row was counted: header plus three stores.
    EXPECT_EQ(book.filter, "A1:S4");
    EXPECT_EQ(book.texts(1), std::vector<std::string>(19));
    std::vector<std::string> after(19);
    after[0] = url("after");
    after[1] = "後";
    EXPECT_EQ(book.texts(2), after);
    EXPECT_EQ(book.texts(3), std::vector<std::string>(19));

    // No stores at all: the header alone.
    const fs::path headerOnly = dir / "header.xlsx";
    // 2495 has no stores in this test; that is a valid export with zero rows, not an error.
    EXPECT_EQ(XlsxExporter().Save(headerOnly.string(), {2495}, database).StoreRows, 0u);
    const Workbook alone = readWorkbook(headerOnly);
    ASSERT_EQ(alone.rows.size(), 1u);
    EXPECT_EQ(alone.texts(0), CsvExporter().HeaderStrings());
}

// The old file is filled with 100,000 bytes of "x", so remains of it would spoil the archive that
// the reader has to open.
TEST_F(XlsxExport, ReplacesAnExistingFileWholeAndLeavesNothingElse)
{
    const fs::path target = dir.write("old.xlsx", std::string(100000, 'x'));
    insert(2494, {{1, url("a")}});
    XlsxExporter().Save(target.string(), {2494}, database);
    // "PK" are the first two bytes of a zip archive, which an .xlsx file is.
    EXPECT_EQ(readAll(target).substr(0, 2), "PK");
    EXPECT_EQ(readWorkbook(target).texts(1)[0], url("a"));
    EXPECT_EQ(folderContent(dir.path()), std::vector<std::string>{"old.xlsx"});
}

// Tries a folder as target, a target in a missing folder and one below a plain file. The message
// has to contain the path as the caller gave it.
TEST_F(XlsxExport, ATargetThatCannotBeCreatedIsReportedAndNothingIsLeft)
{
    const fs::path folder = dir / "folder";
    fs::create_directory(folder);
    const fs::path plain = dir.write("plain.txt", "keep");
    const fs::path targets[] = {folder, dir / "missing" / "out.xlsx", plain / "out.xlsx"};
    const auto before = folderContent(dir.path());
    for (const fs::path &target : targets) {
        SCOPED_TRACE(target.string());
        // Counted anew for each target, so a descriptor left open is charged to the attempt that
        // lost it.
        const std::size_t descriptors = openDescriptors();
        try {
            XlsxExporter().Save(target.string(), {2494}, database);
            ADD_FAILURE() << "no error";
        } catch (const Error &e) {
            EXPECT_EQ(e.Kind(), ErrorKind::OutputFile);
            EXPECT_NE(std::string(e.what()).find(target.string()), std::string::npos) << e.what();
        }
        EXPECT_EQ(openDescriptors(), descriptors);
    }
    EXPECT_EQ(folderContent(dir.path()), before);
    EXPECT_TRUE(fs::is_empty(folder));
    EXPECT_EQ(readAll(plain), "keep");
}

// Dropping the check list table makes the export's query fail, while the target itself is
// perfectly writable. Statement, descriptors and temporary files all have to be released on this
// path.
TEST_F(XlsxExport, ADatabaseErrorKeepsAnExistingFileAndLeavesNothingElse)
{
    insert(2494, {{1, url("a")}});
    const fs::path target = dir.write("old.xlsx", "old content");
    test::ExecuteSql(database, "drop table CHECKLISTS");
    const std::size_t descriptors = openDescriptors();
    EXPECT_THROW_KIND(XlsxExporter().Save(target.string(), {2494}, database), ErrorKind::Database);
    EXPECT_FALSE(test::StatementOpen(database));
    EXPECT_EQ(openDescriptors(), descriptors);
    EXPECT_EQ(readAll(target), "old content");
    EXPECT_EQ(folderContent(dir.path()), std::vector<std::string>{"old.xlsx"});
}

TEST_F(XlsxExport, AFullDiskKeepsAnExistingFileAndLeavesNothingElse)
{
    // Text that compresses badly, so the zip itself outgrows the limit as well.
    std::mt19937 random(1);
    std::uniform_int_distribution<int> letter('a', 'z');
    // The seed is fixed, so each run gets the same text. 300,000 random letters carry about 4.7
    // bits each, or roughly 176,000 bytes even when packed ideally, well above the limit of
    // 65,536.
    for (int i = 0; i < 300; ++i) {
        std::string text(1000, ' ');
        for (char &c : text)
            c = static_cast<char>(letter(random));
        insert(2494, {{1, url("s" + std::to_string(i))}, {5, text}});
    }
    const fs::path target = dir.write("old.xlsx", "old content");
    // A file-size limit fails writes past it as a full disk does.
    const int code = exportInChild(target, [] {
        // By default this signal ends the process at the first write past the limit. Ignored, it
        // lets the write fail with an error that the exporter can report.
        std::signal(SIGXFSZ, SIG_IGN);
        // Set in the child only: the limit is per process, and lowering the hard limit could not
        // be undone by an ordinary user.
        const rlimit limit{64 * 1024, 64 * 1024};
        ::setrlimit(RLIMIT_FSIZE, &limit);
    });
    EXPECT_EQ(code, ChildFailedAsExpected);
    EXPECT_EQ(readAll(target), "old content");
    EXPECT_EQ(folderContent(dir.path()), std::vector<std::string>{"old.xlsx"});
}

// An existing file that is itself writable must still survive when no new file can be created
// beside it. The outer folder gets mode 0755 so that a child with a different user id can reach
// the inner one.
TEST_F(XlsxExport, AFolderWithoutWriteAccessKeepsAnExistingFile)
{
    const fs::path folder = dir / "locked";
    fs::create_directory(folder);
    const fs::path target = folder / "old.xlsx";
    std::FILE *file = std::fopen(target.c_str(), "w");
    ASSERT_NE(file, nullptr);
    std::fputs("old content", file);
    std::fclose(file);
    ::chmod(target.c_str(), 0644);
    ::chmod(dir.path().c_str(), 0755);
    // The superuser passes every permission check: the child gives up its rights first.
    const bool root = ::geteuid() == 0;
    // An ordinary user loses write access through the mode. For root the folder keeps its mode,
    // and the child becomes a user who does not own it.
    if (!root)
        ::chmod(folder.c_str(), 0555);
    const int code = exportInChild(target, [root] {
        // The group has to go first: after setuid the process no longer has the right to change
        // it. A failure throws and ends as ChildOtherError, so the test cannot pass with root's
        // rights still in place.
        if (root && (::setgid(65534) != 0 || ::setuid(65534) != 0))
            throw std::runtime_error("cannot drop privileges");
    });
    ::chmod(folder.c_str(), 0755);
    EXPECT_EQ(code, ChildFailedAsExpected);
    EXPECT_EQ(readAll(target), "old content");
    EXPECT_EQ(folderContent(folder), std::vector<std::string>{"old.xlsx"});
}

// libxlsxwriter opens names with the C library's narrow calls: it is given them
// as those calls read them (on Windows the ANSI code page or a short name). Here
// a stand-in for a short name is a link of another spelling to the Japanese
// folder; a name the narrow calls cannot reach fails before anything is written.
TEST_F(XlsxExport, TheLibraryOpensTheNarrowNamesAndAFolderWithoutOneIsReported)
{
    const fs::path folder = dir / "収集データ 髙﨑";
    fs::create_directory(folder);
    fs::create_directory_symlink(folder, dir / "SHORT~1");
    const fs::path target = folder / "店舗.xlsx";
    // Replaces the folder's part of the path by the link and keeps the rest: a file directly in
    // the folder becomes "SHORT~1/" plus its name. Asked for the folder itself, it gives the link
    // with nothing after it.
    const auto viaShortName = [&](const fs::path &path) -> std::optional<std::string> {
        return (dir / "SHORT~1" / path.lexically_relative(folder)).lexically_normal().string();
    };
    const auto none = [](const fs::path &) -> std::optional<std::string> { return std::nullopt; };
    // Refuses the folder alone, so the workbook's own name is accepted and the failure can come
    // only from the folder for temporary files.
    const auto noFolder = [&](const fs::path &path) -> std::optional<std::string> {
        return path == folder ? std::nullopt : std::optional<std::string>(path.string());
    };
    struct Case {
        const char *name;
        XlsxWriter::NarrowPathFunction narrow;
        bool written;
    };
    const Case cases[] = {{"short names", viaShortName, true}, {"none", none, false}, {"no folder", noFolder, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        {
            // Written again for each case, because the first one replaces the content with a
            // workbook.
            std::ofstream(target) << "old content";
        }
        std::vector<std::string> seen;
        // Records each path it is asked about before passing it on, so the test can check what was
        // asked as well as what came of it.
        const auto narrow = [&](const fs::path &path) {
            seen.push_back(path.string());
            return c.narrow(path);
        };
        const std::size_t descriptors = openDescriptors();
        try {
            // The writer fills the temporary file and gets the target's name separately, for its
            // messages. Commit comes after Close, when the workbook is complete. If the writer
            // throws, Commit is skipped and the target stays as it was.
            ReplacingFile file(target);
            XlsxWriter writer(file.Path(), target.string(), "sheet", {"URL"}, narrow);
            writer.WriteRow({url("a")});
            writer.Close();
            file.Commit();
            EXPECT_TRUE(c.written);
        } catch (const Error &e) {
            EXPECT_FALSE(c.written) << e.what();
            EXPECT_EQ(e.Kind(), ErrorKind::OutputFile);
            EXPECT_NE(std::string(e.what()).find(target.string()), std::string::npos) << e.what();
        }
        // The workbook's own name and the folder of the temporary files.
        ASSERT_EQ(seen.size(), 2u);
        // The second question is for the folder, and it is asked even when the first had no
        // answer.
        EXPECT_EQ(fs::path(seen[1]), folder);
        EXPECT_EQ(openDescriptors(), descriptors);
        // Holds for success and failure alike: the temporary file is either renamed to the target
        // or removed.
        EXPECT_EQ(folderContent(folder), std::vector<std::string>{"店舗.xlsx"});
        if (c.written)
            EXPECT_EQ(readWorkbook(target).texts(1).at(0), url("a"));
        else
            EXPECT_EQ(readAll(target), "old content");
    }
}

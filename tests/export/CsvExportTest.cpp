/*
 * Stores rows in a database, exports them with CsvExporter and checks the file byte by byte, in
 * part also through Python's csv module. makePage turns numbered texts into a StoreRecord for
 * InsertStore, and row builds the 19 values expected back, so both depend on the same column
 * numbers; CsvLine and Utf8ToCp932 then give the expected bytes. The CsvExport fixture gives each
 * of its tests a connected database and a temporary directory. Failure tests also look for
 * statements and descriptors left open. DuplicateMerger is tested alone before it is tested
 * through the exporter.
 */
#include "export/CsvExporter.h"
#include "export/CsvWriter.h"
#include "export/DuplicateMerge.h"
#include "http/Hosts.h"
#include "pages/StorePage.h"
#include "store/CheckListTable.h"
#include "store/Database.h"
#include "store/Sqlite.h"
#include "support/ErrorKind.h"
#include "support/SessionAccess.h"
#include "support/TempDir.h"
#include "text/FileIO.h"
#include "text/TextCodec.h"

#include "TestPaths.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sqlite3.h>

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>

using namespace kestrel;
using kestrel::test::readAll;
using kestrel::test::TempDir;
namespace fs = std::filesystem;

namespace {

// The golden files carry the store host the build ships with.
const std::string GoldenHost = "store.shopping.yahoo.co.jp";

// The first 17 names follow the order of Columns. The last two, category name and check-list mark,
// are not among the text fields that Columns reaches.
const std::vector<std::string> Header{"ストアURL",
                                      "会社名",
                                      "ストア名",
                                      "ストア名（カタカナ）",
                                      "ストア紹介",
                                      "郵便番号",
                                      "住所",
                                      "電話番号",
                                      "ファックス番号",
                                      "販売責任者",
                                      "お問い合わせ窓口",
                                      "お問い合わせ郵便番号",
                                      "お問い合わせ住所",
                                      "お問い合わせ電話番号",
                                      "お問い合わせファックス番号",
                                      "お問い合わせメールアドレス",
                                      "ストア営業日/時間",
                                      "カテゴリー名",
                                      "チェックリスト"};

// Pointers to members let a test name a field by its column number: column 2 is index 1, the
// company name. A new column has to be placed here, in Header and in row alike.
constexpr std::array<std::string StoreRecord::*, 17> Columns{
    &StoreRecord::StoreUrl,          &StoreRecord::CompanyName,
    &StoreRecord::StoreName,         &StoreRecord::StoreNameKana,
    &StoreRecord::StoreIntroduction, &StoreRecord::ZipCode,
    &StoreRecord::Address,           &StoreRecord::PhoneNumber,
    &StoreRecord::FaxNumber,         &StoreRecord::SalePerson,
    &StoreRecord::InquiryWindow,     &StoreRecord::InquiryZipCode,
    &StoreRecord::InquiryAddress,    &StoreRecord::InquiryPhoneNumber,
    &StoreRecord::InquiryFaxNumber,  &StoreRecord::InquiryEmailAddress,
    &StoreRecord::BusinessDay};

// Texts by column number (1 = store URL .. 17 = business days); absent ones are empty.
using Fields = std::map<int, std::string>;

// Built on the host in use, not on a fixed one, because an id is taken from a URL only on that
// host and the check-list marks depend on it.
std::string url(const std::string& id)
{
    return "http://" + StoreHost() + "/" + id + "/";
}

// A column outside 1 to 17 throws from at() rather than writing past the fields; 0 becomes a huge
// index and is caught as well.
StoreRecord makePage(const Fields& fields)
{
    StoreRecord page;
    for (const auto& [column, text] : fields)
        page.*Columns.at(static_cast<std::size_t>(column - 1)) = text;
    return page;
}

// A data row as a CSV reader should see it.
std::vector<std::string> row(const Fields& fields, const std::string& name, const std::string& mark)
{
    std::vector<std::string> values(19);
    for (const auto& [column, text] : fields)
        values.at(static_cast<std::size_t>(column - 1)) = text;
    // Indexes 17 and 18 are columns 18 and 19. They are set after the loop, so the arguments win
    // over fields with those numbers.
    values[17] = name;
    values[18] = mark;
    return values;
}

// Shows at most 24 bytes from the given position, and nothing when the position is the end.
std::string hexAround(const std::string& bytes, std::size_t at)
{
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    for (std::size_t i = at; i < bytes.size() && i < at + 24; ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        out += digits[b >> 4];
        out += digits[b & 15];
        out += ' ';
    }
    return out;
}

void expectSameBytes(const std::string& actual, const std::string& expected)
{
    if (actual == expected)
        return;
    // Finds the first difference. When one text is the beginning of the other, this stops at the
    // shorter length and the hex dump of the shorter one is empty.
    std::size_t at = 0;
    while (at < actual.size() && at < expected.size() && actual[at] == expected[at])
        ++at;
    ADD_FAILURE() << "files differ at byte " << at << " (sizes " << actual.size() << " and " << expected.size()
                  << ")\n  actual:   " << hexAround(actual, at) << "\n  expected: " << hexAround(expected, at);
}

// The file as Python's csv module reads it in code page 932.
std::vector<std::vector<std::string>> readWithPython(const fs::path& csv)
{
    const std::string command =
        std::string(KESTREL_PYTHON) + " '" KESTREL_SOURCE_DIR "/tests/export/read_csv.py' '" + csv.string() + "'";
    std::FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr)
        throw std::runtime_error("cannot run " + command);
    std::string output;
    char buffer[4096];
    std::size_t n = 0;
    // The output is read to its end before pclose waits for the child, which could otherwise block
    // on a full pipe.
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        output.append(buffer, n);
    // pclose returns a wait status, so not only an exit code other than 0 but also an end by a
    // signal is reported, together with what the reader printed.
    const int status = ::pclose(pipe);
    if (status != 0)
        throw std::runtime_error("the reader failed on " + csv.string() + ": " + output);
    return nlohmann::json::parse(output).get<std::vector<std::vector<std::string>>>();
}

// Listing the directory opens a descriptor of its own, which is counted too. The number is
// therefore only good for comparing with another call.
std::size_t openDescriptors()
{
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/fd"))
        ++count;
    return count;
}

// The test framework makes a new fixture object for each test, so stores inserted in one are not
// seen by the next.
class CsvExport : public ::testing::Test {
protected:
    void SetUp() override { database.Connect(); }

    void insert(std::int32_t subCategoryId, const Fields& fields)
    {
        test::InsertStore(database, makePage(fields), subCategoryId);
    }

    void run(const std::string& sql) { test::ExecuteSql(database, sql); }

    Database database{KESTREL_SCRIPT_DIR};
    TempDir dir;
};

} // namespace

TEST(CsvLine, QuotesOnlyWhatTheRuleNames)
{
    // Quotes are due for a comma, a double quote, a blank or a control character below it; inner
    // quotes are doubled, so say "hi" becomes "say ""hi""". Full-width commas and quotes, the
    // ideographic space, U+00A0 and the byte 7F need none.
    const struct {
        std::vector<std::string> fields;
        std::string line;
    } cases[] = {
        {{"a", "b", ""}, "a,b,"},
        {{"", ""}, ","},
        {{"a,b"}, "\"a,b\""},
        {{"say \"hi\""}, "\"say \"\"hi\"\"\""},
        {{"\""}, "\"\"\"\""},
        {{"a b", "a\tb", "a\nb", "a\rb", "\x01", "\x1F"}, "\"a b\",\"a\tb\",\"a\nb\",\"a\rb\",\"\x01\",\"\x1F\""},
        {{"東京　千代田，１", "ａ＂ｂ", "\x7F", "é¥×", "\u00A0"}, "東京　千代田，１,ａ＂ｂ,\x7F,é¥×,\u00A0"},
        {{"'single'", ";", "\\"}, "'single',;,\\"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CsvLine(c.fields), c.line);
}

TEST(CsvExporterParts, HeaderStoreFieldsAndMark)
{
    const CsvExporter exporter;
    EXPECT_EQ(exporter.HeaderStrings(), Header);
    EXPECT_EQ(CsvLine(exporter.HeaderStrings()).find('"'), std::string::npos);

    Fields fields;
    for (int column = 1; column <= 17; ++column)
        fields[column] = "f" + std::to_string(column);
    StoreRecord page = makePage(fields);
    auto expected = row(fields, "", "");
    // Taking out index 17 moves the mark to the last place of 18 values, which is where back()
    // sets it below.
    expected.erase(expected.begin() + 17); // the name is the exporter's to add
    EXPECT_EQ(StorePageToStrings(page), expected);
    EXPECT_EQ(CheckListMark(page), "");

    page.CheckList = true;
    expected.back() = "○";
    EXPECT_EQ(StorePageToStrings(page), expected);
    EXPECT_EQ(CheckListMark(page), "○");
}

TEST_F(CsvExport, GoldenFilesByteForByteAndThroughAnIndependentReader)
{
    if (StoreHost() != GoldenHost)
        GTEST_SKIP() << "the golden files name the store host " << GoldenHost;
    const std::string women = "レディースファッション", men = "メンズファッション", watches = "腕時計、アクセサリー";
    struct Store {
        std::int32_t subCategoryId;
        Fields fields;
    };
    // Each case runs from stored texts to file bytes and back through the Python reader, so an
    // error that CsvLine made in both the file and the expected text would still be found.
    const struct {
        const char* file;
        // Stores are inserted in this order, and within one sub-category the lines must follow it,
        // even when stores of another one were inserted in between.
        std::vector<Store> stores;
        std::vector<std::string> checkList;
        // The file follows this list, repeats included: 2495, 2494, 2495 gives q1, q2, p1, p2 and
        // then q1, q2 again. The id 999999 has no name in the catalogue, so its lines carry an
        // empty category.
        std::vector<std::int32_t> ids;
        // What comes back differs from what was stored where code page 932 has no code: "é" and
        // the emoji become one "?" each, and "¥" becomes a backslash. Trailing blanks are gone as
        // well, but the ideographic space after 住所 stays.
        std::vector<std::vector<std::string>> rows; // after the header
    } cases[] = {
        {"header_only.csv", {}, {}, {2494}, {}},
        {"quoting.csv",
         {{2494,
           {{1, url("quote1")},
            {2, "株式会社A,B"},
            {3, "say \"hi\""},
            {4, "カナ カナ"},
            {5, "line1\nline2\r\nline3"},
            {6, "123\t456"},
            {7, "東京都　千代田区，１"},
            {8, "A\x7F"
                "B"},
            {9, "café"},
            {10, "2×3±§¥"},
            {11, "㈱①№℡㍻"},
            {12, "\u301C\u2212\u2016\u2014\u203E"},
            {13, "髙﨑德ⅰ丨A\U0001F600B"},
            {14, "\""},
            {15, ","},
            {16, " lead@example.jp"},
            {17, "平日 9:00-18:00\n土日祝 休み"}}},
          {2494, {{1, url("quote2")}, {2, "x\x01y"}, {3, "ｱｲｳ"}, {4, "A\u00A0B"}}}},
         {},
         {2494},
         {row({{1, url("quote1")},
               {2, "株式会社A,B"},
               {3, "say \"hi\""},
               {4, "カナ カナ"},
               {5, "line1\nline2\r\nline3"},
               {6, "123\t456"},
               {7, "東京都　千代田区，１"},
               {8, "A\x7F"
                   "B"},
               {9, "caf?"},
               {10, "2×3±§\\"},
               {11, "㈱①№℡㍻"},
               {12, "?????"},
               {13, "髙﨑德ⅰ丨A?B"},
               {14, "\""},
               {15, ","},
               {16, " lead@example.jp"},
               {17, "平日 9:00-18:00\n土日祝 休み"}},
              women, ""),
          row({{1, url("quote2")}, {2, "x\x01y"}, {3, "ｱｲｳ"}, {4, "A?B"}}, women, "")}},
        {"checklist.csv",
         {{2496, {{1, url("alpha")}, {2, "アルファ"}}},
          {2496, {{1, url("beta")}, {2, "ベータ"}}},
          {999999, {{1, url("alpha")}, {2, "アルファ2"}}},
          {2496, {{1, url("gamma")}, {2, "ガンマ"}}},
          {2496, {{1, "http://elsewhere.example/alpha/"}, {2, "よそ"}}}},
         {"alpha", "gamma \t"},
         {2496, 999999},
         {row({{1, url("alpha")}, {2, "アルファ"}}, watches, "○"), row({{1, url("beta")}, {2, "ベータ"}}, watches, ""),
          row({{1, url("gamma")}, {2, "ガンマ"}}, watches, "○"),
          row({{1, "http://elsewhere.example/alpha/"}, {2, "よそ"}}, watches, ""),
          row({{1, url("alpha")}, {2, "アルファ2"}}, "", "○")}},
        {"order.csv",
         {{2494, {{1, url("p1")}, {2, "P1"}}},
          {2495, {{1, url("q1")}, {2, "Q1"}}},
          {2494, {{1, url("p2")}, {2, "P2"}}},
          {2495, {{1, url("q2")}, {2, "Q2"}}}},
         {},
         {2495, 2494, 2495},
         {row({{1, url("q1")}, {2, "Q1"}}, men, ""), row({{1, url("q2")}, {2, "Q2"}}, men, ""),
          row({{1, url("p1")}, {2, "P1"}}, women, ""), row({{1, url("p2")}, {2, "P2"}}, women, ""),
          row({{1, url("q1")}, {2, "Q1"}}, men, ""), row({{1, url("q2")}, {2, "Q2"}}, men, "")}},
        {"trailing_blanks.csv",
         {{2494,
           {{1, url("trail") + "  "},
            {2, "会社  \t\r\n"},
            {3, "  先頭"},
            {5, "紹介\r\n\r\n"},
            {7, "住所　"},
            {17, " \t "}}}},
         {"trail   "},
         {2494},
         {row({{1, url("trail")}, {2, "会社"}, {3, "  先頭"}, {5, "紹介"}, {7, "住所　"}}, women, "○")}},
    };

    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        // A session for each case, so that stores of the cases before do not turn up in this file.
        // The fixture's own database is not used here.
        Database session(KESTREL_SCRIPT_DIR);
        session.Connect();
        for (const auto& store : c.stores)
            test::InsertStore(session, makePage(store.fields), store.subCategoryId);
        CheckListTable(session.Connection()).Replace(c.checkList);

        const fs::path target = dir / c.file;
        CsvExporter().Save(target.string(), c.ids, session);
        // An export that left its query open would hold on to the database after the file is done.
        EXPECT_FALSE(test::StatementOpen(session));

        expectSameBytes(readAll(target), readAll(fs::path(KESTREL_TEST_DATA_DIR) / "export" / c.file));
        auto expected = c.rows;
        expected.insert(expected.begin(), Header);
        EXPECT_EQ(readWithPython(target), expected);
    }
}

TEST_F(CsvExport, ReplacesTheWholeContentOfAnExistingFile)
{
    // The old content is longer than the new header line, so any part of it that was not cut off
    // would show at the end.
    const fs::path target = dir.write("old.csv", std::string(10000, 'x'));
    CsvExporter().Save(target.string(), {2494}, database);
    EXPECT_EQ(readAll(target), Utf8ToCp932(CsvLine(Header)) + "\r\n");
}

TEST_F(CsvExport, EachLineReachesTheFileBeforeTheNextRowIsRead)
{
    // The store rows go through a view whose company name column notes the
    // file's size at the moment the engine produces the row. (Were the rows
    // sorted rather than read in STORE_ID order from an index, the engine would
    // produce them all before returning the first, and hold them in memory.)
    const fs::path target = dir / "stream.csv";
    struct Probe {
        fs::path file;
        std::vector<std::uintmax_t> sizes;
    } probe{target, {}};
    // The lambda captures nothing because SQLite takes a plain function pointer; the Probe reaches
    // it as user data instead.
    auto observe = [](sqlite3_context* context, int, sqlite3_value** argv) {
        auto* p = static_cast<Probe*>(sqlite3_user_data(context));
        std::error_code error;
        // The overload with an error code is used, as an exception must not travel through
        // SQLite's C code. A failing call would record the largest value, which matches no line
        // start.
        p->sizes.push_back(fs::file_size(p->file, error));
        // The value is handed on unchanged, so the view exports the same text as the table would.
        sqlite3_result_value(context, argv[0]);
    };
    ASSERT_EQ(sqlite3_create_function(DatabaseTestAccess::Connection(database).Handle(), "OBSERVE", 1, SQLITE_UTF8,
                                      &probe, observe, nullptr, nullptr),
              SQLITE_OK);
    // The names grow from 100 to 500 characters, so every line has a length of its own and a size
    // taken one row too early or too late cannot match.
    for (int i = 0; i < 5; ++i)
        insert(2494, {{1, url("s" + std::to_string(i))}, {2, std::string(100 * (i + 1), 'a')}});
    // The table has to give up its name first, so that the view can take it and the exporter's
    // query reads through OBSERVE without being changed.
    run("alter table STORES rename to STORES_DATA");
    run("create view STORES as select STORE_ID, SUB_CATEGORY_ID, STORE_URL, OBSERVE(COMPANY_NAME) as "
        "COMPANY_NAME, STORE_NAME, STORE_NAME_KANA, STORE_INTRODUCTION, ZIP_CODE, ADDRESS, "
        "PHONE_NUMBER, FAX_NUMBER, SALE_PERSON, INQUIRY_WINDOW, INQUIRY_ZIP_CODE, INQUIRY_ADDRESS, "
        "INQUIRY_PHONE_NUMBER, INQUIRY_FAX_NUMBER, INQUIRY_EMAIL_ADDRESS, BUSINESS_DAY, URL "
        "from STORES_DATA");

    CsvExporter().Save(target.string(), {2494}, database);

    const std::string bytes = readAll(target);
    std::vector<std::uintmax_t> lineStarts;
    // The first break found ends the header, so the first start is that of row 1. The last break
    // has nothing after it and ends the loop, which leaves one start for each of the five rows.
    for (std::size_t at = bytes.find("\r\n"); at + 2 < bytes.size(); at = bytes.find("\r\n", at + 2))
        lineStarts.push_back(at + 2);
    ASSERT_EQ(lineStarts.size(), 5u);
    // When a row is produced, the file must end exactly where that row's line will begin, so all
    // lines before it are already written out.
    EXPECT_EQ(probe.sizes, lineStarts);
}

TEST_F(CsvExport, AFileThatCannotBeCreatedIsReportedBeforeAnythingIsWritten)
{
    const fs::path folder = dir / "folder";
    fs::create_directory(folder);
    const fs::path plain = dir.write("plain.txt", "keep");
    const fs::path targets[] = {folder, dir / "missing" / "out.csv", plain / "out.csv"};
    for (const fs::path& target : targets) {
        SCOPED_TRACE(target.string());
        // Counted for each target, so that a descriptor lost by one failed export is put down to
        // the right path.
        const std::size_t descriptors = openDescriptors();
        try {
            CsvExporter().Save(target.string(), {2494}, database);
            ADD_FAILURE() << "no error";
        } catch (const Error& e) {
            // What the front ends word, each in its language.
            EXPECT_EQ(e.Kind(), ErrorKind::OutputFile);
            EXPECT_EQ(e.Data().Path, target.string());
            // The error number has to be that of the failed open, and the system's text has to
            // belong to the same number.
            EXPECT_NE(e.Data().Errno, 0);
            EXPECT_EQ(e.Data().SystemMessage, std::strerror(e.Data().Errno));
        }
        EXPECT_EQ(openDescriptors(), descriptors);
    }
    EXPECT_TRUE(fs::is_directory(folder));
    EXPECT_TRUE(fs::is_empty(folder));
    EXPECT_FALSE(fs::exists(dir / "missing"));
    EXPECT_EQ(readAll(plain), "keep");
}

TEST_F(CsvExport, AFailedWriteIsReported)
{
    if (!fs::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full";
    try {
        // Here the open works and the first bytes sent to the device fail, which makes the kind
        // WriteFailed and not OutputFile as in the test before.
        CsvExporter().Save("/dev/full", {2494}, database);
        ADD_FAILURE() << "no error";
    } catch (const Error& e) {
        EXPECT_EQ(e.Kind(), ErrorKind::WriteFailed);
        // What the front ends word, each in its language.
        EXPECT_EQ(e.Data().Path, "/dev/full");
        EXPECT_EQ(e.Data().Errno, ENOSPC);
        EXPECT_EQ(e.Data().SystemMessage, std::strerror(ENOSPC));
    }
}

TEST_F(CsvExport, AReadOnlyFileKeepsItsContent)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "permissions do not bind the superuser";
    const fs::path target = dir.write("locked.csv", "old content");
    ::chmod(target.c_str(), 0444);
    // The refusal has to come from the open itself: a target that was removed and made anew would
    // lose the old content even with this mode.
    EXPECT_THROW_KIND(CsvExporter().Save(target.string(), {2494}, database), ErrorKind::OutputFile);
    EXPECT_EQ(readAll(target), "old content");
}

TEST_F(CsvExport, ADatabaseErrorKeepsTheLinesWrittenAndClosesQueryAndFile)
{
    const std::string header = Utf8ToCp932(CsvLine(Header)) + "\r\n";
    const std::string women = "レディースファッション";
    const std::string womenRows = Utf8ToCp932(CsvLine(row({{1, url("w1")}, {2, "W1"}}, women, ""))) + "\r\n" +
                                  Utf8ToCp932(CsvLine(row({{1, url("w2")}, {2, "W2"}}, women, ""))) + "\r\n";
    // The expected content is what was written before the error. The two dropped tables stop the
    // export at the first sub-category, after the header; the view lets the first sub-category
    // through and fails in the second.
    const struct {
        const char* name;
        // In the view the difference STORE_ID-STORE_ID is 0, so abs gets -9223372036854775807 - 1,
        // which has no positive counterpart in 64 bits, and SQLite raises an error for that row.
        // Rows of 2494 take the other branch and read normally.
        std::vector<std::string> statements;
        std::string content;
    } cases[] = {
        {"store statement fails", {"drop table CHECKLISTS"}, header},
        {"catalogue lookup fails", {"drop table CATEGORIES"}, header},
        // abs() of the smallest integer overflows: the second sub-category's first row fails.
        {"a row fails part-way",
         {"alter table STORES rename to STORES_DATA",
          "create view STORES as select STORE_ID, SUB_CATEGORY_ID, STORE_URL, case when "
          "SUB_CATEGORY_ID=2495 then abs(STORE_ID-STORE_ID-9223372036854775807-1) else COMPANY_NAME "
          "end as COMPANY_NAME, STORE_NAME, STORE_NAME_KANA, STORE_INTRODUCTION, ZIP_CODE, ADDRESS, "
          "PHONE_NUMBER, FAX_NUMBER, SALE_PERSON, INQUIRY_WINDOW, INQUIRY_ZIP_CODE, INQUIRY_ADDRESS, "
          "INQUIRY_PHONE_NUMBER, INQUIRY_FAX_NUMBER, INQUIRY_EMAIL_ADDRESS, BUSINESS_DAY, URL "
          "from STORES_DATA"},
         header + womenRows},
    };
    // Each case changes the schema, so each needs a session of its own.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Database session(KESTREL_SCRIPT_DIR);
        session.Connect();
        test::InsertStore(session, makePage({{1, url("w1")}, {2, "W1"}}), 2494);
        test::InsertStore(session, makePage({{1, url("w2")}, {2, "W2"}}), 2494);
        test::InsertStore(session, makePage({{1, url("m1")}, {2, "M1"}}), 2495);
        for (const std::string& sql : c.statements) {
            test::ExecuteSql(session, sql);
        }
        const fs::path target = dir / "broken.csv";
        // Taken after the session is connected, so that descriptors the database holds are in both
        // counts and only those of the export can differ.
        const std::size_t descriptors = openDescriptors();
        EXPECT_THROW_KIND(CsvExporter().Save(target.string(), {2494, 2495}, session), ErrorKind::Database);
        EXPECT_FALSE(test::StatementOpen(session));
        EXPECT_EQ(openDescriptors(), descriptors);
        // Lines already written stay in the file after the error: with w1 and w2 done and m1
        // failing, the file holds the header and two lines.
        EXPECT_EQ(readAll(target), c.content);
    }
}

TEST_F(CsvExport, TheFormulaGuardWritesAnApostropheOnlyWhenAskedAndOnlyBeforeFormulas)
{
    // Columns 2 to 7 begin with =, =, +, -, @ and a tab, which makes six formula-like cells. "a=b"
    // has its sign inside and does not count.
    const Fields hostile{{1, url("f")},
                         {2, "=HYPERLINK(\"http://x/\",\"y\")"},
                         {3, "=cmd|' /C calc'!A0"},
                         {4, "+81"},
                         {5, "-1"},
                         {6, "@SUM(A1)"},
                         {7, "\tinside"},
                         {8, "a=b"},
                         {9, "株式会社"}};
    insert(2494, hostile);
    insert(2494, {{1, url("plain")}, {2, "plain"}});
    const std::string name = "レディースファッション";
    const auto expectedFile = [&](const Fields& fields) {
        return Utf8ToCp932(CsvLine(Header) + "\r\n" + CsvLine(row(fields, name, "")) + "\r\n" +
                           CsvLine(row({{1, url("plain")}, {2, "plain"}}, name, "")) + "\r\n");
    };

    // Off (the default): every text exactly as it is stored.
    CsvExporter plain;
    plain.SaveReplacing((dir / "plain.csv").string(), {2494}, database);
    EXPECT_EQ(readAll(dir / "plain.csv"), expectedFile(hostile));
    // The cells are counted with the guard off too, so a caller can learn of them from a file that
    // was left unchanged.
    EXPECT_EQ(plain.FormulaLikeCells(), 6u);

    CsvExporter guarded;
    guarded.SetFormulaGuard(true);
    guarded.SaveReplacing((dir / "guarded.csv").string(), {2494}, database);
    Fields written = hostile;
    // The apostrophe goes in front of the text before CsvLine quotes it, so it ends up inside the
    // quotes and not before them.
    for (const int column : {2, 3, 4, 5, 6, 7})
        written[column] = "'" + written[column];
    EXPECT_EQ(readAll(dir / "guarded.csv"), expectedFile(written));
    EXPECT_EQ(guarded.FormulaLikeCells(), 6u);
}

TEST(DuplicateMerger, OneRowPerStoreWithItsCategoriesInOrderAndTheMarkOfAnyRow)
{
    // Only the company, the category and the mark differ between rows; the other 16 values stay
    // empty.
    const auto fields = [](const std::string& company, const std::string& category, const std::string& mark) {
        std::vector<std::string> values(19);
        values[1] = company;
        values[17] = category;
        values[18] = mark;
        return values;
    };
    const struct {
        const char* what;
        // Each pair is the key that names the store and its full row, in the order of the Add
        // calls.
        std::vector<std::pair<std::string, std::vector<std::string>>> added;
        // The first row of a key gives place and fields; later rows add only their category name,
        // joined with ／, and their mark. Names are compared whole: 腕時計 is added although it is
        // also the beginning of 腕時計、アクセサリー, while that longer name is not added a second time.
        std::vector<std::vector<std::string>> rows;
    } cases[] = {
        {"one store in three categories, the first row's fields",
         {{"a", fields("A1", "レディース", "")}, {"a", fields("A2", "メンズ", "")}, {"a", fields("A3", "時計", "")}},
         {fields("A1", "レディース／メンズ／時計", "")}},
        {"stores keep the order of their first rows",
         {{"b", fields("B", "メンズ", "")}, {"a", fields("A", "メンズ", "")}, {"b", fields("B", "時計", "")}},
         {fields("B", "メンズ／時計", ""), fields("A", "メンズ", "")}},
        {"the mark of a later row",
         {{"a", fields("A", "レディース", "")}, {"a", fields("A", "メンズ", "○")}},
         {fields("A", "レディース／メンズ", "○")}},
        {"a name told once, also one that holds the separator",
         {{"a", fields("A", "腕時計、アクセサリー", "")},
          {"a", fields("A", "腕時計", "")},
          {"a", fields("A", "腕時計、アクセサリー", "")},
          {"a", fields("A", "その他", "")},
          {"a", fields("A", "その他", "")}},
         {fields("A", "腕時計、アクセサリー／腕時計／その他", "")}},
        {"a category without a name adds nothing",
         {{"a", fields("A", "", "")}, {"a", fields("A", "メンズ", "")}, {"a", fields("A", "", "")}},
         {fields("A", "メンズ", "")}},
        {"rows without a key are never merged",
         {{"", fields("X", "レディース", "")}, {"", fields("Y", "メンズ", "")}},
         {fields("X", "レディース", ""), fields("Y", "メンズ", "")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DuplicateMerger merger;
        for (const auto& [key, row] : c.added)
            merger.Add(key, row);
        EXPECT_EQ(merger.Rows(), c.rows);
    }
}

TEST_F(CsvExport, MergedDuplicatesGiveOneLinePerStoreOnlyWhenAsked)
{
    // "three" is listed in three sub-categories, "two" in two, "one" in one.
    insert(2494, {{1, url("three")}, {2, "スリー"}});
    // Rows are read by sub-category and not by the order of these calls: 2494 gives three, one and
    // the other host's store, and two comes only with 2495. So the other host's store stands
    // before two in the merged file although it is inserted after it.
    insert(2494, {{1, url("one")}, {2, "ワン"}});
    insert(2495, {{1, url("two")}, {2, "ツー"}});
    // A company name that differs from the first row's must not reach the merged line.
    insert(2495, {{1, url("three")}, {2, "スリー（別の行）"}});
    insert(2496, {{1, url("two")}, {2, "ツー"}});
    insert(2496, {{1, url("three")}, {2, "スリー"}});
    // A URL the id pattern does not take: its URL names the store.
    insert(2494, {{1, "http://elsewhere.example/x/"}, {2, "よそ"}});
    insert(2496, {{1, "http://elsewhere.example/x/"}, {2, "よそ"}});
    CheckListTable(database.Connection()).Replace({"three"});
    const std::string women = "レディースファッション", men = "メンズファッション", watches = "腕時計、アクセサリー";
    const std::vector<std::int32_t> ids{2494, 2495, 2496};

    CsvExporter merging;
    // The setting has to be made before the save, and it belongs to this exporter alone; the ones
    // made below start without it.
    merging.SetMergeDuplicates(true);
    const CsvExportResult result = merging.SaveReplacing((dir / "merged.csv").string(), ids, database);
    // The eight rows are three times "three", twice "two", once "one" and twice the other host's
    // store. Merged they are four, and the result counts lines written rather than rows read.
    EXPECT_EQ(result.StoreRows, 4u);
    EXPECT_FALSE(test::StatementOpen(database));
    const std::vector<std::vector<std::string>> merged{
        Header,
        row({{1, url("three")}, {2, "スリー"}}, women + "／" + men + "／" + watches, "○"),
        row({{1, url("one")}, {2, "ワン"}}, women, ""),
        row({{1, "http://elsewhere.example/x/"}, {2, "よそ"}}, women + "／" + watches, ""),
        row({{1, url("two")}, {2, "ツー"}}, men + "／" + watches, ""),
    };
    EXPECT_EQ(readWithPython(dir / "merged.csv"), merged);

    // Off (the default): one line per listing, as ever.
    CsvExporter plain;
    EXPECT_EQ(plain.SaveReplacing((dir / "plain.csv").string(), ids, database).StoreRows, 8u);
    CsvExporter off;
    off.SetMergeDuplicates(false);
    off.Save((dir / "off.csv").string(), ids, database);
    // Setting the option to false must equal never setting it, and Save and SaveReplacing must
    // give the same bytes.
    EXPECT_EQ(readAll(dir / "off.csv"), readAll(dir / "plain.csv"));
    // Eight listings and the header make nine lines.
    EXPECT_EQ(readWithPython(dir / "plain.csv").size(), 9u);
}

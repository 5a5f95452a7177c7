/*
 * Writes check lists as raw bytes, loads them back and compares the lines, the rows stored in the
 * database and the errors with what each input must give. A loaded file is first decoded to UTF-8
 * text; CheckListEntries then reduces such a text to distinct entries for the table, and
 * StoreIdsOfUrls turns store addresses in it into ids. A test that needs files or a database makes
 * its own, so no state passes from one test to the next. Errors are checked by their kind and data
 * as well as by their message.
 */
#include "export/CheckListFile.h"
#include "store/CheckListTable.h"
#include "store/Database.h"
#include "store/Sqlite.h"
#include "support/ErrorKind.h"
#include "support/TempDir.h"
#include "text/FileIO.h"
#include "text/TextCodec.h"

#include "TestPaths.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <random>
#include <set>

using namespace kestrel;
using kestrel::test::readAll;
using kestrel::test::TempDir;
namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

namespace {

// UTF-16 of a UTF-8 text of the Basic Multilingual Plane.
std::string utf16(std::string_view utf8, bool bigEndian)
{
    // The input must be valid UTF-8 with sequences of one to three bytes: the loop reads ahead
    // without a length check, and a four-byte sequence has no branch of its own.
    std::string out;
    for (std::size_t i = 0; i < utf8.size();) {
        const auto b = static_cast<unsigned char>(utf8[i]);
        char32_t c = 0;
        if (b < 0x80) {
            c = b;
            i += 1;
        } else if (b < 0xE0) {
            c = (b & 0x1Fu) << 6 | (utf8[i + 1] & 0x3F);
            i += 2;
        } else {
            // For "○", the bytes E2 97 8B give 0x2000 | 0x5C0 | 0x0B = 0x25CB, written as CB 25 in
            // little-endian order and 25 CB in big-endian order.
            c = (b & 0x0Fu) << 12 | (utf8[i + 1] & 0x3F) << 6 | (utf8[i + 2] & 0x3F);
            i += 3;
        }
        const char hi = static_cast<char>(c >> 8), lo = static_cast<char>(c & 0xFF);
        out += bigEndian ? hi : lo;
        out += bigEndian ? lo : hi;
    }
    return out;
}

// Passes only when the action throws an Error that counts as a file error and names the path in
// its message. An exception of another type is not caught here and fails the test.
template <typename F> void expectFileError(F&& action, const fs::path& path)
{
    try {
        action();
        ADD_FAILURE() << "no error for " << path;
    } catch (const Error& e) {
        EXPECT_TRUE(test::IsFileError(e)) << e.what();
        EXPECT_NE(std::string(e.what()).find(path.string()), std::string::npos) << e.what();
    }
}

} // namespace

TEST(CheckListFile, EachEncodingIsReadByItsMark)
{
    const std::string text = "123,○\r\nabc\nxyz\r最後の行";
    const Lines lines{"123,○", "abc", "xyz", "最後の行"};
    // A final break ends the last line without starting another: "a\r\nb\r\n" gives two lines,
    // while "\r\n\r\nx\r\n" keeps the two empty ones before x. In the case without a mark, E2 97
    // reads as one character, and the 8B left before the CR becomes U+FFFD without swallowing the
    // line break.
    const struct {
        const char* name;
        std::string bytes;
        Lines expected;
    } cases[] = {
        {"UTF-8 with mark", "\xEF\xBB\xBF" + text, lines},
        {"UTF-16 LE with mark", "\xFF\xFE" + utf16(text, false), lines},
        {"UTF-16 BE with mark", "\xFE\xFF" + utf16(text, true), lines},
        {"code page 932", "123,\x81\x9B\r\nabc\nxyz\r\x8D\xC5\x8C\xE3\x82\xCC\x8D\x73", lines},
        // Without a mark UTF-8 is not recognised: its bytes are read as code page 932.
        {"UTF-8 without mark", "ab\xE2\x97\x8B\r\n\xE9\xAB\x99", {"ab笳\uFFFD", "鬮\uFFFD"}},
        {"final line break", "a\r\nb\r\n", {"a", "b"}},
        {"empty lines kept", "\r\n\r\nx\r\n", {"", "", "x"}},
        {"empty file", "", {}},
        {"mark only", "\xEF\xBB\xBF", {}},
    };
    const TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(LoadCheckListFile(dir.write("list.txt", c.bytes)), c.expected);
    }
}

TEST(CheckListFile, SavedBytesAndRoundTrip)
{
    const TempDir dir;
    const fs::path file = dir / "list.txt";

    // The third text has no code in code page 932 and is written as "?", so saving can lose
    // characters.
    SaveCheckListFile(file, {"abc", "○", "〜"});
    EXPECT_EQ(readAll(file), "abc\r\n\x81\x9B\r\n?\r\n"); // no mark, CR LF after every line

    // These ids all have codes in code page 932, half-width and extension characters included.
    // Only such texts survive the round trip, and the leading empty id must come back as an empty
    // line.
    const std::vector<std::string> ids{"", "1shop", "abc", "x y", "㈱①№", "髙﨑德", "ｱｲｳ", "店舗"};
    SaveCheckListFile(file, ids);
    EXPECT_EQ(LoadCheckListFile(file), ids);

    // An empty list replaces the earlier content with a file of no bytes, which loads as no lines
    // and not as one empty line.
    SaveCheckListFile(file, {});
    EXPECT_TRUE(fs::exists(file));
    EXPECT_EQ(fs::file_size(file), 0u);
    EXPECT_EQ(LoadCheckListFile(file), Lines{});
}

TEST(CheckListFile, UnwritableAndUnreadableFilesAreNamed)
{
    const TempDir dir;
    const fs::path folder = dir / "folder";
    fs::create_directory(folder);
    const fs::path plain = dir.write("plain.txt", "keep");

    // The targets fail in three ways: a directory, a file in a directory that does not exist, and
    // a path that runs through a plain file. The checks below make sure that the failed save
    // creates no parent directory and leaves the plain file alone.
    for (const fs::path& target : {folder, dir / "missing" / "list.txt", plain / "list.txt"})
        expectFileError([&] { SaveCheckListFile(target, {"a"}); }, target);
    EXPECT_TRUE(fs::is_empty(folder));
    EXPECT_FALSE(fs::exists(dir / "missing"));
    EXPECT_EQ(readAll(plain), "keep");

    for (const fs::path& source : {folder, dir / "absent.txt", plain / "list.txt"})
        expectFileError([&] { LoadCheckListFile(source); }, source);
}

TEST(CheckListFile, AFailedWriteIsReported)
{
    if (!fs::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full";
    // Opening /dev/full succeeds and writing to it fails, so this reaches the error checks that
    // come after the open.
    expectFileError([] { SaveCheckListFile("/dev/full", {"a"}); }, "/dev/full");
}

TEST(CheckListFile, FilesWithoutAccessAreNamedAndKept)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "permissions do not bind the superuser";
    const TempDir dir;
    const fs::path locked = dir.write("locked.txt", "old\r\n");
    ::chmod(locked.c_str(), 0444);
    expectFileError([&] { SaveCheckListFile(locked, {"new"}); }, locked);
    // Mode 0444 still allows this read, so it has to come before the mode is set to 0. The old
    // text shows that the refused save did not truncate the file.
    EXPECT_EQ(readAll(locked), "old\r\n");
    ::chmod(locked.c_str(), 0);
    expectFileError([&] { LoadCheckListFile(locked); }, locked);
}

TEST(CheckListFile, OnlyARegularFileIsReadAndNothingWaits)
{
    // A FIFO with no writer would block the open for good; a device may have no end.
    const TempDir dir;
    const fs::path fifo = dir / "list.fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const fs::path linkToFifo = dir / "link.txt";
    fs::create_symlink(fifo, linkToFifo);
    // The link is here because its own type is not FIFO: the check must look at what it points to,
    // yet the error names the path as given.
    for (const fs::path& source : {fifo, linkToFifo, dir.path(), fs::path("/dev/zero")}) {
        SCOPED_TRACE(source.string());
        // The unary plus turns each lambda into a plain function pointer. Without it the two would
        // have different types and could not share one list.
        for (const auto& load :
             {+[](const fs::path& p) { LoadCheckListFile(p); }, +[](const fs::path& p) { LoadCheckListText(p); }}) {
            try {
                load(source);
                ADD_FAILURE() << "no error";
            } catch (const Error& e) {
                EXPECT_EQ(e.Kind(), ErrorKind::InputFile);
                EXPECT_EQ(e.Data().Path, source.string());
                EXPECT_EQ(e.Data().Detail, ErrorDetail::NotRegularFile) << e.what();
            }
        }
    }
    EXPECT_TRUE(fs::is_fifo(fifo));
}

TEST(CheckListFile, ReadPieceByPieceAsWhole)
{
    // Files of several reading buffers, with characters of every width, bad bytes and
    // line breaks of all kinds around the buffers' edges, and one line longer than a
    // buffer: the text is the one decoding the whole file at once gives.
    std::mt19937 random(20261217);
    // The pair "\r\n" stands twice, which makes it twice as likely as each other piece.
    const char* const pieces[] = {"a", "id-42", "店", "舗", "○", "😀", "\r", "\n", "\r\n", "\r\n"};
    std::uniform_int_distribution<std::size_t> piece(0, std::size(pieces) - 1);
    std::string utf8;
    while (utf8.size() < 2'200'000)
        utf8 += pieces[piece(random)];
    utf8 += std::string(1'100'000, 'L') + "\r\nend";

    std::string utf16le, utf16be;
    for (const bool big : {false, true}) {
        std::string& out = big ? utf16be : utf16le;
        // Through the test's own BMP converter, with the emoji as a surrogate pair.
        std::size_t from = 0;
        // The text between two emoji goes through utf16, which takes no four-byte sequences. The
        // rest after the last emoji is added before the loop ends.
        for (std::size_t at = utf8.find("😀");; at = utf8.find("😀", from)) {
            out += utf16(utf8.substr(from, at == std::string::npos ? std::string::npos : at - from), big);
            if (at == std::string::npos)
                break;
            // U+1F600 less 0x10000 is 0xF600; its upper ten bits 0x3D give D83D and its lower ten
            // bits 0x200 give DE00. The length 4 is given because the bytes hold a NUL, at which a
            // plain literal would end.
            out += big ? std::string("\xD8\x3D\xDE\x00", 4) : std::string("\x3D\xD8\x00\xDE", 4);
            from = at + 4;
        }
    }
    std::string cp932 = Utf8ToCp932(utf8);
    // Index 1,048,575 is the last byte of the file's first 1,048,576, so the lead byte and what
    // follows it fall on different sides of that edge.
    cp932[1'048'575] = '\x81'; // a lead byte cut off by whatever follows
    std::string badUtf8 = utf8;
    // With the three-byte mark in front, this byte lands at file offset 1,048,577, just past the
    // same edge. E3 opens a three-byte sequence, so the bytes after it decide how it is decoded.
    badUtf8[1'048'574] = '\xE3';

    // The UTF-16 LE text ends with an odd byte, half a code unit, and the last case is a lone FF,
    // the first half of the UTF-16 LE mark.
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"code page 932", cp932},
        {"UTF-8 with mark", "\xEF\xBB\xBF" + badUtf8},
        {"UTF-16 LE with mark", "\xFF\xFE" + utf16le + "\x41"},
        {"UTF-16 BE with mark", "\xFE\xFF" + utf16be},
        {"short", "ab"},
        {"mark split off nothing", "\xFF"},
    };
    const TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = dir.write("big.txt", c.bytes);
        const std::string whole = DecodeTextFile(c.bytes);
        const std::string text = LoadCheckListText(file);
        // The size is asserted first and the texts are compared inside EXPECT_TRUE, so a mismatch
        // does not print megabytes of text.
        ASSERT_EQ(text.size(), whole.size());
        EXPECT_TRUE(text == whole);
        EXPECT_EQ(LoadCheckListFile(file), SplitLines(whole));
    }
}

TEST(CheckListFile, UTF16WithoutMarkIsReadAndANulIsRefusedNamingItsLine)
{
    const std::string ids = "shop-a\r\nshop-b\r\nshop-c\r\n";
    const Lines three{"shop-a", "shop-b", "shop-c"};
    std::string cp932 = Utf8ToCp932("a\r\nb\r\n") + std::string(1'300'000, 'x') + "\r\n";
    cp932 += std::string("c\0d\r\ne", 7);
    // Unmarked UTF-16 is full of zero bytes too, "s" being 73 00 in little-endian order, so a
    // plain search for a zero byte would refuse the first three cases.
    const struct {
        const char* name;
        std::string bytes;
        Lines expected;      // when read
        std::size_t nulLine; // else the line named
    } cases[] = {
        {"UTF-16 LE without mark", utf16(ids, false), three, 0},
        {"UTF-16 BE without mark", utf16(ids, true), three, 0},
        {"UTF-16 LE Japanese without mark", utf16("店舗\r\nストア\r\n", false), {"店舗", "ストア"}, 0},
        {"a NUL in a line", std::string("good-1\nab\0cd\ngood-2", 19), {}, 2},
        {"a NUL after CR LF and CR", std::string("a\r\nb\rc\r\n\0", 9), {}, 4},
        {"a NUL in the second buffer", cp932, {}, 4},
        {"a NUL in UTF-16 with mark", "\xFF\xFE" + utf16("a\r\nb", false) + std::string(2, '\0'), {}, 2},
        {"NULs only", std::string(8, '\0'), {}, 1},
    };
    const TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = dir.write("list.txt", c.bytes);
        // Lines are numbered from 1, which leaves 0 free to mean that the file must be read.
        if (c.nulLine == 0) {
            EXPECT_EQ(LoadCheckListFile(file), c.expected);
            continue;
        }
        try {
            LoadCheckListText(file);
            ADD_FAILURE() << "read";
        } catch (const Error& e) {
            EXPECT_EQ(e.Kind(), ErrorKind::Decoding);
            EXPECT_EQ(e.Data().Path, file.string());
            // The front ends word the line from these.
            EXPECT_EQ(e.Data().Detail, ErrorDetail::NulByte);
            EXPECT_EQ(e.Data().Line, static_cast<int>(c.nulLine));
            EXPECT_NE(std::string(e.what()).find(file.string()), std::string::npos) << e.what();
        }
    }
}

TEST(CheckListEntries, OneEntryPerLineAndEachStoredValueOnce)
{
    // Two lines are the same entry when they differ only in trailing blanks, and the first
    // spelling is kept: "id  ", "id" and "id\t" give just "id  ". In "x\r\r\n" the first CR ends x
    // and the CR LF ends an empty line, hence two entries.
    const struct {
        std::string text;
        Lines entries;
    } cases[] = {
        {"", {}},
        {"a", {"a"}},
        {"a\r\n", {"a"}},
        {"a\r\nb\r\n", {"a", "b"}},
        {"\r\n", {""}},
        {"a\n\nb", {"a", "", "b"}},
        {"a\rb\nc\r\nd", {"a", "b", "c", "d"}},
        {"x\r\r\n", {"x", ""}},
        {"a\n\r", {"a", ""}},
        {"a\r\n\r\n\r\n", {"a", ""}},
        {"\n \n\t\n\x01\n", {""}},               // empty lines and lines of blanks are one value
        {"id  \r\nid\r\nid\t", {"id  "}},        // kept as first typed
        {"  id\r\nid\r\n  id ", {"  id", "id"}}, // leading blanks stay
        {"B\nb\nＢ", {"B", "b", "Ｂ"}},          // no case folding
        {"id　\nid", {"id　", "id"}},            // U+3000 is no trailing blank
    };
    for (const auto& c : cases)
        EXPECT_EQ(CheckListEntries(c.text), c.entries) << testing::PrintToString(c.text);
}

TEST(CheckListEntries, ReplacingTheCheckListWithThemNeverBreaksItsUniqueness)
{
    Database database(KESTREL_SCRIPT_DIR);
    database.Connect();
    // What the entries rule protects against.
    EXPECT_THROW_KIND(CheckListTable(database.Connection()).Replace(SplitLines("a\na \n")), ErrorKind::Database);

    std::vector<std::string> texts{"", "\r\n", "a\r\na\r\n", "a\n\n \n\t\na \r\na\t\r\n", "\n\n", "x\r\r\n"};
    // And texts made at random from the pieces that matter.
    const char* const pieces[] = {"a", "b", " ", "\t", "\x01", "　", "\r", "\n", "\r\n"};
    std::mt19937 random(20260101);
    std::uniform_int_distribution<std::size_t> length(0, 14), piece(0, std::size(pieces) - 1);
    for (int i = 0; i < 300; ++i) {
        std::string text;
        for (std::size_t n = length(random); n > 0; --n)
            text += pieces[piece(random)];
        texts.push_back(text);
    }

    for (const std::string& text : texts) {
        const Lines entries = CheckListEntries(text);
        // The set holds the trimmed values in byte order, which is also the order in which Urls
        // must return them.
        std::set<std::string> values;
        for (const std::string& entry : entries)
            values.emplace(sqlite::TrimTrailingBlanks(entry));
        ASSERT_NO_THROW(CheckListTable(database.Connection()).Replace(entries)) << testing::PrintToString(text);
        std::vector<std::string> stored;
        CheckListTable(database.Connection()).Urls(stored);
        EXPECT_EQ(stored, std::vector<std::string>(values.begin(), values.end())) << testing::PrintToString(text);

        // The replace of a large file, straight from the text, stores the same list.
        CheckListTable(database.Connection()).Add({"left over"});
        ASSERT_NO_THROW(ReplaceCheckListWithEntries(database, text)) << testing::PrintToString(text);
        std::vector<std::string> direct;
        CheckListTable(database.Connection()).Urls(direct);
        EXPECT_EQ(direct, stored) << testing::PrintToString(text);
    }
}

TEST(CheckListFile, StoreAddressesOnTheStoreHostBecomeTheirIds)
{
    // An address becomes an id when the scheme is http or https, the host matches in any case, and
    // the path is the id alone, with a final slash or with /info.html. Other addresses stay as
    // they are, also one on the store host with another page or an empty id.
    const struct {
        std::string line, expected;
    } cases[] = {
        {"shop-a", "shop-a"},
        {"http://store.example/shop-a/", "shop-a"},
        {"https://STORE.example/shop-a/info.html", "shop-a"},
        {"https://store.example/shop-a", "shop-a"},
        {"https://store.example/shop-a/info.html  ", "shop-a"},
        {"https://other.example/shop-a/", "https://other.example/shop-a/"},
        {"https://store.example/shop-a/item.html", "https://store.example/shop-a/item.html"},
        {"https://store.example//", "https://store.example//"},
        {"ftp://store.example/shop-a/", "ftp://store.example/shop-a/"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StoreIdsOfUrls(c.line, "store.example"), c.expected) << c.line;
    // Line ends stay as they were, so the entries are counted as before.
    EXPECT_EQ(StoreIdsOfUrls("http://store.example/a/\n\nb\r\nhttps://store.example/c/info.html\n", "store.example"),
              "a\n\nb\r\nc\n");
}

TEST(CheckListFile, StoreUrlFormsFromAFileBecomeIdsAndOtherUrlsAreRefusedByLine)
{
    // Each line as a check-list file may hold it, and what the list stores of it ("" when
    // the line is refused).
    const struct {
        std::string line, stored;
    } cases[] = {
        {"shop-a", "shop-a"},
        {"http://store.example/shop-b/", "shop-b"},
        {"https://store.example/shop-c/info.html", "shop-c"},
        {"HTTPS://Store.Example/shop-d", "shop-d"},
        {"https://named.example/shop-e/", "shop-e"},
        {"http://named.example/shop-f/info.html \t", "shop-f"},
        {"https://other.example/shop-g/", ""},
        {"ftp://store.example/shop-h/", ""},
        {"  https://store.example/shop-i/item.html", ""},
        {"https://store.example", ""},
        {"店舗ｱ", "店舗ｱ"},
        {"", ""},
    };
    // The mark is needed: without it the Japanese and half-width line would be read as code page
    // 932.
    std::string text = "\xEF\xBB\xBF";
    std::string expected;
    std::vector<RefusedCheckListLine> expectedRefused;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        text += cases[i].line + "\r\n";
        if (cases[i].stored.empty() && !cases[i].line.empty())
            expectedRefused.push_back({i + 1, cases[i].line});
        else
            expected += cases[i].stored + "\r\n";
    }
    const TempDir dir;
    std::vector<RefusedCheckListLine> refused;
    const std::string stored =
        StoreIdsOfUrls(LoadCheckListText(dir.write("list.txt", text)), {"store.example", "named.example"}, refused);
    EXPECT_EQ(stored, expected);
    EXPECT_EQ(refused, expectedRefused);

    // Line numbers count CR LF, LF and CR alike, and a last line without a break counts.
    refused.clear();
    EXPECT_EQ(StoreIdsOfUrls("a\rhttp://x.example/b/\nc\r\n\r\nhttp://x.example/d/", {"store.example"}, refused),
              "a\rc\r\n\r\n");
    EXPECT_EQ(refused, (std::vector<RefusedCheckListLine>{{2, "http://x.example/b/"}, {5, "http://x.example/d/"}}));
}

/*
 * Runs the os layer against real files on a POSIX system, with a TempDir of its own in each test.
 * The os calls return an error object that reads as false on success, so ASSERT_FALSE guards the
 * steps that later lines build on, and EXPECT_TRUE marks a call that has to fail. File contents
 * are read back through std::ifstream rather than os::File, so the code under test does not vouch
 * for itself.
 */
#include "os/File.h"
#include "os/FileLock.h"
#include "os/Fs.h"
#include "os/Paths.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <fstream>
#include <iterator>

using namespace kestrel;
using kestrel::test::TempDir;

namespace {

// Reads the bytes as stored, without newline translation. A file that cannot be opened gives an
// empty string, just like an empty file, so the tests compare the result with non-empty text.
std::string contentOf(const std::filesystem::path &file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// EXPECT rather than ASSERT, since ASSERT needs a function returning void. After a failed status
// the identity returned is whatever the status object then holds.
os::FileIdentity identityOf(const std::filesystem::path &file, bool followLinks = true)
{
    os::FileStatus status;
    EXPECT_FALSE(os::Status(file, status, followLinks)) << file;
    return status.Identity;
}

TEST(OsPaths, Utf8NamesRoundTripAndNameTheFileOnDisk)
{
    const TempDir folder;
    for (const std::string name : {"plain.csv", "店舗一覧 2026.csv", "ｶﾀｶﾅ・全角　空白.xlsx", "é.db", "a-wal"}) {
        SCOPED_TRACE(name);
        const std::filesystem::path path = os::PathFromUtf8(name);
        EXPECT_EQ(os::Utf8FromPath(path), name);
        os::File file;
        ASSERT_FALSE(file.CreateNew(folder.path() / path));
        // The file's content is its own name, so a later read proves which file a path led to.
        ASSERT_FALSE(file.WriteAll(name));
        ASSERT_FALSE(file.Close());
        EXPECT_EQ(contentOf(os::PathFromUtf8(os::Utf8FromPath(folder.path()) + "/" + name)), name);
    }
    // An entry adds 1 only if its name on disk converts back to the very bytes stored inside it.
    // Five files must give 5; a name altered on the way would lower the sum.
    std::size_t listed = 0;
    for (const auto &entry : std::filesystem::directory_iterator(folder.path()))
        listed += contentOf(entry.path()) == os::Utf8FromPath(entry.path().filename());
    EXPECT_EQ(listed, 5u);
    EXPECT_EQ(os::Utf8FromPath(os::WithSuffix(os::PathFromUtf8("店舗.sqlite"), "-wal")), "店舗.sqlite-wal");
}

TEST(OsFs, IdentityIsTheFileNotTheName)
{
    const TempDir folder;
    const auto original = folder.write("original", "x");
    // Same bytes and same size as the original, so nothing but the identity can tell the two
    // apart.
    const auto copy = folder.write("copy", "x");
    std::filesystem::create_hard_link(original, folder / "hard");
    std::filesystem::create_symlink(original, folder / "soft");

    EXPECT_EQ(identityOf(original), identityOf(folder / "hard"));
    EXPECT_EQ(identityOf(original), identityOf(folder / "soft"));
    EXPECT_FALSE(identityOf(original) == identityOf(copy));
    // Without following, the status describes the link itself, which is a file system object of
    // its own.
    EXPECT_FALSE(identityOf(original) == identityOf(folder / "soft", false));

    // Identity must agree whether it is asked through a path or through an open handle.
    os::File open;
    ASSERT_FALSE(open.OpenRead(folder / "hard"));
    os::FileStatus status;
    ASSERT_FALSE(open.Status(status));
    EXPECT_EQ(status.Identity, identityOf(original));
    EXPECT_EQ(status.Kind, os::FileKind::Regular);
    EXPECT_EQ(status.Size, 1u);
}

TEST(OsFs, KindsAndErrors)
{
    const TempDir folder;
    ASSERT_EQ(::mkfifo((folder / "fifo").c_str(), 0600), 0);
    struct Case {
        std::filesystem::path Path;
        os::FileKind Kind;
    };
    // The regular file made in this table is used again below, where CreateNew has to refuse it.
    for (const Case &c : {Case{folder.write("file", ""), os::FileKind::Regular},
                          Case{folder.path(), os::FileKind::Folder}, Case{folder / "fifo", os::FileKind::Other}}) {
        os::FileStatus status;
        ASSERT_FALSE(os::Status(c.Path, status)) << c.Path;
        EXPECT_EQ(status.Kind, c.Kind) << c.Path;
    }
    os::FileStatus status;
    EXPECT_EQ(os::Status(folder / "missing", status).Kind, os::ErrorKind::NotFound);
    EXPECT_EQ(os::Remove(folder / "missing").Kind, os::ErrorKind::NotFound);

    // The FIFO opened without a writer does not block.
    os::File fifo;
    EXPECT_FALSE(fifo.OpenExisting(folder / "fifo", os::File::Access::Read));

    os::File again;
    EXPECT_EQ(again.CreateNew(folder / "file").Kind, os::ErrorKind::Exists);
    EXPECT_EQ(os::Describe(os::ErrorOf(os::ErrorKind::IsFolder)), std::strerror(EISDIR));
    EXPECT_EQ(os::Describe(os::ErrorOf(os::ErrorKind::Exists)), std::strerror(EEXIST));
}

TEST(OsFs, CreateUniqueKeepsPrefixAndSuffixAndIsPrivate)
{
    const TempDir folder;
    // The prefix takes 8 characters and the six X end at 14, which gives the offsets checked
    // below. CreateUnique writes the chosen name back into the string it was given.
    std::string first = os::Utf8FromPath(folder / "kestrel-XXXXXX.sqlite");
    std::string second = first;
    os::File a, b;
    // The second argument is the length of the text after the X run, here 7.
    ASSERT_FALSE(a.CreateUnique(first, std::strlen(".sqlite")));
    ASSERT_FALSE(b.CreateUnique(second, std::strlen(".sqlite")));
    EXPECT_NE(first, second);
    for (const std::string &name : {first, second}) {
        const std::string leaf = os::Utf8FromPath(os::PathFromUtf8(name).filename());
        EXPECT_EQ(leaf.substr(0, 8), "kestrel-");
        EXPECT_EQ(leaf.substr(14), ".sqlite");
        // The random letters may include an X themselves; only the whole template must be gone.
        EXPECT_NE(leaf.substr(8, 6), "XXXXXX");
        os::FileStatus status;
        ASSERT_FALSE(os::Status(os::PathFromUtf8(name), status));
        // Access for the owner alone. Mode equals the plain permission bits, with no file type
        // mixed in.
        EXPECT_EQ(status.Mode, 0600u);
    }
}

TEST(OsFs, ReplaceTakesTheTargetsPlaceOrLeavesItAlone)
{
    const TempDir folder;
    const auto target = folder.write("target.csv", "old");
    const auto fresh = folder.write("fresh", "new");
    ASSERT_FALSE(os::Replace(fresh, target));
    EXPECT_EQ(contentOf(target), "new");
    EXPECT_FALSE(std::filesystem::exists(fresh));

    const auto again = folder.write("again", "newer");
    std::filesystem::create_directory(folder / "folder");
    // Two ways to fail: the target is a folder, or its parent does not exist. The source must
    // survive both.
    EXPECT_TRUE(os::Replace(again, folder / "folder"));
    EXPECT_TRUE(os::Replace(again, folder / "missing" / "target.csv"));
    EXPECT_EQ(contentOf(again), "newer");
}

TEST(OsFs, PublishPutsAWholeFileAndNeverReplacesOne)
{
    const TempDir folder;
    bool published = false;
    ASSERT_FALSE(os::PublishFile(folder / "new.sqlite", "first", published));
    EXPECT_TRUE(published);
    EXPECT_EQ(contentOf(folder / "new.sqlite"), "first");
    os::FileStatus status;
    ASSERT_FALSE(os::Status(folder / "new.sqlite", status));
    EXPECT_EQ(status.Mode, 0644u);

    // A file already there is not an error: the call succeeds and reports through the flag, still
    // true from the first call, that it wrote nothing.
    ASSERT_FALSE(os::PublishFile(folder / "new.sqlite", "second", published));
    EXPECT_FALSE(published);
    EXPECT_EQ(contentOf(folder / "new.sqlite"), "first");
    // One entry in the folder means that neither call left a temporary file behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 1);

    EXPECT_TRUE(os::PublishFile(folder / "missing" / "new.sqlite", "x", published));
    EXPECT_FALSE(published);
}

TEST(OsFileLock, OneHolderAtATimeUntilItCloses)
{
    const TempDir folder;
    const auto file = folder.write("db.sqlite", "");
    // Both opens belong to one process, so the lock has to belong to the open file: classic
    // per-process POSIX record locks would not conflict here. The second is opened for reading
    // only and must still be able to take the lock.
    os::File first, second;
    ASSERT_FALSE(first.OpenExisting(file, os::File::Access::ReadWrite, os::File::Links::Refuse));
    ASSERT_FALSE(second.OpenExisting(file, os::File::Access::Read, os::File::Links::Refuse));
    os::Error error;
    ASSERT_EQ(os::TryLock(first, error), os::LockResult::Locked);
    EXPECT_EQ(os::TryLock(second, error), os::LockResult::Held);
    EXPECT_EQ(error.Kind, os::ErrorKind::InUse);
    EXPECT_TRUE(os::ProcessHasFileOpen(file));
    EXPECT_FALSE(os::ProcessHasFileOpen(folder.write("other", "")));

    // Assigning an empty File closes the old handle, and the lock goes with it.
    first = os::File();
    EXPECT_EQ(os::TryLock(second, error), os::LockResult::Locked);
    second = os::File();
    EXPECT_FALSE(os::ProcessHasFileOpen(file));
}

TEST(OsFileLock, ALinkIsNotFollowedWhenRefused)
{
    const TempDir folder;
    const auto file = folder.write("db.sqlite", "");
    std::filesystem::create_symlink(file, folder / "link");
    os::File open;
    // Refusing links makes the open itself fail here; the default follows them.
    EXPECT_TRUE(open.OpenExisting(folder / "link", os::File::Access::Read, os::File::Links::Refuse));
    EXPECT_FALSE(open.OpenExisting(folder / "link", os::File::Access::Read));
}

} // namespace

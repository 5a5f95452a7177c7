// The Windows implementation of os/, checked under Wine (tests/os/windows_check.py):
// a program of its own, without the test framework, that prints one line per
// failed check and ends with 1 when any failed.
#include "os/File.h"
#include "os/FileLock.h"
#include "os/Fs.h"
#include "os/Paths.h"
#include "os/TcpBytes.h"

#include <winsock2.h>
// After winsock2.h, which it would otherwise replace with the old winsock.h.
#include <windows.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

using namespace kestrel;

namespace {

// Shared by all checks and turned into the exit code by main.
int failures = 0;

// Reports a failure and goes on, so one run lists every failed check it reaches. Code that depends
// on an earlier step has to test that step again itself.
void check(bool ok, const char *what)
{
    if (!ok) {
        std::printf("FAILED: %s\n", what);
        ++failures;
    }
}

// Gives an empty string when the file cannot be opened, so callers compare with non-empty text.
std::string contentOf(const std::filesystem::path &file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The os calls return an error that reads as true, hence the negations. The handle is closed
// before returning, because an open handle left here could make a later replace or removal of the
// same file fail.
void write(const std::filesystem::path &file, const std::string &bytes)
{
    os::File out;
    check(!out.Create(file), "create a file");
    check(!out.WriteAll(bytes), "write a file");
    check(!out.Sync(), "flush a file");
    check(!out.Close(), "close a file");
}

// A failed status is counted, and the identity returned is then whatever the status object holds.
os::FileIdentity identityOf(const std::filesystem::path &file)
{
    os::FileStatus status;
    check(!os::Status(file, status), "status of a file");
    return status.Identity;
}

void lockIsExclusiveAndLeavesTheDataReadable(const std::filesystem::path &folder)
{
    const auto file = folder / "lock.sqlite";
    // The content is 15 bytes long, so the six-byte read below can be filled completely.
    write(file, "SQLite format 3");
    os::File first, second;
    check(!first.OpenExisting(file, os::File::Access::ReadWrite, os::File::Links::Refuse), "open for the lock");
    check(!second.OpenExisting(file, os::File::Access::Read, os::File::Links::Refuse), "open a second time");
    os::Error error;
    check(os::TryLock(first, error) == os::LockResult::Locked, "first lock taken");
    check(os::TryLock(second, error) == os::LockResult::Held, "second lock refused");
    // Another handle (the engine's) still reads the data while the lock is held.
    char bytes[6] = {};
    // Windows enforces byte-range locks on reads through other handles too. A full read through
    // the second handle therefore shows that the lock does not cover the start of the data.
    std::size_t got = 0;
    check(!second.Read(bytes, sizeof bytes, got) && got == sizeof bytes, "data readable beside the lock");
    // Assigning an empty File closes the handle and so releases its lock.
    first = os::File();
    check(os::TryLock(second, error) == os::LockResult::Locked, "lock free once its holder closed");
    // The second handle is still open at this point, so on Windows the answer is false even for a
    // file this process has open. The POSIX test expects true in the same situation.
    check(!os::ProcessHasFileOpen(file), "no walk of open handles needed");
    // A pending removal while the lock's handle is open, gone once it closes.
    check(!os::Remove(file), "remove a file whose lock is held here");
    second = os::File();
    check(!std::filesystem::exists(file), "removed file gone after the close");
}

void replaceIsAtomicAndRefusesAnOpenTarget(const std::filesystem::path &folder)
{
    const auto target = folder / "stores.csv";
    write(target, "old");
    write(folder / "new.tmp", "new");
    check(!os::Replace(folder / "new.tmp", target), "replace");
    check(contentOf(target) == "new", "replaced content");
    check(!std::filesystem::exists(folder / "new.tmp"), "source gone after replace");

    // As Excel holds a workbook: shared for reading, not for deletion.
    const HANDLE held = ::CreateFileW(target.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    check(held != INVALID_HANDLE_VALUE, "hold the target open");
    // The handle above shares neither writing nor deletion, so Windows refuses both replacing the
    // target and opening it for writing. Both refusals must arrive as InUse, which tells a caller
    // that another program holds the file.
    write(folder / "newer.tmp", "newer");
    const os::Error error = os::Replace(folder / "newer.tmp", target);
    check(error.Kind == os::ErrorKind::InUse, "replace of a held target is InUse");
    check(!os::Describe(error).empty(), "the reason is worded");
    check(os::CheckWritable(target).Kind == os::ErrorKind::InUse, "a held target is not writable");
    ::CloseHandle(held);
    // A refused replace may lose neither side: the old target and the new source must both still
    // have their own text.
    check(contentOf(target) == "new", "held target untouched");
    check(contentOf(folder / "newer.tmp") == "newer", "source kept after a refused replace");
    // The same call now succeeds, so the held handle was the one reason for the refusal.
    check(!os::Replace(folder / "newer.tmp", target), "replace once released");
    check(contentOf(target) == "newer", "replaced once released");
}

void japaneseNamesRoundTrip(const std::filesystem::path &folder)
{
    const std::string name = "店舗一覧 ﾃｽﾄ.csv";
    const auto path = folder / os::PathFromUtf8(name);
    check(os::Utf8FromPath(os::PathFromUtf8(name)) == name, "UTF-8 round trip");
    // The round trip alone would also pass if both directions used the same wrong code page.
    // Comparing with a wide literal shows that the bytes were really decoded as UTF-8.
    check(path.filename().wstring() == L"店舗一覧 ﾃｽﾄ.csv", "UTF-8 read as UTF-8");
    write(path, name);
    // Asks Windows directly for the name on disk, without the os conversions. No other file in the
    // folder starts with these two characters, so the first match is the right one.
    WIN32_FIND_DATAW found{};
    const HANDLE search = ::FindFirstFileW((folder / L"店舗*").c_str(), &found);
    // The name is looked at only after the search succeeded; until then the zeroed structure holds
    // an empty one.
    check(search != INVALID_HANDLE_VALUE && std::wstring(found.cFileName) == L"店舗一覧 ﾃｽﾄ.csv",
          "the file has the wide name");
    if (search != INVALID_HANDLE_VALUE)
        ::FindClose(search);
    check(contentOf(path) == name, "read back by its name");
    check(os::Utf8FromPath(os::WithSuffix(path, "-wal").filename()) == name + "-wal", "suffix on a Japanese name");
}

// The C library's narrow calls open what NarrowPath gives, whatever the ANSI code
// page. Under Wine (C.UTF-8) that is 1252 without the programs' manifest, where a
// Japanese folder is reached through its short name (Wine always makes one), and
// UTF-8 with it.
void narrowNamesReachTheFile(const std::filesystem::path &folder)
{
    const auto japanese = folder / os::PathFromUtf8("収集データ 髙﨑");
    // The folder must exist before a narrow name is asked for, because a short name belongs to an
    // entry on disk.
    std::filesystem::create_directories(japanese);
    // No file is made for this path: an ASCII name has to come back unchanged all the same.
    check(os::NarrowPath(L"C:\\plain\\name.txt") == "C:\\plain\\name.txt", "an ASCII name as it is");
    const std::optional<std::string> narrow = os::NarrowPath(japanese);
    check(narrow.has_value(), "a narrow name of a Japanese folder");
    // Reads as "if the code page is UTF-8, then the name is unchanged". An empty optional compares
    // unequal to a string, so a missing name fails here as well.
    check(::GetACP() != CP_UTF8 || narrow == os::Utf8FromPath(japanese), "UTF-8 as the code page: the name itself");
    // The missing name is already counted above; this only keeps the empty optional from being
    // dereferenced.
    if (narrow) {
        // The file is made through the narrow name and read back through the wide one, so the
        // content can match only if both lead to the same folder.
        std::FILE *file = std::fopen((*narrow + "\\narrow.txt").c_str(), "wb");
        check(file != nullptr, "fopen through the narrow name");
        if (file) {
            std::fputs("narrow", file);
            std::fclose(file);
        }
        check(contentOf(japanese / "narrow.txt") == "narrow", "the file is in the Japanese folder");
    }
    // Some checks here pass without testing anything under one code page or the other, so the
    // output records which one was in force.
    std::printf("ANSI code page %u; a Japanese folder narrow as %s\n", ::GetACP(),
                narrow ? (::GetACP() == CP_UTF8 ? "UTF-8" : "its code page or short name") : "none");
    // No best fit: a look-alike in the code page would be another file.
    check(::GetACP() == CP_UTF8 || !os::NarrowPath(folder / os::PathFromUtf8("無い 𠮷田")),
          "a missing name beyond the code page");
}

void identityAndUniqueFiles(const std::filesystem::path &folder)
{
    const auto original = folder / "original";
    write(original, "x");
    // The same byte as in the original, so that a comparison by content or size would wrongly take
    // the two for one file.
    write(folder / "copy", "x");
    check(::CreateHardLinkW((folder / "hard").c_str(), original.c_str(), nullptr) != 0, "make a hard link");
    check(identityOf(original) == identityOf(folder / "hard"), "two names of one file are one file");
    check(!(identityOf(original) == identityOf(folder / "copy")), "a copy is another file");
    os::FileStatus status;
    check(!os::Status(folder, status) && status.Kind == os::FileKind::Folder, "a folder is a folder");
    check(os::Status(folder / "missing", status).Kind == os::ErrorKind::NotFound, "missing is NotFound");

    // The prefix takes 7 bytes in UTF-8 (3 + 3 + 1) but three wide characters, so a position
    // counted in the wrong unit would miss the X run.
    std::string first = os::Utf8FromPath(folder / os::PathFromUtf8("一時-XXXXXX.sqlite"));
    std::string second = first;
    os::File a, b;
    // 7 is the length of ".sqlite", the part after the X run. Both strings start from the same
    // template and are rewritten with the names chosen.
    check(!a.CreateUnique(first, 7) && !b.CreateUnique(second, 7) && first != second, "unique names");
    // The random letters may hold an X themselves: only the template's run must be gone.
    const std::string leaf = os::Utf8FromPath(os::PathFromUtf8(first).filename());
    const std::string prefix = "一時-";
    // The expected length is 7 + 6 + 7 = 20 bytes. The length is tested first because substr
    // throws when its start lies beyond the end of a shorter name.
    check(leaf.size() == prefix.size() + 6 + 7 && leaf.compare(0, prefix.size(), prefix) == 0 &&
              leaf.substr(prefix.size(), 6) != "XXXXXX" && leaf.substr(leaf.size() - 7) == ".sqlite",
          "pattern kept");
    check(std::filesystem::exists(os::PathFromUtf8(first)), "unique file made");

    // A symbolic link is refused where asked (the database lock), followed elsewhere.
    // (Wine 8 reports success and makes none.)
    if (::CreateSymbolicLinkW((folder / "link").c_str(), original.c_str(), 0) &&
        ::GetFileAttributesW((folder / "link").c_str()) != INVALID_FILE_ATTRIBUTES) {
        // Unlike on POSIX, the refusing open succeeds here, but the handle is on the link itself.
        // A caller must therefore look at the kind as well: anything but Regular means that the
        // file was not reached.
        os::File link;
        os::FileStatus linked;
        check(!link.OpenExisting(folder / "link", os::File::Access::Read, os::File::Links::Refuse) &&
                  !link.Status(linked) && linked.Kind != os::FileKind::Regular,
              "a refused link is not taken for the file");
        check(!link.OpenExisting(folder / "link", os::File::Access::Read) && !link.Status(linked) &&
                  linked.Kind == os::FileKind::Regular && linked.Identity == identityOf(original),
              "a followed link is the file");
    } else {
        std::printf("symbolic links: not available\n");
    }

    bool published = false;
    check(!os::PublishFile(folder / "kept.sqlite", "one", published) && published, "publish");
    // The flag is still true from the first call, so false shows that the second call sets it even
    // when it writes nothing.
    check(!os::PublishFile(folder / "kept.sqlite", "two", published) && !published, "publish never replaces");
    check(contentOf(folder / "kept.sqlite") == "one", "published content kept");
    os::File existing;
    check(existing.CreateNew(folder / "kept.sqlite").Kind == os::ErrorKind::Exists, "create new refuses a file");
}

// The ports of a loopback connection, and the counter of bytes received where
// the system keeps one (Windows 10 1703 on; not under every Wine).
void socketsOnLoopback()
{
    WSADATA data{};
    // Winsock must be started before the first socket is made, and the matching cleanup comes
    // after the last one is closed.
    check(::WSAStartup(MAKEWORD(2, 2), &data) == 0, "winsock started");
    const SOCKET listener = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    // The port stays 0, so the system picks a free one at bind. The getsockname call then writes
    // the real port into the same structure, which serves for connecting and for the comparison
    // below.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int length = sizeof address;
    check(::bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0 && ::listen(listener, 1) == 0 &&
              ::getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length) == 0,
          "listen on loopback");
    // The measured end is opened and closed through the os layer; the listener and the accepted
    // socket use Winsock directly.
    const os::SocketHandle client = os::OpenSocket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    check(client != os::InvalidSocket, "open a socket");
    check(::connect(static_cast<SOCKET>(client), reinterpret_cast<sockaddr *>(&address), sizeof address) == 0,
          "connect on loopback");
    // The connection is completed by the listen queue before accept is called, so one thread can
    // play both ends.
    const SOCKET server = ::accept(listener, nullptr, nullptr);
    // Nothing reads these bytes on the client side, so the counter has to report what TCP
    // received, not what the program took. The pause gives them time to arrive.
    check(::send(server, "hello", 5, 0) == 5, "send five bytes");
    ::Sleep(200);
    // -1 is no valid port, so a value left unset fails the check.
    int local = -1, remote = -1;
    check(os::SocketPorts(client, local, remote) && remote == ntohs(address.sin_port) && local > 0, "socket ports");
    const auto received = os::TcpBytesReceived(client);
    // A system without the counter gives an empty optional, which passes.
    check(!received || *received >= 5, "bytes received counted");
    std::printf("TCP byte counter: %s\n", received ? std::to_string(*received).c_str() : "not available");
    check(os::CloseSocket(client) == 0, "close the socket");
    ::closesocket(server);
    ::closesocket(listener);
    ::WSACleanup();
}

} // namespace

int main()
{
    const std::filesystem::path temporary = os::TemporaryFolder();
    check(std::filesystem::is_directory(temporary), "temporary folder exists");
    check(std::filesystem::is_directory(os::ExecutableFolder()), "program folder exists");
    // A Japanese folder name puts every path used by the checks outside ASCII, including those of
    // plainly named files.
    const std::filesystem::path folder = temporary / os::PathFromUtf8("kestrel-os-チェック");
    // Leftovers of an interrupted run would upset checks that need a name to be free, such as the
    // first publish. The functions below share this folder, so their file names must not collide.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    lockIsExclusiveAndLeavesTheDataReadable(folder);
    replaceIsAtomicAndRefusesAnOpenTarget(folder);
    japaneseNamesRoundTrip(folder);
    narrowNamesReachTheFile(folder);
    identityAndUniqueFiles(folder);
    socketsOnLoopback();
    // With an error code the removal does not throw, so a failed cleanup changes neither the count
    // nor the exit code.
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    std::printf("%s: %d failed\n", failures == 0 ? "ok" : "FAILED", failures);
    return failures == 0 ? 0 : 1;
}

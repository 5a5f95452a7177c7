/*
 * Finds, describes and deletes the temporary databases that killed Kestrel processes left in a
 * folder. FindLeftovers sifts the entries by ever dearer tests: the name, the lock, the file's
 * identity, then a bounded look inside for Kestrel's schema. A leftover is returned without its
 * lock, so DeleteLeftover takes the lock and compares the identity again before it removes the
 * file.
 */
#include "store/Leftovers.h"

#include "os/Fs.h"
#include "os/Paths.h"
#include "store/DatabaseLock.h"
#include "store/KeptDatabase.h"

#include <algorithm>
#include <cctype>
#include <ctime>
#include <string>

namespace kestrel {
namespace {

// The lock is on the file that the name still names (not one deleted and made anew meanwhile).
bool sameFile(const DatabaseLock &lock, const std::filesystem::path &file)
{
    os::FileStatus held, named;
    return !lock.File().Status(held) && !os::Status(file, named, false) && held.Identity == named.Identity;
}

} // namespace

std::filesystem::path TemporaryDatabaseFolder()
{
    return os::TemporaryFolder();
}

bool IsTemporaryDatabaseName(const std::string &fileName)
{
    const std::string prefix = "kestrel-", suffix = ".sqlite";
    // The length is tested first, 8 + 6 + 7 = 21 characters as in kestrel-a1B2c3.sqlite, so that
    // the suffix's offset cannot fall below zero.
    if (fileName.size() != prefix.size() + 6 + suffix.size() || fileName.compare(0, prefix.size(), prefix) != 0 ||
        fileName.compare(fileName.size() - suffix.size(), suffix.size(), suffix) != 0)
        return false;
    return std::all_of(fileName.begin() + static_cast<std::ptrdiff_t>(prefix.size()),
                       fileName.end() - static_cast<std::ptrdiff_t>(suffix.size()),
                       [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; });
}

std::vector<Leftover> FindLeftovers(const std::filesystem::path &folder, const std::atomic_bool *stop)
{
    std::vector<std::pair<std::time_t, Leftover>> found;
    std::error_code error;
    // A folder that cannot be opened yields no entries, so the result is empty.
    for (const auto &entry : std::filesystem::directory_iterator(folder, error)) {
        if (stop && stop->load())
            break;
        const std::filesystem::path path = entry.path();
        if (!IsTemporaryDatabaseName(os::Utf8FromPath(path.filename())))
            continue;
        const auto lock = DatabaseLock::TryReadOnly(path);
        if (!lock || !sameFile(*lock, path))
            continue; // a running Kestrel's, or gone
        os::FileStatus info;
        if (lock->File().Status(info))
            continue;
        DatabaseSummary summary;
        try {
            // The stores a killed process committed may still be in its log.
            std::error_code logError;
            const bool immutable = !std::filesystem::exists(os::WithSuffix(path, "-wal"), logError);
            summary = InspectDatabaseFile(path, false, {immutable, LeftoverWorkBudget, stop});
        } catch (const std::exception &) {
            // A stop during the look ends up here too; the test at the head of the loop then ends
            // the scan.
            continue; // not Kestrel's
        }
        if (summary.Content != DatabaseContent::Kestrel)
            continue;
        const std::time_t now = std::time(nullptr);
        // A modification time in the future gives an age of 0, not a negative one.
        found.push_back({info.Modified,
                         {path, summary.StoreCount, std::chrono::seconds(std::max<std::time_t>(0, now - info.Modified)),
                          std::move(summary.SubCategoryIds)}});
    }
    std::stable_sort(found.begin(), found.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
    std::vector<Leftover> leftovers;
    for (auto &[time, leftover] : found)
        leftovers.push_back(std::move(leftover));
    return leftovers;
}

bool DeleteLeftover(const std::filesystem::path &file)
{
    const auto lock = DatabaseLock::TryReadOnly(file);
    if (!lock || !sameFile(*lock, file))
        return false;
    // The database goes first: if it cannot be removed, its log stays with it, and so do the
    // stores committed only there.
    if (os::Remove(file))
        return false;
    for (const char *companion : {"-wal", "-shm"})
        os::Remove(os::WithSuffix(file, companion));
    return true;
}

// Gives whole units, rounded down: 7199 seconds divide by 3600 to 1 h, and 86400 is the first age
// told in days, as 1 d.
std::string DescribeAge(std::chrono::seconds age)
{
    const auto seconds = age.count();
    if (seconds < 60)
        return std::to_string(seconds) + " s";
    if (seconds < 3600)
        return std::to_string(seconds / 60) + " min";
    if (seconds < 86400)
        return std::to_string(seconds / 3600) + " h";
    return std::to_string(seconds / 86400) + " d";
}

} // namespace kestrel

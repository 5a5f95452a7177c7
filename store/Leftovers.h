#pragma once
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <vector>

namespace kestrel {

// A temporary database that a Kestrel process left behind when it was killed.
struct Leftover {
    std::filesystem::path Path;
    std::int64_t StoreCount = 0;
    std::chrono::seconds Age{0};              // since it was last written
    std::vector<std::int32_t> SubCategoryIds; // of its stores, ascending
};

// The folder where sessions make their temporary databases.
std::filesystem::path TemporaryDatabaseFolder();

// True for the names sessions give their temporary databases: "kestrel-XXXXXX.sqlite".
bool IsTemporaryDatabaseName(const std::string &fileName);

// The temporary databases in the folder that no running Kestrel holds, newest
// first. Files of a running Kestrel and files that are no Kestrel database are
// left out; nothing is changed and nothing is made beside them. Any local user
// may put a file there: each look into one is bounded, and a stop ends the scan.
std::vector<Leftover> FindLeftovers(const std::filesystem::path &folder = TemporaryDatabaseFolder(),
                                    const std::atomic_bool *stop = nullptr);

// The engine's instructions a look into one leftover may take; Kestrel's own
// files need a small part of it, whatever their size.
inline constexpr long long LeftoverWorkBudget = 20'000'000;

// Deletes a leftover, unless a Kestrel has taken it up meanwhile; true when it is gone.
bool DeleteLeftover(const std::filesystem::path &file);

// "3 h", "2 d": an age as a person reads it at a glance.
std::string DescribeAge(std::chrono::seconds age);

} // namespace kestrel

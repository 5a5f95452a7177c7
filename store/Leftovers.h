#pragma once
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <vector>

namespace kestrel {

// A temporary database that a Kestrel process left behind when it was killed.
struct TLeftover {
    std::filesystem::path Path;
    std::int64_t StoreCount = 0;
    std::chrono::seconds Age{0}; // since it was last written
};

// The folder where sessions make their temporary databases.
std::filesystem::path TemporaryDatabaseFolder();

// True for the names sessions give their temporary databases: "kestrel-XXXXXX.sqlite".
bool IsTemporaryDatabaseName(const std::string &fileName);

// The temporary databases in the folder that no running Kestrel holds, newest
// first. Files of a running Kestrel and files that are no Kestrel database are
// left out; nothing is changed.
std::vector<TLeftover> FindLeftovers(const std::filesystem::path &folder = TemporaryDatabaseFolder());

// Deletes a leftover, unless a Kestrel has taken it up meanwhile; true when it is gone.
bool DeleteLeftover(const std::filesystem::path &file);

// "3 h", "2 d": an age as a person reads it at a glance.
std::string DescribeAge(std::chrono::seconds age);

} // namespace kestrel

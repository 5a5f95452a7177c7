// Reading a large check-list file and replacing the check list with it, as
// `kestrel-cli collect --check-list` does. Prints the peak memory of the whole
// operation divided by the file's size, and the cost per megabyte at 100 MB divided
// by the cost per megabyte at 10 MB (both must stay flat: the list is streamed and
// stored in one transaction).
#include "export/CheckListFile.h"
#include "store/Database.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

using namespace kestrel;
namespace fs = std::filesystem;

namespace {

struct Sample {
    double seconds = 0;
    long peakKiB = 0;
};

// Store ids of 5 to 30 characters, one per CR LF line, about megabytes MB in all.
fs::path makeList(const fs::path &folder, int megabytes)
{
    const fs::path file = folder / ("list-" + std::to_string(megabytes) + ".txt");
    std::ofstream out(file, std::ios::binary);
    std::mt19937 random(17);
    std::uniform_int_distribution<int> length(4, 24), letter(0, 36);
    const char *const letters = "abcdefghijklmnopqrstuvwxyz0123456789-";
    std::string line;
    std::size_t size = 0;
    for (long n = 0; size < static_cast<std::size_t>(megabytes) * 1000000; ++n) {
        line.clear();
        for (int i = length(random); i > 0; --i)
            line += letters[letter(random)];
        line += "-" + std::to_string(n) + "\r\n";
        out << line;
        size += line.size();
    }
    return file;
}

// In a child process, so that its peak memory is its own.
Sample replace(const fs::path &list)
{
    int fds[2];
    if (pipe(fds) != 0)
        return {};
    const pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        Database database;
        database.Connect();
        const auto start = std::chrono::steady_clock::now();
        ReplaceCheckListWithEntries(database, LoadCheckListText(list));
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        database.Close();
        (void)!write(fds[1], &seconds, sizeof seconds);
        _exit(0);
    }
    close(fds[1]);
    Sample sample;
    (void)!read(fds[0], &sample.seconds, sizeof sample.seconds);
    close(fds[0]);
    int status = 0;
    struct rusage usage {};
    wait4(child, &status, 0, &usage);
    sample.peakKiB = usage.ru_maxrss;
    return sample;
}

// The same process before it reads anything: what the peak memory starts from.
long baselineKiB()
{
    const pid_t child = fork();
    if (child == 0) {
        Database database;
        database.Connect();
        database.Close();
        _exit(0);
    }
    int status = 0;
    struct rusage usage {};
    wait4(child, &status, 0, &usage);
    return usage.ru_maxrss;
}

} // namespace

int main(int argc, char **argv)
{
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    char pattern[] = "/tmp/kestrel-bench-XXXXXX";
    if (!mkdtemp(pattern))
        return 1;
    const fs::path folder = pattern;
    const fs::path small = makeList(folder, 10), large = makeList(folder, 100);
    const double largeMiB = static_cast<double>(fs::file_size(large)) / 1024.0;
    const long base = baselineKiB();
    std::vector<double> timeRatios, memoryRatios;
    for (int run = 0; run < runs; ++run) {
        const Sample a = replace(small), b = replace(large);
        timeRatios.push_back((b.seconds / 100.0) / (a.seconds / 10.0));
        memoryRatios.push_back(static_cast<double>(b.peakKiB - base) / largeMiB);
        std::printf("run %d: 10 MB in %.2f s (%ld KiB peak), 100 MB in %.2f s (%ld KiB peak); "
                    "start-up %ld KiB\n",
                    run + 1, a.seconds, a.peakKiB, b.seconds, b.peakKiB, base);
    }
    fs::remove_all(folder);
    std::sort(timeRatios.begin(), timeRatios.end());
    std::sort(memoryRatios.begin(), memoryRatios.end());
    std::printf("check-list replace, peak memory above start-up / file size at 100 MB (median of %d): "
                "%.2f (target <= 1.5)\n",
                runs, memoryRatios[memoryRatios.size() / 2]);
    std::printf("check-list replace, cost per MB at 100 MB / at 10 MB (median of %d): %.2f "
                "(target <= 1.5)\n",
                runs, timeRatios[timeRatios.size() / 2]);
    return 0;
}

// Reading a store list of a million lines, as `kestrel-cli collect --stores` does
// before its run. Prints the peak memory above start-up divided by the file's size,
// for lines of bare ids and for lines of store URLs: the whole text read, then the
// ids as strings (as the window reads a list); piece by piece into the compact list
// (as the command line does); and that list copied to strings (what a run that
// takes its ids as strings holds), measured side by side.
#include "export/CheckListFile.h"
#include "pages/CompiledRules.h"
#include "pages/StoreList.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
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

// A million CR LF lines: store ids of 5 to 30 characters, or store URLs.
fs::path makeList(const fs::path& folder, bool urls)
{
    const fs::path file = folder / (urls ? "urls.txt" : "ids.txt");
    std::ofstream out(file, std::ios::binary);
    std::mt19937 random(17);
    std::uniform_int_distribution<int> length(4, 24), letter(0, 36);
    const char* const letters = "abcdefghijklmnopqrstuvwxyz0123456789-";
    std::string id;
    for (long n = 0; n < 1'000'000; ++n) {
        id.clear();
        for (int i = length(random); i > 0; --i)
            id += letters[letter(random)];
        id += "-" + std::to_string(n);
        out << (urls ? "https://store.shopping.yahoo.co.jp/" + id + "/info.html\r\n" : id + "\r\n");
    }
    return file;
}

// Reads the list one way (0: reads nothing); the exit status says whether every id came.
int readList(const fs::path& list, int way)
{
    const CompiledRules& rules = DefaultRules();
    std::size_t count = 0;
    if (way == 1) {
        count = StoreIdsOfText(LoadCheckListText(list), rules).size();
    } else if (way > 1) {
        StoreListReader reader(rules);
        reader.Reserve(static_cast<std::size_t>(CheckListFileSize(list)));
        ReadCheckListText(list, [&reader](std::string_view piece) { reader.Add(piece); });
        const StoreIdList ids = reader.Finish();
        // A run that takes its ids as strings copies them once more.
        count = way == 2 ? ids.size() : std::vector<std::string>(ids).size();
    }
    return way == 0 || count == 1'000'000 ? 0 : 1;
}

// The peak memory of this program run anew to read the list one way: a process of
// its own, whose peak is its own from its start.
long peakKiB(const fs::path& list, int way)
{
    const pid_t child = fork();
    if (child == 0) {
        const std::string wayText = std::to_string(way);
        execl("/proc/self/exe", "bench_store_list", "--read", wayText.c_str(), list.c_str(), nullptr);
        _exit(127);
    }
    int status = 0;
    struct rusage usage {};
    wait4(child, &status, 0, &usage);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        std::fprintf(stderr, "reading %s failed\n", list.c_str());
    return usage.ru_maxrss;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 4 && std::string(argv[1]) == "--read")
        return readList(argv[3], std::atoi(argv[2]));
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    char pattern[] = "/tmp/kestrel-bench-XXXXXX";
    if (!mkdtemp(pattern))
        return 1;
    const fs::path folder = pattern;
    for (const bool urls : {false, true}) {
        const fs::path list = makeList(folder, urls);
        const double fileKiB = static_cast<double>(fs::file_size(list)) / 1024.0;
        std::vector<double> ratios[3];
        for (int run = 0; run < runs; ++run) {
            const long base = peakKiB(list, 0);
            for (int way = 1; way <= 3; ++way)
                ratios[way - 1].push_back(static_cast<double>(peakKiB(list, way) - base) / fileKiB);
        }
        for (std::vector<double>& r : ratios)
            std::sort(r.begin(), r.end());
        std::printf("store list of a million %s (%.1f MB), peak memory above start-up / file size (median of %d): "
                    "whole text then strings %.2f, piece by piece into the list %.2f (target <= 1.5), "
                    "the list then copied to strings %.2f\n",
                    urls ? "URLs" : "ids", fileKiB * 1024 / 1e6, runs, ratios[0][runs / 2], ratios[1][runs / 2],
                    ratios[2][runs / 2]);
    }
    fs::remove_all(folder);
    return 0;
}

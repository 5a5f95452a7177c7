// Storing stores: an existence check before every insert into one sub-category,
// as the collection run does. Prints the cost per store at 100,000 divided by
// the cost per store at 1,000 (the run must stay linear) and the peak memory.
#include "bench/support/SampleStorePage.h"
#include "http/Hosts.h"
#include "pages/StorePage.h"
#include "store/Database.h"
#include "store/StoreTable.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

using namespace kestrel;

namespace {

struct Sample {
    double secondsPerStore = 0;
    long peakKiB = 0;
};

// Runs in a child process so that its peak memory is its own.
double storeStores(int count)
{
    Database database;
    database.Connect();
    StoreTable stores(database.Connection());
    StoreRecord page = bench::SampleStorePage(0);
    const std::string prefix = "http://" + StoreHost() + "/store";
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < count; ++i) {
        page.StoreUrl = prefix + std::to_string(i) + "/";
        if (!stores.Exists(2494, page.StoreUrl))
            stores.Insert(page, 2494, StoreIdFromUrl(page));
    }
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    database.Close();
    return elapsed.count() / count;
}

Sample measure(int count)
{
    int pipeFds[2];
    if (pipe(pipeFds) != 0)
        return {};
    const pid_t child = fork();
    if (child == 0) {
        close(pipeFds[0]);
        const double perStore = storeStores(count);
        (void)!write(pipeFds[1], &perStore, sizeof perStore);
        _exit(0);
    }
    close(pipeFds[1]);
    Sample sample;
    (void)!read(pipeFds[0], &sample.secondsPerStore, sizeof sample.secondsPerStore);
    close(pipeFds[0]);
    int status = 0;
    struct rusage usage {};
    wait4(child, &status, 0, &usage);
    sample.peakKiB = usage.ru_maxrss;
    return sample;
}

} // namespace

int main(int argc, char** argv)
{
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    std::vector<double> ratios;
    Sample small, large;
    for (int run = 0; run < runs; ++run) {
        small = measure(1000);
        large = measure(100000);
        ratios.push_back(large.secondsPerStore / small.secondsPerStore);
        std::printf(
            "run %d: %.2f us/store at 1,000 (%ld KiB peak), %.2f us/store at 100,000 (%ld KiB peak), ratio %.2f\n",
            run + 1, small.secondsPerStore * 1e6, small.peakKiB, large.secondsPerStore * 1e6, large.peakKiB,
            ratios.back());
    }
    std::sort(ratios.begin(), ratios.end());
    std::printf("store insert, cost per store at 100,000 / at 1,000 (median of %d): %.2f (target <= 1.5)\n", runs,
                ratios[ratios.size() / 2]);
    return 0;
}

// The CSV export against the sqlite3 shell's own CSV output of the same statement
// piped through iconv into code page 932, on copies of one database per size.
// Prints our time divided by theirs (run by run, median) and the export's peak
// memory at 10,000 and at 100,000 stores. Each export of ours runs in a fresh
// process of its own (this program again, with --export), so its high-water mark
// holds the export alone and not the building of the database.
#include "bench/support/SampleStorePage.h"
#include "export/CsvExporter.h"
#include "http/Hosts.h"
#include "pages/StorePage.h"
#include "store/CheckListTable.h"
#include "store/Database.h"
#include "store/StoreStatements.h"
#include "store/StoreTable.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

using namespace kestrel;
namespace fs = std::filesystem;

namespace {

constexpr std::int32_t SubCategoryId = 2494;

long statusKiB(const char* key)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(key, 0) == 0)
            return std::atol(line.c_str() + std::strlen(key));
    return -1;
}

double secondsOf(const auto& action)
{
    const auto start = std::chrono::steady_clock::now();
    action();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// --export DB OUT: one export of ours on a copy of the database, opened as the
// session opens its own; prints the seconds and the peak memory in KiB.
int exportOnce(const char* databaseFile, const char* output)
{
    Database database;
    database.AdoptFile(databaseFile); // the session's settings of a temporary database
    const double seconds = secondsOf([&] { CsvExporter().Save(output, {SubCategoryId}, database); });
    database.CloseKeepingFile(); // the copy serves every run
    std::printf("%.6f %ld\n", seconds, statusKiB("VmHWM:"));
    return 0;
}

// Runs a program and returns what it printed; throws when it fails.
std::string run(const std::vector<std::string>& args)
{
    int fds[2];
    if (pipe(fds) != 0)
        throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    std::vector<char*> argv;
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    pid_t child = 0;
    const int rc = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    std::string output;
    char buffer[4096];
    ssize_t n = 0;
    while ((n = read(fds[0], buffer, sizeof buffer)) > 0)
        output.append(buffer, static_cast<std::size_t>(n));
    close(fds[0]);
    int status = 0;
    if (rc != 0 || waitpid(child, &status, 0) < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error("failed: " + args.front() + " " + (args.size() > 1 ? args[1] : ""));
    return output;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

struct SizeResult {
    double ratio = 0;
    long peakKiB = 0;
};

SizeResult measure(int stores, int runs, const fs::path& folder)
{
    const fs::path copy = folder / "stores.sqlite";
    {
        // Building the database is set-up, not measured.
        Database database;
        database.Connect();
        std::vector<std::string> checkList;
        StoreTable table(database.Connection());
        for (int i = 0; i < stores; ++i) {
            const StoreRecord page = bench::SampleStorePage(i);
            table.Insert(page, SubCategoryId, StoreIdFromUrl(page));
            if (i % 10 == 0)
                checkList.push_back("store" + std::to_string(i));
        }
        CheckListTable(database.Connection()).Replace(checkList);
        // The log folded into the file, so that a copy of the file alone holds every store.
        sqlite::Statement(database.Connection(), "pragma wal_checkpoint(TRUNCATE)").Step();
        // The session holds its file exclusively; both sides read a copy. Every
        // statement has run to its end, so the file already holds them all.
        fs::copy_file(database.FileName(), copy, fs::copy_options::overwrite_existing);
    } // the session deletes its own file

    std::string statement = ExportStatement(false);
    const std::string parameter = ":SUB_CATEGORY_ID";
    statement.replace(statement.find(parameter), parameter.size(), std::to_string(SubCategoryId));
    std::ofstream(folder / "export.sql") << statement << ";\n";
    const std::string pipeline = "sqlite3 -csv '" + copy.string() + "' < '" + (folder / "export.sql").string() +
                                 "' | iconv -f UTF-8 -t CP932 > '" + (folder / "theirs.csv").string() + "'";
    const std::string self = fs::read_symlink("/proc/self/exe").string();

    std::vector<double> ratios;
    std::vector<double> peaks;
    for (int i = 0; i < runs; ++i) {
        double ours = 0;
        long peak = 0;
        std::sscanf(run({self, "--export", copy.string(), (folder / "ours.csv").string()}).c_str(), "%lf %ld", &ours,
                    &peak);
        const double theirs = secondsOf([&] { run({"/bin/sh", "-c", pipeline}); });
        ratios.push_back(ours / theirs);
        peaks.push_back(static_cast<double>(peak));
        std::printf("%d stores, run %d: ours %.3f s (peak %ld KiB), sqlite3 -csv | iconv %.3f s, ratio %.2f\n", stores,
                    i + 1, ours, peak, theirs, ratios.back());
    }
    const SizeResult result{median(ratios), static_cast<long>(median(peaks))};
    std::printf("%d stores: ratio ours/theirs (median of %d) %.2f (target <= 1.0); file %ju bytes; "
                "peak memory %ld KiB\n",
                stores, runs, result.ratio, fs::file_size(folder / "ours.csv"), result.peakKiB);
    fs::remove(copy);
    return result;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 4 && std::strcmp(argv[1], "--export") == 0)
        return exportOnce(argv[2], argv[3]);

    const int runs = std::max(1, argc > 1 ? std::atoi(argv[1]) : 5);
    char pattern[] = "/tmp/kestrel-bench-export-XXXXXX";
    if (!mkdtemp(pattern)) {
        std::perror("mkdtemp");
        return 1;
    }
    const fs::path folder = pattern;
    int rc = 0;
    try {
        const SizeResult small = measure(10000, runs, folder);
        const SizeResult large = measure(100000, runs, folder);
        std::printf("csv export, time ours/sqlite3+iconv at 100,000 stores: %.2f (target <= 1.0)\n", large.ratio);
        std::printf("csv export, peak memory at 100,000 / at 10,000 stores: %.2f (target <= 1.20)\n",
                    static_cast<double>(large.peakKiB) / static_cast<double>(small.peakKiB));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        rc = 1;
    }
    fs::remove_all(folder);
    return rc;
}

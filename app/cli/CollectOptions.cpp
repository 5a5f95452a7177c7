/*
 * Turns the argument list of collect or export into one CollectOptions. A single pass takes
 * options and sub-category ids in whatever order they come, and the rules between options are
 * checked after it, when the whole line is known. An option given twice keeps its last value,
 * while ids add up in a set. The number helpers accept a text only if all of it is the number. An
 * empty result makes the calling command answer with the usage text.
 */
#include "app/cli/CollectOptions.h"

#include "os/Paths.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <filesystem>
#include <iostream>

namespace kestrel::cli {
namespace {

// A decimal number of seconds, 0 or more.
std::optional<double> parseSeconds(const std::string& text)
{
    double value = 0;
    // from_chars takes no leading blank or plus sign and stops at the first character it cannot
    // use, so "5s" ends short of the text and is refused. It does read "inf" and "nan", which
    // isfinite keeps out.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value) || value < 0)
        return std::nullopt;
    return value;
}

// A read time-out in seconds, more than 0, as whole milliseconds: at least 1,
// since 0 would mean no limit; one too long for the client is as good as none.
std::optional<int> parseReadTimeout(const std::string& text)
{
    const auto seconds = parseSeconds(text);
    if (!seconds || *seconds <= 0)
        return std::nullopt;
    // Rounding up turns 0.0004 s into 1 ms rather than 0. The cap comes before the cast, which is
    // undefined for a double beyond int: 3000000 s is 3000000000 ms and becomes INT_MAX.
    const double milliseconds = std::ceil(*seconds * 1000);
    return milliseconds >= INT_MAX ? INT_MAX : static_cast<int>(milliseconds);
}

// A whole number from 0 to 2147483647, used for counts and days as well as ids; "2147483648"
// overflows and is refused like "-5" or "12x".
std::optional<std::int32_t> parseId(const std::string& text)
{
    std::int32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < 0)
        return std::nullopt;
    return value;
}

} // namespace

std::optional<CollectOptions> ParseCollectArguments(const Arguments& args, bool forExport)
{
    CollectOptions options;
    // Held apart from the mode until the end, so that giving both can be refused; a RunMode set on
    // the way would remember just the later one.
    bool resume = false;
    bool retryFailed = false;
    bool refreshGiven = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // An option that needs a value but comes last matches no branch, fails parseId too and so
        // ends as wrong arguments. A value is taken as it stands, even one that starts with "--".
        const bool hasValue = i + 1 < args.size();
        if (arg == "--db" && hasValue) {
            options.db = args[++i];
        } else if (arg == "--csv-formula-guard") {
            options.csvFormulaGuard = true;
        } else if (arg == "--merge-duplicates") {
            options.mergeDuplicates = true;
        } else if (arg == "--changes") {
            options.changes.Columns = true;
        } else if (arg == "--only-changes") {
            options.changes.OnlyChanges = true;
        } else if (arg == "--update" && !forExport) {
            options.update = true;
        } else if (arg == "--refresh-after" && hasValue && !forExport) {
            const std::string& text = args[++i];
            const auto days = parseId(text);
            if (!days) {
                std::cerr << "--refresh-after needs a whole number of days, 0 or more, not \"" << text << "\".\n";
                return std::nullopt;
            }
            options.refreshAfterDays = *days;
            // The default of 30 days would hide whether the option was given, and without --update
            // it is refused.
            refreshGiven = true;
        } else if (arg == "--stores" && hasValue) {
            options.storesFile = args[++i];
        } else if (arg == "--app-id-file" && hasValue && !forExport) {
            options.appIdFile = args[++i];
        } else if (forExport) {
            // Whatever export has not matched by now is settled here, so a run option such as
            // --delay counts as wrong arguments for it. emplace() makes the optional hold an empty
            // string and returns a reference for the assignment to fill.
            if ((arg == "--csv" || arg == "--check-list") && hasValue)
                (arg == "--csv" ? options.csv : options.checkList.emplace()) = args[++i];
            else if (arg == "--xlsx" && hasValue)
                options.xlsx = args[++i];
            else if (const auto id = parseId(arg))
                options.ids.insert(*id);
            else
                return std::nullopt;
        } else if ((arg == "--delay" || arg == "--retry-wait") && hasValue) {
            const auto seconds = parseSeconds(args[++i]);
            if (!seconds)
                return std::nullopt;
            if (arg == "--delay")
                options.delay = *seconds;
            else
                options.retryWait = *seconds;
        } else if (arg == "--search-delay" && hasValue) {
            const std::string& text = args[++i];
            const auto seconds = parseSeconds(text);
            if (!seconds || *seconds > 60) {
                std::cerr << "--search-delay needs a number of seconds from 0 to 60, not \"" << text << "\".\n";
                return std::nullopt;
            }
            options.searchDelay = *seconds;
        } else if (arg == "--search-budget" && hasValue) {
            const std::string& text = args[++i];
            const auto count = parseId(text);
            // parseId lets 0 through, so the lower limit of 1 needs its own test.
            if (!count || *count < 1) {
                std::cerr << "--search-budget needs a whole number of requests from 1 to 2147483647, not \"" << text
                          << "\".\n";
                return std::nullopt;
            }
            options.searchBudget = *count;
        } else if (arg == "--read-timeout" && hasValue) {
            const std::string& text = args[++i];
            const auto milliseconds = parseReadTimeout(text);
            if (!milliseconds) {
                std::cerr << "--read-timeout needs a number of seconds greater than 0, not \"" << text << "\".\n";
                return std::nullopt;
            }
            options.readTimeoutMs = *milliseconds;
        } else if (arg == "--retries" && hasValue) {
            const auto count = parseId(args[++i]);
            if (!count)
                return std::nullopt;
            options.retries = *count;
        } else if (arg == "--report" && hasValue) {
            options.report = args[++i];
        } else if (arg == "--resume" || arg == "--retry-failed") {
            (arg == "--resume" ? resume : retryFailed) = true;
        } else if ((arg == "--csv" || arg == "--check-list") && i + 1 < args.size()) {
            (arg == "--csv" ? options.csv : options.checkList.emplace()) = args[++i];
        } else if (arg == "--xlsx" && i + 1 < args.size()) {
            options.xlsx = args[++i];
        } else if ((arg == "--rules" || arg == "--ca-file") && i + 1 < args.size()) {
            (arg == "--rules" ? options.rulesFile : options.caFile) = args[++i];
        } else if (const auto id = parseId(arg)) {
            // A repeated id counts once, which matters to tickedIds: it compares the size of this
            // set with the number of ids found in the catalogue.
            options.ids.insert(*id);
        } else {
            return std::nullopt;
        }
    }
    // A store list is the run's one pseudo sub-category: no sub-category beside it.
    if ((options.csv.empty() && options.xlsx.empty()) || options.ids.empty() == !options.storesFile)
        return std::nullopt;
    // Resuming and retrying need a database that an earlier run kept.
    if ((resume || retryFailed) && (!options.db || (resume && retryFailed)))
        return std::nullopt;
    // Export dereferences db without a test of its own and relies on this one.
    if (forExport && !options.db)
        return std::nullopt;
    // An update compares with what a kept database holds.
    if (options.update && !options.db) {
        std::cerr << "--update needs --db FILE: it compares the mall with the stores that file keeps.\n";
        return std::nullopt;
    }
    if (refreshGiven && !options.update) {
        std::cerr << "--refresh-after is for --update runs.\n";
        return std::nullopt;
    }
    if (options.changes.OnlyChanges && !options.changes.Columns) {
        std::cerr << "--only-changes needs --changes: the rows it keeps are told apart by the columns --changes "
                     "adds.\n";
        return std::nullopt;
    }
    // At most one of the two flags is set by now, so the order of these tests gives neither a
    // priority.
    options.mode = resume ? RunMode::Resume : retryFailed ? RunMode::RetryFailed : RunMode::Collect;
    // A symbolic link the user names is the user's way to the file: followed here,
    // while the session itself never follows one.
    std::error_code error;
    // The error_code forms do not throw: a missing file is simply no link, and a link that cannot
    // be resolved leaves the name as given. Because the link is followed here, the clash test in
    // collect and export builds the -wal, -shm and -journal names from the real file.
    if (options.db && std::filesystem::is_symlink(os::PathFromUtf8(*options.db), error)) {
        const auto target = std::filesystem::canonical(os::PathFromUtf8(*options.db), error);
        if (!error)
            options.db = os::Utf8FromPath(target);
    }
    return options;
}

} // namespace kestrel::cli

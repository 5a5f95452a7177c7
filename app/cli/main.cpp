/*
 * Turns the command line into one call of a command function, whose return value becomes the exit
 * code. main readies the console, takes the arguments as UTF-8, picks the command by its first
 * word and hands over the rest. A missing or unknown command ends in the usage text, and a
 * std::exception thrown by a command ends in ReportFailure.
 */
#include "app/cli/CliCommands.h"
#include "app/cli/Console.h"
#include "app/cli/Failure.h"

#include <exception>
#include <iostream>
#include <string_view>

namespace kestrel::cli {

// Writes to the error stream, so a redirected standard output stays free of it, and returns 2 for
// main to pass on as the exit code.
int Usage()
{
    std::cerr << "usage: kestrel-cli parse-store [--rules RULES] [--explain [--json]] FILE\n"
                 "       kestrel-cli parse-listing [--rules RULES] [--explain [--json]] FILE\n"
                 "       kestrel-cli categories\n"
                 "       kestrel-cli collect [--csv OUT] [--xlsx OUT] [--check-list LISTFILE] [--rules RULES]\n"
                 "                   [--ca-file CAFILE] [--delay SECONDS] [--retries N] [--retry-wait SECONDS]\n"
                 "                   [--read-timeout SECONDS]\n"
                 "                   [--db FILE [--resume | --retry-failed]] [--report FILE] [--csv-formula-guard]\n"
                 "                   [--merge-duplicates] SUB_CATEGORY_ID...\n"
                 "       kestrel-cli collect ... --stores STOREFILE   (a store list instead of SUB_CATEGORY_ID...)\n"
                 "       kestrel-cli collect ... --app-id-file FILE   (rules that search items; or KESTREL_APP_ID)\n"
                 "                   [--search-delay SECONDS] [--search-budget N]\n"
                 "       kestrel-cli collect ... --db FILE --update [--refresh-after DAYS]   (new, changed, gone)\n"
                 "       kestrel-cli collect|export ... --changes [--only-changes]   (state columns; changed rows)\n"
                 "       (collect needs --csv, --xlsx or both)\n"
                 "       kestrel-cli export --db FILE [--csv OUT] [--xlsx OUT] [--check-list LISTFILE] "
                 "[--csv-formula-guard]\n"
                 "                   [--merge-duplicates] SUB_CATEGORY_ID...\n"
                 "       kestrel-cli rules [--rules RULES]\n";
    return 2;
}

} // namespace kestrel::cli

int main(int argc, char** argv)
{
    using namespace kestrel::cli;
    PrepareConsole();
    const std::vector<std::string> all = Utf8Arguments(argc, argv);
    // The first element is the program's own name, so fewer than two means no command; the check
    // also keeps all[1] and begin() + 2 below within the vector.
    if (all.size() < 2)
        return Usage();
    const std::string_view command = all[1];
    // For "export --db shop.db 12" the command is "export" and args holds "--db", "shop.db" and
    // "12".
    const Arguments args(all.begin() + 2, all.end());
    try {
        if (command == "parse-store")
            return ParseStore(args);
        if (command == "parse-listing")
            return ParseListing(args);
        if (command == "categories")
            return Categories(args);
        if (command == "collect")
            return Collect(args);
        if (command == "export")
            return Export(args);
        if (command == "rules")
            return Rules(args);
    } catch (const std::exception& e) {
        return ReportFailure(std::cerr, e);
    }
    // Reached when no name matched; the comparison is exact, so "Export" lands here too.
    return Usage();
}

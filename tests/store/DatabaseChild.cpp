// A Kestrel session in a process of its own, for the tests that kill it.
//   hold SCRIPTS COUNT      a temporary database with COUNT stores; prints its path, then waits
//   write SCRIPTS FILE      a kept database; inserts stores numbered on from those it holds and
//                           prints each number once committed
#include "store/Database.h"
#include "store/Sqlite.h"
#include "support/SessionAccess.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

void insertStore(kestrel::Database &database, int number)
{
    kestrel::sqlite::Statement insert(kestrel::DatabaseTestAccess::Connection(database),
                                      "insert into STORES(SUB_CATEGORY_ID, STORE_URL, COMPANY_NAME, URL) "
                                      "values(:SUB_CATEGORY_ID, :STORE_URL, :COMPANY_NAME, :URL)");
    insert.BindInt("SUB_CATEGORY_ID", 2494);
    insert.BindText("STORE_URL", "https://store.example/s" + std::to_string(number) + "/");
    // A long field, so that a store spans pages and a kill can land inside one.
    insert.BindText("COMPANY_NAME", "Company " + std::to_string(number) + std::string(3000, 'x'));
    insert.BindText("URL", "s" + std::to_string(number));
    insert.Step();
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 4)
        return 2;
    const std::string mode = argv[1];
    try {
        kestrel::Database database{std::filesystem::path(argv[2])};
        if (mode == "hold") {
            database.Connect();
            for (int i = 1; i <= std::atoi(argv[3]); ++i)
                insertStore(database, i);
            std::printf("%s\n", database.FileName().c_str());
            std::fflush(stdout);
            for (;;)
                ::pause();
        }
        if (mode == "write") {
            database.ConnectFile(argv[3]);
            kestrel::sqlite::Statement count(kestrel::DatabaseTestAccess::Connection(database),
                                             "select count(*) from STORES");
            count.Step();
            const int first = count.ColumnInt(0) + 1;
            count.Reset();
            for (int i = first;; ++i) {
                insertStore(database, i);
                std::printf("%d\n", i);
                std::fflush(stdout);
            }
        }
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 2;
}

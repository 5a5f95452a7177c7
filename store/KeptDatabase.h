#pragma once
#include "store/DatabaseLock.h"
#include "store/Sqlite.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <vector>

namespace kestrel {

// Written into the file's header when Kestrel builds a database, so that its
// files are told apart from other SQLite files without reading any table.
inline constexpr std::int32_t KestrelApplicationId = 0x4B455354; // "KEST"
// The layout of the tables that Kestrel's statements use; a file of a higher
// number was made by a newer Kestrel and is not opened.
// 2: the stores' history beside the tables of 1.
inline constexpr std::int32_t KestrelSchemaVersion = 2;

enum class DatabaseContent {
    Empty,  // an empty database (or an empty file): Kestrel may build its schema in it
    Kestrel // Kestrel's schema, of this version or older
};

struct DatabaseSummary {
    DatabaseContent Content = DatabaseContent::Empty;
    std::int64_t StoreCount = 0;
    std::vector<std::int32_t> SubCategoryIds; // of the stores it holds, ascending
};

// How far a look into a file that anybody may have put there goes.
struct InspectionBounds {
    // Opened as it lies: no log read, nothing made beside it (a leftover has no log).
    bool Immutable = false;
    // The engine's instructions every query may take, 0 for no bound; and a stop
    // that ends the look at once. Either ends it as a file that is not Kestrel's.
    long long WorkBudget = 0;
    const std::atomic_bool *Stop = nullptr;
};

// Looks into a database file through a read-only connection, which leaves no
// journal or other file beside it. Throws Error (KeptDatabase) naming the file
// when it is not a database, another program's database (Kestrel's tables
// must be tables: no view, no trigger), of a newer schema, or damaged (a
// Kestrel file cut short, or with checkIntegrity any fault the check finds).
DatabaseSummary InspectDatabaseFile(const std::filesystem::path &file, bool checkIntegrity,
                                    const InspectionBounds &bounds = {});

// Stamps a freshly built database as Kestrel's (in the header, no table).
void MarkAsKestrel(sqlite::Connection &db);

// A file of an older schema brought to this one in place, in one transaction,
// after a copy of it is kept beside it (FILE.before-upgrade, or with a number
// when that exists). Nothing when it is of this schema. Throws Error
// (KeptDatabase) when the copy cannot be made: the file is then untouched.
void UpgradeInPlace(sqlite::Connection &db, const std::filesystem::path &file);

// A kept file must survive a killed process and a power loss with every
// committed store: a write-ahead log, synced at every commit.
void ApplyKeptSettings(sqlite::Connection &db);

} // namespace kestrel

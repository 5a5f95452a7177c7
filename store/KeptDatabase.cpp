#include "store/KeptDatabase.h"

#include "os/Fs.h"
#include "os/Paths.h"
#include "store/KeptDatabaseError.h"
#include "store/StoreHistory.h"
#include "store/StoreStatements.h"

#include <algorithm>
#include <array>
#include <climits>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace kestrel {
namespace {

// The tables and columns that Kestrel's statements name; a file made before the
// header stamp existed is recognised by them.
const std::array<std::pair<const char *, std::set<std::string>>, 3> &requiredColumns()
{
    static const std::array<std::pair<const char *, std::set<std::string>>, 3> tables{{
        {"CATEGORIES", {"CATEGORY_ID", "CATEGORY_NAME", "SUB_CATEGORY_ID", "SUB_CATEGORY_NAME"}},
        {"STORES", {StoresTableColumns().begin(), StoresTableColumns().end()}},
        {"CHECKLISTS", {"URL"}},
    }};
    return tables;
}

std::int32_t singleInt(const sqlite::Connection &db, const std::string &sql)
{
    sqlite::Statement statement(db, sql);
    return statement.Step() ? statement.ColumnInt(0) : 0;
}

bool hasKestrelTables(const sqlite::Connection &db)
{
    // A view or a trigger would run another's statements under every read.
    if (singleInt(db, "select count(*) from sqlite_schema where type in ('view', 'trigger')") != 0)
        return false;
    for (const auto &[table, required] : requiredColumns()) {
        sqlite::Statement kind(db, "select count(*) from sqlite_schema where type='table' and upper(name)=:TABLE");
        kind.BindText("TABLE", table);
        if (!kind.Step() || kind.ColumnInt(0) != 1)
            return false;
        sqlite::Statement columns(db, "select upper(name) from pragma_table_info(:TABLE)");
        columns.BindText("TABLE", table);
        std::set<std::string> present;
        while (columns.Step())
            present.insert(columns.ColumnText(0));
        for (const std::string &column : required)
            if (!present.count(column))
                return false;
    }
    return true;
}

// One look into the index per sub-category, however many stores each holds.
std::vector<std::int32_t> subCategoriesHeld(const sqlite::Connection &db)
{
    std::vector<std::int32_t> ids;
    sqlite::Statement first(db, "select SUB_CATEGORY_ID from STORES order by SUB_CATEGORY_ID limit 1");
    if (!first.Step())
        return ids;
    ids.push_back(first.ColumnInt(0));
    sqlite::Statement next(db, "select SUB_CATEGORY_ID from STORES where SUB_CATEGORY_ID>:SUB_CATEGORY_ID "
                               "order by SUB_CATEGORY_ID limit 1");
    while (true) {
        next.Reset();
        next.BindInt("SUB_CATEGORY_ID", ids.back());
        if (!next.Step())
            return ids;
        ids.push_back(next.ColumnInt(0));
    }
}

std::int32_t bigEndian32(const std::string &bytes, std::size_t at)
{
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i)
        value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
    return static_cast<std::int32_t>(value);
}

// The check's findings, the first few of them: a badly damaged file has hundreds.
std::string findings(sqlite::Statement &check)
{
    constexpr std::size_t shown = 5;
    std::vector<std::string> lines;
    do {
        std::string text = check.ColumnText(0);
        std::size_t start = 0;
        while (start <= text.size()) {
            const std::size_t end = std::min(text.find('\n', start), text.size());
            if (end > start)
                lines.push_back(text.substr(start, end - start));
            start = end + 1;
        }
    } while (check.Step());
    std::string joined;
    for (std::size_t i = 0; i < lines.size() && i < shown; ++i)
        joined += (i ? "; " : "") + lines[i];
    if (lines.size() > shown)
        joined += "; and " + std::to_string(lines.size() - shown) + " more";
    return joined;
}

// The pages the header says the file holds; 0 when the header does not say.
std::uint64_t pagesInHeader(const std::string &header)
{
    const auto changeCounter = bigEndian32(header, 24);
    const auto validFor = bigEndian32(header, 92);
    return changeCounter == validFor ? static_cast<std::uint32_t>(bigEndian32(header, 28)) : 0;
}

std::uint64_t pageSize(const std::string &header)
{
    const unsigned size = static_cast<unsigned char>(header[16]) << 8 | static_cast<unsigned char>(header[17]);
    return size == 1 ? 65536 : size;
}

} // namespace

DatabaseSummary InspectDatabaseFile(const std::filesystem::path &file, bool checkIntegrity,
                                    const InspectionBounds &bounds)
{
    // The header first, read as bytes: a file that is no database, another
    // program's or a newer one is refused before the engine opens it at all.
    std::string header(100, '\0');
    {
        std::ifstream in(file, std::ios::binary);
        if (!in)
            throw KeptDatabaseError(file, ErrorDetail::Unreadable);
        in.read(header.data(), static_cast<std::streamsize>(header.size()));
        header.resize(static_cast<std::size_t>(in.gcount()));
    }
    const bool wal = header.size() == 100 && header[18] == 2;
    if (header.empty()) {
        if (std::filesystem::exists(os::WithSuffix(file, "-wal")))
            throw KeptDatabaseError(file, ErrorDetail::OtherProgramsDatabase);
        return {};
    }
    if (header.size() < 100 || header.compare(0, 16, std::string("SQLite format 3\0", 16)) != 0)
        throw KeptDatabaseError(file, ErrorDetail::NotADatabase);
    const std::int32_t applicationId = bigEndian32(header, 68);
    const std::int32_t version = bigEndian32(header, 60);
    // Kestrel stamps every file it writes ahead of its log; an unstamped one
    // with a log is somebody else's.
    if ((applicationId != KestrelApplicationId && applicationId != 0) || (applicationId == 0 && wal))
        throw KeptDatabaseError(file, ErrorDetail::OtherProgramsDatabase);
    if (version > KestrelSchemaVersion && applicationId == KestrelApplicationId) {
        ErrorData newer = KeptDatabaseData(file, ErrorDetail::NewerSchema);
        newer.Version = version;
        throw Error(ErrorKind::KeptDatabase, std::move(newer));
    }
    const bool stamped = applicationId == KestrelApplicationId;
    std::error_code sizeError;
    const auto fileSize = std::filesystem::file_size(file, sizeError);
    // A log beside the file may still hold the pages a killed checkpoint did not write.
    std::error_code logError;
    const bool logBeside = std::filesystem::exists(os::WithSuffix(file, "-wal"), logError) ||
                           std::filesystem::exists(os::WithSuffix(file, "-journal"), logError);
    if (stamped && !logBeside && !sizeError && fileSize < pagesInHeader(header) * pageSize(header))
        throw KeptDatabaseError(file, ErrorDetail::ShorterThanHeader);

    // A read-only connection writes nothing, but on a file with a log it makes
    // the log's companions; those it made go again when the file is refused.
    std::vector<std::filesystem::path> madeHere;
    if (!bounds.Immutable)
        for (const char *suffix : {"-wal", "-shm"})
            if (!std::filesystem::exists(os::WithSuffix(file, suffix)))
                madeHere.push_back(os::WithSuffix(file, suffix));
    DatabaseSummary summary;
    try {
        sqlite::Connection db;
        if (bounds.Immutable)
            db.OpenImmutable(os::Utf8FromPath(file));
        else
            db.OpenReadOnly(os::Utf8FromPath(file));
        std::optional<sqlite::WorkBound> bound;
        if (bounds.WorkBudget > 0 || bounds.Stop)
            bound.emplace(db, bounds.WorkBudget > 0 ? bounds.WorkBudget : LLONG_MAX, bounds.Stop);
        if (singleInt(db, "select count(*) from sqlite_schema") == 0)
            return summary;
        if (!hasKestrelTables(db))
            throw KeptDatabaseError(file, ErrorDetail::OtherProgramsTables);
        if (checkIntegrity) {
            sqlite::Statement check(db, "pragma quick_check");
            if (!check.Step())
                throw KeptDatabaseError(file, ErrorDetail::CheckUnanswered);
            if (check.ColumnText(0) != "ok")
                throw KeptDatabaseError(file, ErrorDetail::Damaged, findings(check));
        }
        summary.Content = DatabaseContent::Kestrel;
        summary.StoreCount = singleInt(db, "select count(*) from STORES");
        summary.SubCategoryIds = subCategoriesHeld(db);
    } catch (...) {
        for (const std::filesystem::path &companion : madeHere)
            os::Remove(companion);
        try {
            throw;
        } catch (const Error &e) {
            if (!sqlite::IsDatabaseError(e))
                throw;
            // Kestrel's stamp on a file the engine cannot read: the file is Kestrel's, and broken.
            throw KeptDatabaseError(file, stamped ? ErrorDetail::Damaged : ErrorDetail::NotKestrel, e.what());
        }
    }
    return summary;
}

void MarkAsKestrel(sqlite::Connection &db)
{
    db.Execute("pragma application_id=" + std::to_string(KestrelApplicationId));
    db.Execute("pragma user_version=" + std::to_string(KestrelSchemaVersion));
}

void UpgradeInPlace(sqlite::Connection &db, const std::filesystem::path &file)
{
    sqlite::Statement version(db, "pragma user_version");
    const bool current = version.Step() && version.ColumnInt(0) >= KestrelSchemaVersion;
    version.Reset();
    if (current && StoreHistory::HasTables(db))
        return;
    std::filesystem::path copy = os::WithSuffix(file, ".before-upgrade");
    std::error_code error;
    for (int n = 2; std::filesystem::exists(std::filesystem::symlink_status(copy, error)); ++n)
        copy = os::WithSuffix(file, ".before-upgrade-" + std::to_string(n));
    try {
        // The copy holds what the log holds too, unlike a copy of the file's bytes.
        sqlite::Statement into(db, "vacuum into :COPY");
        into.BindText("COPY", os::Utf8FromPath(copy));
        into.Step();
    } catch (const Error &e) {
        ErrorData failed = KeptDatabaseData(file, ErrorDetail::UpgradeCopyFailed, e.what());
        failed.Copy = os::Utf8FromPath(copy);
        throw Error(ErrorKind::KeptDatabase, std::move(failed));
    }
    db.Execute("begin");
    try {
        StoreHistory::CreateTables(db);
        StoreHistory::AddRecordsOfStores(db);
        MarkAsKestrel(db);
        db.Execute("commit");
    } catch (...) {
        try {
            db.Execute("rollback");
        } catch (...) {
            // The first failure is the one to report.
        }
        throw;
    }
}

void ApplyKeptSettings(sqlite::Connection &db)
{
    // A commit is on the disk when it returns (FULL syncs the log at each
    // commit; NORMAL would lose the commits since the last checkpoint at a power
    // loss). The log keeps the file whole whenever the process dies.
    db.WaitForWriters();
    db.Execute("pragma journal_mode=WAL");
    db.Execute("pragma synchronous=FULL");
}

} // namespace kestrel

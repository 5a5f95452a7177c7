#include "app/cli/CliCommands.h"
#include "app/cli/CollectOptions.h"
#include "app/cli/ErrorMessages.h"
#include "app/cli/Failure.h"
#include "app/cli/InterruptWatcher.h"
#include "app/cli/LeftoverNotice.h"
#include "app/cli/PathClash.h"
#include "app/cli/ProgressReporter.h"
#include "app/cli/RunAccount.h"

#include "collect/Collector.h"
#include "export/CheckListFile.h"
#include "export/OutputFile.h"
#include "http/Hosts.h"
#include "os/Fs.h"
#include "os/Paths.h"
#include "pages/CompiledRules.h"
#include "run/SearchBudget.h"
#include "store/CategoryTable.h"
#include "store/Database.h"

#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <set>

namespace kestrel::cli {
namespace {

// A run stopped by a signal ends as the shell reports a process killed by it
// (130 for SIGINT, 143 for SIGTERM, 129 for SIGHUP), after its export.
constexpr int ExitBySignal = 128;

// The ticked lines of the category list: catalogue order, whatever order the ids came in.
std::vector<std::int32_t> tickedInCatalogueOrder(const std::vector<Category>& catalogue, std::set<std::int32_t> ids)
{
    std::vector<std::int32_t> ticked;
    for (const Category& row : catalogue)
        if (ids.erase(row.SubCategoryId) > 0)
            ticked.push_back(row.SubCategoryId);
    for (const std::int32_t unknown : ids)
        std::cerr << "Sub-category " << unknown << " is not in the catalogue.\n";
    return ticked;
}

// Opens the session: the kept database FILE, or a fresh temporary one.
void connect(Database& database, const std::optional<std::string>& db)
{
    if (db)
        database.ConnectFile(os::PathFromUtf8(*db));
    else
        database.Connect();
}

// What a request asks to be written, from the options.
CollectOutputs outputsOf(const CollectOptions& options)
{
    CollectOutputs outputs;
    outputs.Csv = options.csv;
    outputs.Xlsx = options.xlsx;
    outputs.CsvFormulaGuard = options.csvFormulaGuard;
    outputs.MergeDuplicates = options.mergeDuplicates;
    outputs.Changes = options.changes;
    return outputs;
}

// What the user hears of an export's files, in the order they were written.
void reportExportNotes(const CollectOptions& options, const ExportNotes& notes)
{
    if (notes.FormulaLikeCells > 0)
        std::cerr << "The CSV " << options.csv << " holds " << notes.FormulaLikeCells
                  << " cells that a spreadsheet may run as formulas (they start with =, +, -, @, a tab or a "
                     "carriage return); --csv-formula-guard writes them as text, and --xlsx keeps every cell "
                     "text.\n";
    if (notes.CutCells > 0)
        std::cerr << options.xlsx << ": " << notes.CutCells << (notes.CutCells == 1 ? " cell" : " cells")
                  << " cut to Excel's limit of 32,767 characters.\n";
}

// The export of a kept database: the CSV, the workbook or both, each written
// whole or not at all. Throws with the message for the user.
void exportStores(Database& database, const CollectOptions& options, const std::vector<std::int32_t>& ticked)
{
    ExportNotes notes;
    try {
        ExportStores(database, outputsOf(options), ticked, notes);
    } catch (...) {
        reportExportNotes(options, notes);
        throw;
    }
    reportExportNotes(options, notes);
}

// The catalogue's order of the ids, or nothing when one is not in it.
std::optional<std::vector<std::int32_t>> tickedIds(Database& database, const CollectOptions& options)
{
    if (options.storesFile) {
        const std::string name = os::Utf8FromPath(os::PathFromUtf8(*options.storesFile).filename());
        return std::vector<std::int32_t>{CategoryTable(database.Connection()).AddStoreList(name)};
    }
    std::vector<Category> catalogue;
    CategoryTable(database.Connection()).Load(catalogue);
    std::vector<std::int32_t> ticked = tickedInCatalogueOrder(catalogue, options.ids);
    if (ticked.size() != options.ids.size())
        return std::nullopt;
    return ticked;
}

// The targets are tried before the run, so a bad one fails at once and not
// after an hour (and before a kept database is made for nothing).
void checkTargets(const CollectOptions& options)
{
    for (const std::string& target : {options.csv, options.xlsx})
        if (!target.empty())
            CheckCanCreate(os::PathFromUtf8(target));
    // The report may fail after the run with a message, but it must not block it.
    if (options.report)
        CheckNotSpecialFile(os::PathFromUtf8(*options.report));
}

// An output that is one file with an input or another output would overwrite
// it (the database itself, the check list) after the run: refused before anything runs.
bool outputsClash(const CollectOptions& options)
{
    std::vector<NamedFile> outputs;
    if (!options.csv.empty())
        outputs.push_back({"--csv", options.csv});
    if (!options.xlsx.empty())
        outputs.push_back({"--xlsx", options.xlsx});
    if (options.report)
        outputs.push_back({"--report", *options.report});
    std::vector<NamedFile> inputs;
    if (options.db)
        for (const char* suffix : {"", "-wal", "-shm", "-journal"})
            inputs.push_back({"--db", *options.db + suffix});
    if (options.checkList)
        inputs.push_back({"--check-list", *options.checkList});
    if (options.rulesFile)
        inputs.push_back({"--rules", *options.rulesFile});
    if (options.caFile)
        inputs.push_back({"--ca-file", *options.caFile});
    if (options.storesFile)
        inputs.push_back({"--stores", *options.storesFile});
    if (options.appIdFile)
        inputs.push_back({"--app-id-file", *options.appIdFile});
    const auto clash = FindPathClash(outputs, inputs);
    if (clash)
        std::cerr << *clash << '\n';
    return clash.has_value();
}

// The hosts whose store addresses a check list may hold: the one in effect and the
// ones the rules name.
std::vector<std::string> checkListHosts(const CompiledRules* rules)
{
    std::vector<std::string> hosts{StoreHost()};
    if (rules)
        hosts.insert(hosts.end(), {rules->Rules().StoreHost, rules->NamedStoreHost()});
    return hosts;
}

// A URL line of the check list that names no store would mark nothing: it is
// left out, and said so, the first few by line.
void reportRefusedLines(const std::string& file, const std::vector<RefusedCheckListLine>& refused)
{
    constexpr std::size_t Shown = 10;
    for (std::size_t i = 0; i < refused.size() && i < Shown; ++i)
        std::cerr << "--check-list " << file << " line " << refused[i].Number << ": " << refused[i].Text
                  << " is not a store's address on the store host; left out.\n";
    if (refused.size() > Shown)
        std::cerr << "--check-list " << file << ": " << refused.size() - Shown << " more lines like these left out.\n";
}

// The check list goes into the database before the run: the run does not
// touch it, and its text is not held through the run. Store addresses, as the
// CSV's first column has them, mark their stores as the editor's do.
void prepareExport(Database& database, const CollectOptions& options, const std::vector<std::string>& storeHosts)
{
    if (!options.checkList)
        return;
    std::vector<RefusedCheckListLine> refused;
    const std::string text =
        StoreIdsOfUrls(LoadCheckListText(os::PathFromUtf8(*options.checkList)), storeHosts, refused);
    reportRefusedLines(*options.checkList, refused);
    ReplaceCheckListWithEntries(database, text);
}

// A kept database that this command made, then found it could not use (an
// unknown sub-category, a bad check list): a mistaken command leaves no file.
class NewDatabaseGuard {
public:
    explicit NewDatabaseGuard(const std::optional<std::string>& db)
    {
        std::error_code error;
        if (db && !std::filesystem::exists(std::filesystem::symlink_status(os::PathFromUtf8(*db), error)))
            m_file = os::PathFromUtf8(*db);
    }
    NewDatabaseGuard(const NewDatabaseGuard&) = delete;
    NewDatabaseGuard& operator=(const NewDatabaseGuard&) = delete;
    ~NewDatabaseGuard()
    {
        if (m_file.empty() || !m_database)
            return;
        m_database->Close();
        std::error_code error;
        for (const char* suffix : {"", "-wal", "-shm", "-journal"})
            std::filesystem::remove(os::WithSuffix(m_file, suffix), error);
    }
    // From now on the file goes with the guard, unless kept.
    void Watch(Database& database) { m_database = &database; }
    void Keep() { m_database = nullptr; }

private:
    std::filesystem::path m_file;
    Database* m_database = nullptr;
};

// The store list's problems as the command line tells them; every other failure as it came.
RequestProblem prepare(Collector& collector, const std::string& storeListFile)
{
    try {
        return collector.Prepare();
    } catch (const Error& e) {
        const std::string& file = storeListFile;
        if (e.Kind() == ErrorKind::Decoding && !e.Data().Path.empty())
            throw Error(ErrorKind::StoreList, file + ": " + EnglishReason(e.Data()), e.Data());
        if (e.Kind() == ErrorKind::InputFile)
            throw Error(ErrorKind::StoreList, EnglishMessage(e), e.Data());
        if (e.Kind() != ErrorKind::StoreList)
            throw;
        ErrorData data = e.Data();
        data.Path = file;
        throw Error(ErrorKind::StoreList, std::move(data));
    }
}

void writeReport(const std::string& fileName, const std::string& json)
{
    try {
        CheckNotSpecialFile(os::PathFromUtf8(fileName)); // a FIFO put there during the run would block
    } catch (const std::exception&) {
        std::cerr << "The report cannot be written to " << fileName << ".\n";
        return;
    }
    std::ofstream out(os::PathFromUtf8(fileName), std::ios::binary | std::ios::trunc);
    out << json;
    out.close();
    if (!out)
        std::cerr << "The report cannot be written to " << fileName << ".\n";
}

} // namespace

int Categories(const Arguments& args)
{
    if (!args.empty())
        return Usage();
    Database database;
    database.Connect();
    std::vector<Category> categories;
    CategoryTable(database.Connection()).Load(categories);
    for (const Category& c : categories)
        std::cout << c.CategoryId << '\t' << c.CategoryName << '\t' << c.SubCategoryId << '\t' << c.SubCategoryName
                  << '\n';
    database.Close();
    return 0;
}

int Collect(const Arguments& args)
{
    const auto options = ParseCollectArguments(args);
    if (!options)
        return Usage();
    if (outputsClash(*options))
        return 2;

    // Both files are checked before the database or the network is touched; one
    // that cannot be used ends the command with its message.
    CollectRequest request;
    request.Settings = LoadCollectSettings(options->rulesFile, options->caFile);
    request.Settings.Delay = options->delay;
    request.Settings.SearchDelay = options->searchDelay;
    request.Settings.Retries = options->retries;
    request.Settings.RetryWait = options->retryWait;
    request.Settings.SearchRequestsPerDay = options->searchBudget;
    request.Settings.ReadTimeoutMs = options->readTimeoutMs;
    // Every run of the day spends from one budget per application id.
    request.Settings.SearchLedger = os::UserDataFolder() / "search-requests.json";
    request.Settings.RefreshAfterDays = options->refreshAfterDays;
    request.Source = options->storesFile ? StoreSource::StoreListFile : StoreSource::Listings;
    request.Mode = options->mode;
    request.Update = options->update;
    request.StoreListFile = options->storesFile;
    request.AppIdFile = options->appIdFile;
    request.Outputs = outputsOf(*options);
    Collector collector(std::move(request));
    if (prepare(collector, options->storesFile.value_or(std::string())) == RequestProblem::NoAppId) {
        std::cerr << "The rules take their store lists from the item search service, which needs your "
                     "application id: set the environment variable KESTREL_APP_ID or give --app-id-file FILE.\n";
        return 2;
    }

    // SIGINT, SIGTERM and SIGHUP only set the stop flag; the run ends at its next
    // stop point, and the request under way ends at once.
    std::atomic_bool stop{false};
    InterruptWatcher interrupts(stop);

    // Before this run's own database exists; what killed runs left is only named.
    ReportLeftovers(std::cerr, FindLeftovers(TemporaryDatabaseFolder(), &stop));

    checkTargets(*options);
    Database database;
    NewDatabaseGuard newDatabase(options->db); // gone before database
    connect(database, options->db);
    newDatabase.Watch(database);
    const auto ticked = tickedIds(database, *options);
    if (!ticked)
        return Usage();
    prepareExport(database, *options, checkListHosts(&collector.Rules()));
    newDatabase.Keep();
    collector.SetSubCategoryIds(*ticked);

    int status = 0;
    ProgressReporter progress(std::cerr);
    const int asked = static_cast<int>(ticked->size());
    const CollectOutcome outcome = collector.Collect(database, progress, stop, [&](const CollectOutcome& ran) {
        progress.Finish();
        if (ran.RunFailure) {
            try {
                std::rethrow_exception(ran.RunFailure);
            } catch (const Error& e) {
                // A refused id or a spent budget ends the run as the failure of its request,
                // whose "[Error]" line the run has written.
                if (e.Kind() == ErrorKind::AppIdRefused || e.Kind() == ErrorKind::SearchBudgetSpent)
                    status = ExitStatusOf(e.Kind());
                else
                    status = ReportFailure(std::cerr, e);
            } catch (const std::exception& e) {
                status = ReportFailure(std::cerr, e);
            }
        }
        PrintAccount(std::cerr, ran.Summary, asked);
        if (options->report)
            writeReport(*options->report, AccountJson(ran.Summary, asked));
    });
    reportExportNotes(*options, outcome.Notes);
    if (outcome.ExportFailure) {
        // The stores are not thrown away with the file that could not be written.
        database.CloseKeepingFile();
        int failed = 1;
        try {
            std::rethrow_exception(outcome.ExportFailure);
        } catch (const std::exception& e) {
            failed = ReportFailure(std::cerr, e);
        }
        std::cerr << "The collected stores are kept in " << database.FileName()
                  << "; export them again with:\n  kestrel-cli export --db " << database.FileName();
        // Every output that was asked, each its own placeholder when there are two.
        const bool both = !options->csv.empty() && !options->xlsx.empty();
        if (!options->csv.empty())
            std::cerr << " --csv OUT";
        if (!options->xlsx.empty())
            std::cerr << (both ? " --xlsx OUT.xlsx" : " --xlsx OUT");
        if (options->storesFile)
            std::cerr << " --stores " << *options->storesFile;
        for (const std::int32_t id : options->storesFile ? std::vector<std::int32_t>{} : *ticked)
            std::cerr << ' ' << id;
        std::cerr << '\n';
        return failed;
    }
    database.Close();
    if (const int signal = interrupts.Signal(); signal != 0)
        return ExitBySignal + signal;
    if (status == 0 &&
        (outcome.Summary.FailedAsAWhole() || (options->storesFile && outcome.Summary.EveryStoreFailed())))
        return 1;
    return status;
}

int Export(const Arguments& args)
{
    const auto options = ParseCollectArguments(args, true);
    if (!options)
        return Usage();
    if (outputsClash(*options))
        return 2;
    // Exporting never makes a database: a missing file is a mistake in the command.
    std::error_code error;
    if (!std::filesystem::exists(os::PathFromUtf8(*options->db), error)) {
        std::cerr << "No database " << *options->db << ".\n";
        return 2;
    }
    // A signal ends the export between two rows, and every temporary file goes with it.
    std::atomic_bool stop{false};
    InterruptWatcher interrupts(stop);
    Database database;
    // A file this user may not write is still exported, without a write to it.
    if (os::CheckWritable(os::PathFromUtf8(*options->db)))
        database.ConnectFileReadOnly(os::PathFromUtf8(*options->db));
    else
        connect(database, options->db);
    const auto ticked = tickedIds(database, *options);
    if (!ticked)
        return Usage();
    checkTargets(*options);
    prepareExport(database, *options, checkListHosts(nullptr));
    try {
        const sqlite::WorkBound stopPoint = database.StopWhen(stop);
        exportStores(database, *options, *ticked);
    } catch (const std::exception&) {
        if (interrupts.Signal() == 0)
            throw;
    }
    database.Close();
    if (const int signal = interrupts.Signal(); signal != 0)
        return ExitBySignal + signal;
    return 0;
}

} // namespace kestrel::cli

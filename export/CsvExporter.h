#pragma once
#include "pages/Category.h"
#include "store/Database.h"
#include "store/StoreTable.h"

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace kestrel {

class Database;

// The title of the column that holds the sub-category's name.
inline constexpr const char* CategoryNameTitle = "カテゴリー名";
class CsvWriter;

// What an export wrote, for the caller to tell the user.
struct CsvExportResult {
    std::size_t StoreRows = 0;          // lines below the header
    std::size_t ReplacedCharacters = 0; // characters code page 932 cannot hold, written as '?'
};
struct StoreRecord;

// Writes the stores of the given sub-categories to one CSV file in code page
// 932: a header line, then one line per store, CR LF after every line.
class CsvExporter {
public:
    CsvExporter(); // fills the header texts: the profile fields', the category's, the check list's
    ~CsvExporter();
    CsvExporter(const CsvExporter&) = delete;
    CsvExporter& operator=(const CsvExporter&) = delete;

    const std::vector<std::string>& HeaderStrings() const { return m_headerStrings; }

    // Off unless set (the file then holds every text exactly): a cell that starts
    // like a formula is written with a leading apostrophe.
    void SetFormulaGuard(bool on) { m_formulaGuard = on; }
    // The cells of the last save that start like a formula, guarded or not: a
    // reason to suggest the guard, or the workbook.
    std::size_t FormulaLikeCells() const { return m_formulaLikeCells; }
    // Off unless set: one line per store, its categories joined (see DuplicateMerger).
    void SetMergeDuplicates(bool on) { m_mergeDuplicates = on; }
    // None unless set: the stores' history as asked (its columns after the others).
    void SetChanges(const ExportChanges& changes);

    // Creates the file anew and writes it; throws with a message for the user
    // when the file cannot be created or the database fails (the lines written
    // so far stay, and the file is closed).
    void Save(const std::string& fileName, const std::vector<std::int32_t>& categoryIds, Database& database);
    // The same bytes, written to a temporary file beside the target and renamed over
    // it once complete: on any failure the target keeps what it held (or stays
    // absent) and no temporary file is left.
    CsvExportResult SaveReplacing(const std::string& fileName, const std::vector<std::int32_t>& categoryIds,
                                  Database& database);

private:
    void save(CsvWriter& writer, const std::vector<std::int32_t>& categoryIds, Database& database);
    std::vector<std::string> m_headerStrings;
    bool m_formulaGuard = false;
    bool m_mergeDuplicates = false;
    ExportChanges m_changes;
    std::size_t m_formulaLikeCells = 0;
};

// The texts of the page in the field table's order, then CheckListMark.
std::vector<std::string> StorePageToStrings(const StoreRecord& page);
// "○" when the page is on the check list, else "".
std::string CheckListMark(const StoreRecord& page);

} // namespace kestrel

#pragma once
#include "pages/Category.h"
#include "store/Database.h"
#include "store/StoreTable.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace kestrel {

class Database;
class XlsxWriter;

// What an export wrote, for the caller to tell the user.
struct XlsxExportResult {
    std::size_t StoreRows = 0; // rows below the header
    std::size_t CutCells = 0;  // texts cut to Excel's 32,767-character limit
};

// Writes the stores of the given sub-categories to one Excel workbook: the CSV
// export's columns, header texts and rows in the same order, on one sheet
// "店舗一覧", every cell a text cell holding the stored text as it is.
class XlsxExporter {
public:
    static constexpr const char *SheetName = "店舗一覧";

    XlsxExporter() = default;
    XlsxExporter(const XlsxExporter &) = delete;
    XlsxExporter &operator=(const XlsxExporter &) = delete;

    // Off unless set: one row per store, its categories joined (see DuplicateMerger).
    void SetMergeDuplicates(bool on) { m_mergeDuplicates = on; }
    // None unless set: the stores' history as asked (its columns after the others).
    void SetChanges(const ExportChanges &changes) { m_changes = changes; }

    // Writes the workbook to a temporary file beside fileName and puts it in
    // fileName's place only when it is complete. Throws Error naming
    // fileName when it cannot be written (a folder, no access, a full disk), and
    // the database's error when a read fails; either way fileName is as it was
    // and nothing else is left behind.
    XlsxExportResult Save(const std::string &fileName, const std::vector<std::int32_t> &categoryIds,
                          Database &database);

private:
    bool m_mergeDuplicates = false;
    ExportChanges m_changes;
};

} // namespace kestrel

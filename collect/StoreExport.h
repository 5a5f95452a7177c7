#pragma once
#include "collect/CollectRequest.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kestrel {

class Database;

// What an export found that its user should hear of.
struct ExportNotes {
    std::size_t FormulaLikeCells = 0; // CSV cells a spreadsheet may run as formulas, left as they are
    std::size_t CutCells = 0;         // workbook cells cut to Excel's limit
};

// The CSV, the workbook or both, each written whole or not at all; notes fills
// as each is written, so a failure of the second leaves the first's. Throws as
// the exporters do.
void ExportStores(Database& database, const CollectOutputs& outputs, const std::vector<std::int32_t>& subCategoryIds,
                  ExportNotes& notes);

} // namespace kestrel

/*
 * Writes the requested outputs one after the other, the CSV first, and skips one whose path is
 * empty. Each exporter gets its settings before it saves.
 */
#include "collect/StoreExport.h"

#include "export/CsvExporter.h"
#include "export/XlsxExporter.h"

namespace kestrel {

void ExportStores(Database& database, const CollectOutputs& outputs, const std::vector<std::int32_t>& subCategoryIds,
                  ExportNotes& notes)
{
    if (!outputs.Csv.empty()) {
        CsvExporter exporter;
        exporter.SetFormulaGuard(outputs.CsvFormulaGuard);
        exporter.SetMergeDuplicates(outputs.MergeDuplicates);
        exporter.SetChanges(outputs.Changes);
        exporter.SaveReplacing(outputs.Csv, subCategoryIds, database);
        // Asked only after the save; with the guard on, notes keeps the value it came with.
        if (!outputs.CsvFormulaGuard)
            notes.FormulaLikeCells = exporter.FormulaLikeCells();
    }
    if (!outputs.Xlsx.empty()) {
        XlsxExporter exporter;
        exporter.SetMergeDuplicates(outputs.MergeDuplicates);
        exporter.SetChanges(outputs.Changes);
        notes.CutCells = exporter.Save(outputs.Xlsx, subCategoryIds, database).CutCells;
    }
}

} // namespace kestrel

/*
 * Pulls export rows from the database straight into a workbook under a temporary name, then swaps
 * it in.
 */
#include "export/XlsxExporter.h"

#include "export/CsvExporter.h"
#include "export/DuplicateMerge.h"
#include "export/ReplacingFile.h"
#include "export/XlsxWriter.h"
#include "os/Paths.h"
#include "pages/StorePage.h"
#include "store/Database.h"

namespace kestrel {
XlsxExportResult XlsxExporter::Save(const std::string &fileName, const std::vector<std::int32_t> &categoryIds,
                                    Database &database)
{
    ReplacingFile file(os::PathFromUtf8(fileName));
    // The CSV's header texts, so the two exports never drift apart.
    CsvExporter csv;
    // The writer drops fields beyond the header's count, so header and rows need the same changes.
    csv.SetChanges(m_changes);
    XlsxWriter writer(file.Path(), fileName, SheetName, csv.HeaderStrings());
    ForEachExportRow(database, categoryIds, m_mergeDuplicates, m_changes,
                     [&](const std::vector<std::string> &fields) { writer.WriteRow(fields); });
    // The workbook is written only here; committing earlier would install the empty placeholder.
    writer.Close();
    file.Commit();
    return {writer.DataRows(), writer.CutCells()};
}

} // namespace kestrel

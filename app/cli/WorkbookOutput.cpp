/*
 * Hands the merge and change options to a fresh XlsxExporter, saves, and afterwards reports on err
 * how many cells were shortened; the setters run before Save, and an exception from Save leaves
 * without that message.
 */
#include "app/cli/WorkbookOutput.h"

#include "export/XlsxExporter.h"

#include <ostream>

namespace kestrel::cli {

void SaveWorkbook(const std::string &fileName, const std::vector<std::int32_t> &categoryIds, Database &dm,
                  std::ostream &err, bool mergeDuplicates, const ExportChanges &changes)
{
    XlsxExporter exporter;
    exporter.SetMergeDuplicates(mergeDuplicates);
    exporter.SetChanges(changes);
    const XlsxExportResult result = exporter.Save(fileName, categoryIds, dm);
    if (result.CutCells > 0)
        err << fileName << ": " << result.CutCells << (result.CutCells == 1 ? " cell" : " cells")
            << " cut to Excel's limit of 32,767 characters.\n";
}

} // namespace kestrel::cli

#pragma once
#include "pages/Category.h"
#include "store/Database.h"
#include "store/StoreTable.h"

#include <iosfwd>
#include <string>

namespace kestrel::cli {

// Exports the sub-categories' stores to a workbook and, when texts had to be cut
// to Excel's cell limit, says how many on err; mergeDuplicates gives one row per
// store; changes adds the stores' history as asked. Throws as XlsxExporter::Save.
void SaveWorkbook(const std::string &fileName, const std::vector<std::int32_t> &categoryIds, Database &dm,
                  std::ostream &err, bool mergeDuplicates = false, const ExportChanges &changes = {});

} // namespace kestrel::cli

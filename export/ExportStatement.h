#pragma once

namespace kestrel {

// The store statement of the CSV export: one line with its blanks as they stand,
// the grid's selection (17 profile columns and CHECKLIST) for :SUB_CATEGORY_ID.
extern const char* const CsvExportStatement;

} // namespace kestrel

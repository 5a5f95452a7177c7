#pragma once
#include <string>
#include <vector>

namespace kestrel {

// The statements and column lists that name the profile's columns, built from
// the field table so that none of them can drift from it.

// The grid's rows of :SUB_CATEGORY_ID: the profile columns, then CHECKLIST ("○" or "").
const std::string& GridStatement();
// The export's rows of :SUB_CATEGORY_ID, as the grid's; keyed, with the store's
// id (the URL column) as STORE_ID_KEY before them.
const std::string& ExportStatement(bool keyed);
// The export's rows with the stores' history after them: HISTORY_STATE,
// HISTORY_CHANGED_FIELDS, HISTORY_FIRST_SEEN, HISTORY_LAST_SEEN; with onlyChanges
// only the stores new, changed, gone or no longer listed.
const std::string& ChangesExportStatement(bool keyed, bool onlyChanges);
// Inserts one store: :SUB_CATEGORY_ID, a parameter per profile column, :URL.
const std::string& InsertStoreStatement();
// The STORES table's columns in the order the table script makes them.
const std::vector<std::string>& StoresTableColumns();

} // namespace kestrel

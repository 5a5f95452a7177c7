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
// Inserts one store: :SUB_CATEGORY_ID, a parameter per profile column, :URL.
const std::string& InsertStoreStatement();
// The STORES table's columns in the order the table script makes them.
const std::vector<std::string>& StoresTableColumns();

} // namespace kestrel

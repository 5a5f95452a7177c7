#pragma once
#include "pages/StoreIdList.h"

#include <string>

namespace kestrel {

class CompiledRules;

// The store ids of a store list file, read piece by piece: never the whole text
// and the ids at once. Throws Error (StoreList) for a line that names no store,
// and the file's own errors (InputFile, Decoding) as they come.
StoreIdList ReadStoreListFile(const std::string& file, const CompiledRules& rules);

} // namespace kestrel

/*
 * Streams a store list file into a reader that gathers the ids, then returns the finished list.
 */
#include "collect/StoreListFile.h"

#include "export/CheckListFile.h"
#include "os/Paths.h"
#include "pages/StoreList.h"

#include <filesystem>

namespace kestrel {

StoreIdList ReadStoreListFile(const std::string& file, const CompiledRules& rules)
{
    StoreListReader reader(rules);
    const std::filesystem::path path = os::PathFromUtf8(file);
    reader.Reserve(static_cast<std::size_t>(CheckListFileSize(path)));
    // Each piece but the last ends just after a line break, so no line is split between two calls.
    ReadCheckListText(path, [&reader](std::string_view piece) { reader.Add(piece); });
    return reader.Finish();
}

} // namespace kestrel

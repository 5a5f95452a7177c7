#pragma once
#include "export/CheckListFile.h"

#include <QString>

#include <string>
#include <vector>

namespace kestrel {

class CompiledRules;

// The hosts whose store addresses a check list may hold: the store host in
// effect and the ones the rules name.
std::vector<std::string> CheckListStoreHosts(const CompiledRules &rules);

// What the user is told of the URL lines left out of a check list: the first
// few by line number, then how many more.
QString RefusedCheckListLinesMessage(const std::vector<RefusedCheckListLine> &refused);

} // namespace kestrel

#pragma once
#include "text/Error.h"
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kestrel {

class TCompiledRules;

// The store id a line of a store list names: the line itself when it is an id
// (letters, digits, ".", "_", "-"), or the first path segment of an http(s)
// URL on the store host in effect or the one the rules name; "" for a blank
// line. Throws TError (StoreList) for anything else.
std::string StoreIdOfLine(std::string_view line, const TCompiledRules& rules);

// The store ids of a list's text, in the order of their first line, each once.
// Lines end at CR LF, LF or CR; blank lines are left out. Throws
// TError (StoreList) "line N: ..." for the first line that names no store.
std::vector<std::string> StoreIdsOfText(std::string_view text, const TCompiledRules& rules);

} // namespace kestrel

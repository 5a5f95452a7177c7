#pragma once
#include "pages/StoreIdList.h"
#include "text/Error.h"
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kestrel {

class CompiledRules;

// The store id a line of a store list names: the line itself when it is an id
// (letters, digits, ".", "_", "-"), or the first path segment of an http(s)
// URL on the store host in effect or the one the rules name; "" for a blank
// line. Throws Error (StoreList) for anything else.
std::string StoreIdOfLine(std::string_view line, const CompiledRules& rules);

// The store ids of a list's text, in the order of their first line, each once.
// Lines end at CR LF, LF or CR; blank lines are left out. Throws
// Error (StoreList) "line N: ..." for the first line that names no store.
std::vector<std::string> StoreIdsOfText(std::string_view text, const CompiledRules& rules);

// The same over a text given piece by piece (a file read in parts), so that
// only the ids are held, never the whole text.
class StoreListReader {
public:
    explicit StoreListReader(const CompiledRules& rules) : m_rules(rules) {}
    // Room for this many bytes of ids (the file's size).
    void Reserve(std::size_t bytes) { m_ids.Reserve(bytes); }
    // More of the text; a line may go on in the next piece. Throws as StoreIdsOfText.
    void Add(std::string_view piece);
    // The ids; the reader is empty afterwards.
    StoreIdList Finish();

private:
    void line(std::string_view text);

    const CompiledRules& m_rules;
    StoreIdList m_ids;
    std::string m_partial;  // the start of a line that the next piece goes on with
    bool m_afterCr = false; // the last piece ended with a CR: an LF next ends no line
    std::size_t m_lineNumber = 0;
};

} // namespace kestrel

#pragma once
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kestrel {

// A compiled page pattern (PCRE2, UTF mode, case-sensitive, JIT where the
// platform has it). Matching never accepts an empty match; group texts are
// returned exactly as the subject has them. Invalid UTF-8 in a subject is
// tolerated (it simply does not match a character). Thread-safe for matching.
class TPattern {
public:
    explicit TPattern(std::string_view pattern);
    ~TPattern();
    TPattern(const TPattern&) = delete;
    TPattern& operator=(const TPattern&) = delete;

    // Group 1 of the first match, or "" when there is none.
    std::string FirstGroup(std::string_view subject) const;
    // Group 1 of every non-overlapping match, in text order.
    std::vector<std::string> AllGroups(std::string_view subject) const;

    // The literal text as a pattern that matches only itself (hosts).
    static std::string Escape(std::string_view literal);

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace kestrel

#pragma once
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kestrel {

// One match: where it starts and ends in the subject, group 1 and every group
// as the subject has them (an unset group is "").
struct Match {
    std::size_t Offset = 0;
    std::size_t End = 0;
    std::string Group;
    std::vector<std::string> Groups; // [0] is group 1
};

enum class MatchResult { Matched, NoMatch, LimitExceeded };

class MatchBudget;

// A compiled page pattern (PCRE2, UTF mode, case-sensitive, JIT where the
// platform has it). Matching never accepts an empty match; group texts are
// returned exactly as the subject has them. Invalid UTF-8 in a subject is
// tolerated (it simply does not match a character). Every match is bounded:
// PCRE2's match and depth limits at each start position (the JIT's stack
// limit in place of the depth limit), and a budget over all start positions
// (a budget of the call's own when none is given). A pattern that hits a bound
// simply does not match. Thread-safe for matching.
class Pattern {
public:
    // Throws std::invalid_argument "invalid pattern at OFFSET: PCRE2's message".
    explicit Pattern(std::string_view pattern);
    ~Pattern();
    Pattern(const Pattern&) = delete;
    Pattern& operator=(const Pattern&) = delete;

    // Group 1 of the first match, or "" when there is none.
    std::string FirstGroup(std::string_view subject, MatchBudget* budget = nullptr) const;
    // Group 1 of every non-overlapping match, in text order.
    std::vector<std::string> AllGroups(std::string_view subject, MatchBudget* budget = nullptr) const;
    // Group 1 of the n-th non-overlapping match (n >= 1), or "".
    std::string NthGroup(std::string_view subject, int n, MatchBudget* budget = nullptr) const;
    // The first match at or after offset.
    MatchResult Find(std::string_view subject, std::size_t offset, Match& match, MatchBudget* budget = nullptr) const;
    // Group 1 of the n-th match (n >= 1) as Find tells it: "" unless Matched.
    MatchResult NthMatch(std::string_view subject, int n, std::string& group, MatchBudget* budget) const;
    int CaptureCount() const;

    // The literal text as a pattern that matches only itself (hosts).
    static std::string Escape(std::string_view literal);

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace kestrel

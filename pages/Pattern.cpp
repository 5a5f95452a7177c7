/*
 * Compiles page patterns with PCRE2 and searches pages with them under two bounds: PCRE2's own
 * limits and a MatchBudget that spans the start positions. The constructor compiles the pattern as
 * written and, where possible, again behind a callout that asks the budget at each attempt.
 * Searches go through Impl::run, which ties the caller's budget to that callout; Impl::match adds
 * group 1 and the end offset for the loops that step from match to match. After construction the
 * compiled code and the shared context are only read, and each search creates its own match data,
 * so one Pattern can serve several threads.
 */
#include "pages/Pattern.h"

#include "pages/MatchBudget.h"

// Must stand before the include: it selects the 8-bit library, in which offsets and lengths are
// bytes, as in std::string_view.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <cctype>
#include <cstdint>
#include <new>
#include <stdexcept>

namespace kestrel {
namespace {

// PCRE2 objects come from its own allocator, so each needs its matching free function instead of
// delete.
struct CodeDeleter {
    void operator()(pcre2_code* code) const { pcre2_code_free(code); }
};
struct MatchDataDeleter {
    void operator()(pcre2_match_data* data) const { pcre2_match_data_free(data); }
};
struct MatchContextDeleter {
    void operator()(pcre2_match_context* context) const { pcre2_match_context_free(context); }
};
using MatchData = std::unique_ptr<pcre2_match_data, MatchDataDeleter>;

// Far above what the page patterns need on a whole page, far below a hang.
constexpr std::uint32_t MatchLimit = 5'000'000;
constexpr std::uint32_t DepthLimit = 100'000;

// Called by PCRE2 at the start of every attempt (the callout that leads the
// compiled pattern): a negative answer abandons the whole match.
int atStartPosition(pcre2_callout_block*, void* budget)
{
    // Zero lets the attempt go on. PCRE2 returns a negative callout value unchanged from the match
    // call, and this code is reserved for callouts, so limitHit() can recognise it.
    return static_cast<MatchBudget*>(budget)->Go() ? 0 : PCRE2_ERROR_CALLOUT;
}

bool limitHit(int rc)
{
    // Codes that mean the search gave up before it had an answer. Other negative codes,
    // PCRE2_ERROR_NOMATCH among them, are reported as no match.
    return rc == PCRE2_ERROR_MATCHLIMIT || rc == PCRE2_ERROR_DEPTHLIMIT || rc == PCRE2_ERROR_HEAPLIMIT ||
           rc == PCRE2_ERROR_JIT_STACKLIMIT || rc == PCRE2_ERROR_CALLOUT;
}

// The pattern behind a callout at every start position: after the verbs that
// must open a pattern ("(*UTF)", "(*LIMIT_MATCH=9)"...), the rest in a group
// of its own, so that the callout leads every alternative.
std::string withStartCallout(std::string_view pattern)
{
    std::size_t at = 0;
    while (pattern.compare(at, 2, "(*") == 0) {
        std::size_t end = at + 2;
        while (end < pattern.size() &&
               (std::isupper(static_cast<unsigned char>(pattern[end])) ||
                std::isdigit(static_cast<unsigned char>(pattern[end])) || pattern[end] == '_' || pattern[end] == '='))
            ++end;
        // A group such as "(*MARK:x)" stops at the colon and stays in the body; only complete
        // "(*NAME)" or "(*NAME=9)" prefixes are kept in front.
        if (end >= pattern.size() || pattern[end] != ')')
            break;
        at = end + 1;
    }
    // "(*UTF)a|b" becomes "(*UTF)(?C1)(?:a|b)". Without the inner group the callout would belong
    // to the first alternative alone, and b would be tried without asking the budget.
    return std::string(pattern.substr(0, at)) + "(?C1)(?:" + std::string(pattern.substr(at)) + ")";
}

using Code = std::unique_ptr<pcre2_code, CodeDeleter>;

Code compile(std::string_view pattern, int& errorCode, PCRE2_SIZE& errorOffset)
{
    // Returns null on failure, with the error's code and offset set. pcre2_jit_match does not
    // check the subject's UTF-8 itself, so PCRE2_MATCH_INVALID_UTF is what lets a page with broken
    // bytes be searched.
    return Code(pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                              PCRE2_UTF | PCRE2_MATCH_INVALID_UTF, &errorCode, &errorOffset, nullptr));
}

} // namespace

struct Pattern::Impl {
    std::unique_ptr<pcre2_code, CodeDeleter> code;
    std::unique_ptr<pcre2_match_context, MatchContextDeleter> context;
    bool jit = false;
    bool callout = false; // the compiled pattern leads with the start callout

    int run(std::string_view subject, std::size_t offset, pcre2_match_data* data, MatchBudget& budget) const
    {
        // Also asked once before the search: this is the only look at the budget for a pattern
        // that had to be compiled without the callout.
        if (!budget.Go())
            return PCRE2_ERROR_CALLOUT;
        // The callout's data is the caller's budget: a context of the call's own.
        std::unique_ptr<pcre2_match_context, MatchContextDeleter> own;
        pcre2_match_context* used = context.get();
        // The shared context must not receive the callout: concurrent searches would overwrite
        // each other's budget, and a pointer to a finished call's budget would remain in it.
        if (callout) {
            own.reset(pcre2_match_context_copy(context.get()));
            if (!own)
                throw std::bad_alloc();
            pcre2_set_callout(own.get(), &atStartPosition, &budget);
            used = own.get();
        }
        const auto* text = reinterpret_cast<PCRE2_SPTR>(subject.data());
        // pcre2_jit_match may be used only when JIT compilation succeeded. PCRE2_NOTEMPTY refuses
        // empty matches, on which the loops in AllGroups and NthMatch rely to move forward.
        return jit ? pcre2_jit_match(code.get(), text, subject.size(), offset, PCRE2_NOTEMPTY, data, used)
                   : pcre2_match(code.get(), text, subject.size(), offset, PCRE2_NOTEMPTY, data, used);
    }

    // Searches from offset; on success stores group 1 and the end of the match.
    int match(std::string_view subject, std::size_t offset, pcre2_match_data* data, std::string& group,
              std::size_t& end, MatchBudget& budget) const
    {
        const int rc = run(subject, offset, data, budget);
        if (rc < 0)
            return rc;
        const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data);
        end = ovector[1];
        // rc is one more than the highest group set. "a(b)?" on "ac" gives 1, so group 1 is "";
        // "(a)|(b)" on "b" gives 3 with group 1 unset, hence the second test.
        if (rc >= 2 && ovector[2] != PCRE2_UNSET)
            group.assign(subject.substr(ovector[2], ovector[3] - ovector[2]));
        else
            group.clear();
        return rc;
    }
};

Pattern::Pattern(std::string_view pattern) : m_impl(std::make_unique<Impl>())
{
    int errorCode = 0;
    PCRE2_SIZE errorOffset = 0;
    // The pattern as written decides whether it is valid and where it is not.
    m_impl->code = compile(pattern, errorCode, errorOffset);
    if (!m_impl->code) {
        PCRE2_UCHAR message[256];
        pcre2_get_error_message(errorCode, message, sizeof message);
        throw std::invalid_argument("invalid pattern at " + std::to_string(errorOffset) + ": " +
                                    reinterpret_cast<const char*>(message));
    }
    // The same with the callout, when it compiles to the same groups (a comment
    // in extended mode could swallow the closing parenthesis).
    if (Code bounded = compile(withStartCallout(pattern), errorCode, errorOffset)) {
        std::uint32_t plain = 0, wrapped = 0;
        pcre2_pattern_info(m_impl->code.get(), PCRE2_INFO_CAPTURECOUNT, &plain);
        pcre2_pattern_info(bounded.get(), PCRE2_INFO_CAPTURECOUNT, &wrapped);
        // Otherwise the plain code stays and callout remains false, so the budget is asked once
        // per search instead of at each start position.
        if (plain == wrapped) {
            m_impl->code = std::move(bounded);
            m_impl->callout = true;
        }
    }
    m_impl->context.reset(pcre2_match_context_create(nullptr));
    if (!m_impl->context)
        throw std::bad_alloc();
    pcre2_set_match_limit(m_impl->context.get(), MatchLimit);
    pcre2_set_depth_limit(m_impl->context.get(), DepthLimit);
    // Runs on whichever code was kept above. Failure is no error: run() then uses the interpreter,
    // pcre2_match.
    m_impl->jit = pcre2_jit_compile(m_impl->code.get(), PCRE2_JIT_COMPLETE) == 0;
}

// Defined here because unique_ptr needs the complete Impl to destroy it.
Pattern::~Pattern() = default;

std::string Pattern::FirstGroup(std::string_view subject, MatchBudget* budget) const
{
    std::string group;
    NthMatch(subject, 1, group, budget);
    return group;
}

std::vector<std::string> Pattern::AllGroups(std::string_view subject, MatchBudget* budget) const
{
    std::vector<std::string> groups;
    MatchData data(pcre2_match_data_create_from_pattern(m_impl->code.get(), nullptr));
    if (!data)
        return groups;
    MatchBudget own;
    MatchBudget& used = budget ? *budget : own;
    std::string group;
    std::size_t offset = 0;
    std::size_t end = 0;
    // The whole subject is passed with an offset, not a shortened view, so lookbehinds and anchors
    // still see the text before it. If a bound is hit midway, the groups found so far are
    // returned.
    while (offset <= subject.size() && m_impl->match(subject, offset, data.get(), group, end, used) >= 0) {
        groups.push_back(group);
        offset = end; // matches are never empty, so this always advances
    }
    return groups;
}

std::string Pattern::NthGroup(std::string_view subject, int n, MatchBudget* budget) const
{
    std::string group;
    NthMatch(subject, n, group, budget);
    return group;
}

MatchResult Pattern::NthMatch(std::string_view subject, int n, std::string& group, MatchBudget* budget) const
{
    group.clear();
    MatchData data(pcre2_match_data_create_from_pattern(m_impl->code.get(), nullptr));
    if (!data || n < 1)
        return MatchResult::NoMatch;
    MatchBudget own;
    MatchBudget& used = budget ? *budget : own;
    std::size_t offset = 0;
    std::size_t end = 0;
    // The n searches share one budget, and each overwrites group. A failure at any of them must
    // clear it, or the text of an earlier match would be returned.
    for (int i = 0; i < n; ++i) {
        const int rc = offset > subject.size() ? PCRE2_ERROR_NOMATCH
                                               : m_impl->match(subject, offset, data.get(), group, end, used);
        if (rc < 0) {
            group.clear();
            return limitHit(rc) ? MatchResult::LimitExceeded : MatchResult::NoMatch;
        }
        offset = end;
    }
    return MatchResult::Matched;
}

MatchResult Pattern::Find(std::string_view subject, std::size_t offset, Match& match, MatchBudget* budget) const
{
    MatchData data(pcre2_match_data_create_from_pattern(m_impl->code.get(), nullptr));
    if (!data || offset > subject.size())
        return MatchResult::NoMatch;
    MatchBudget own;
    const int rc = m_impl->run(subject, offset, data.get(), budget ? *budget : own);
    if (limitHit(rc))
        return MatchResult::LimitExceeded;
    if (rc < 0)
        return MatchResult::NoMatch;
    const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data.get());
    match.Offset = ovector[0];
    match.End = ovector[1];
    // Sized by the pattern, not by rc: "(a)(b)?" on "a" returns rc 2, and Groups is still {"a",
    // ""}. Callers can index any group the pattern has. Unless the result is Matched, match is
    // left untouched.
    match.Groups.assign(static_cast<std::size_t>(CaptureCount()), std::string());
    for (int i = 1; i < rc; ++i)
        if (ovector[2 * i] != PCRE2_UNSET)
            match.Groups[i - 1].assign(subject.substr(ovector[2 * i], ovector[2 * i + 1] - ovector[2 * i]));
    match.Group = match.Groups.empty() ? std::string() : match.Groups[0];
    return MatchResult::Matched;
}

int Pattern::CaptureCount() const
{
    std::uint32_t count = 0;
    pcre2_pattern_info(m_impl->code.get(), PCRE2_INFO_CAPTURECOUNT, &count);
    return static_cast<int>(count);
}

std::string Pattern::Escape(std::string_view literal)
{
    std::string escaped;
    escaped.reserve(literal.size() * 2);
    for (char c : literal) {
        const auto u = static_cast<unsigned char>(c);
        // A backslash before ASCII punctuation makes it literal, but before a letter or digit it
        // could start an escape such as \d. Bytes from 0x80 up are left alone so that UTF-8
        // sequences stay whole. "a.b:80" becomes "a\.b\:80".
        const bool plain = (u >= '0' && u <= '9') || (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || u >= 0x80;
        if (!plain)
            escaped += '\\';
        escaped += c;
    }
    return escaped;
}

} // namespace kestrel

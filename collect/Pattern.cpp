/*
 * Wraps a PCRE2 pattern that is compiled once and then searched many times. Each search creates
 * its own match data, while the compiled code and the limits are set up in the constructor and
 * only read afterwards. FirstGroup, AllGroups and NthGroup go through Impl::match, which treats
 * every error as no match; Find calls Impl::run itself so that it can tell an exceeded limit from
 * a plain miss.
 */
#include "collect/Pattern.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <cstdint>
#include <new>
#include <stdexcept>

namespace kestrel {
namespace {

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
// Honoured by the interpreter only; JIT-compiled code checks the match limit but ignores this one.
constexpr std::uint32_t DepthLimit = 100'000;

} // namespace

struct TPattern::Impl {
    std::unique_ptr<pcre2_code, CodeDeleter> code;
    std::unique_ptr<pcre2_match_context, MatchContextDeleter> context;
    bool jit = false;

    int run(std::string_view subject, std::size_t offset, pcre2_match_data* data) const
    {
        const auto* text = reinterpret_cast<PCRE2_SPTR>(subject.data());
        // The JIT entry point skips the argument checks of pcre2_match, so callers must keep
        // offset within the subject. PCRE2_NOTEMPTY rules out empty matches, which the loops below
        // rely on to advance.
        return jit ? pcre2_jit_match(code.get(), text, subject.size(), offset, PCRE2_NOTEMPTY, data, context.get())
                   : pcre2_match(code.get(), text, subject.size(), offset, PCRE2_NOTEMPTY, data, context.get());
    }

    // Searches from offset; on success stores group 1 and the end of the match.
    bool match(std::string_view subject, std::size_t offset, pcre2_match_data* data, std::string& group,
               std::size_t& end) const
    {
        const int rc = run(subject, offset, data);
        if (rc < 0)
            return false;
        const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data);
        end = ovector[1];
        // rc is one more than the highest group that was set. With (a)|(b) on "b" it is 3 while
        // group 1 is unset, so both tests are needed.
        if (rc >= 2 && ovector[2] != PCRE2_UNSET)
            group.assign(subject.substr(ovector[2], ovector[3] - ovector[2]));
        else
            group.clear();
        return true;
    }
};

TPattern::TPattern(std::string_view pattern) : m_impl(std::make_unique<Impl>())
{
    int errorCode = 0;
    PCRE2_SIZE errorOffset = 0;
    // PCRE2_MATCH_INVALID_UTF lets a subject with malformed bytes be searched instead of failing
    // the whole call; the pattern itself must still be valid UTF-8.
    m_impl->code.reset(pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                                     PCRE2_UTF | PCRE2_MATCH_INVALID_UTF, &errorCode, &errorOffset, nullptr));
    if (!m_impl->code) {
        PCRE2_UCHAR message[256];
        pcre2_get_error_message(errorCode, message, sizeof message);
        throw std::invalid_argument("invalid pattern at " + std::to_string(errorOffset) + ": " +
                                    reinterpret_cast<const char*>(message));
    }
    m_impl->context.reset(pcre2_match_context_create(nullptr));
    if (!m_impl->context)
        throw std::bad_alloc();
    pcre2_set_match_limit(m_impl->context.get(), MatchLimit);
    pcre2_set_depth_limit(m_impl->context.get(), DepthLimit);
    // A failed JIT compilation is not an error: run then uses the interpreter.
    m_impl->jit = pcre2_jit_compile(m_impl->code.get(), PCRE2_JIT_COMPLETE) == 0;
}

TPattern::~TPattern() = default;

std::string TPattern::FirstGroup(std::string_view subject) const
{
    MatchData data(pcre2_match_data_create_from_pattern(m_impl->code.get(), nullptr));
    std::string group;
    std::size_t end = 0;
    if (!data || !m_impl->match(subject, 0, data.get(), group, end))
        return {};
    return group;
}

std::vector<std::string> TPattern::AllGroups(std::string_view subject) const
{
    std::vector<std::string> groups;
    MatchData data(pcre2_match_data_create_from_pattern(m_impl->code.get(), nullptr));
    if (!data)
        return groups;
    std::string group;
    std::size_t offset = 0;
    std::size_t end = 0;
    // The whole subject is passed with an offset, not cut, so lookbehinds still see the text
    // before it. For id=(\d+) on "id=7 id=12" the matches end at 4 and 10, giving "7" and "12".
    while (offset <= subject.size() && m_impl->match(subject, offset, data.get(), group, end)) {
        groups.push_back(group);
        offset = end; // matches are never empty, so this always advances
    }
    return groups;
}

std::string TPattern::NthGroup(std::string_view subject, int n) const
{
    MatchData data(pcre2_match_data_create_from_pattern(m_impl->code.get(), nullptr));
    if (!data || n < 1)
        return {};
    std::string group;
    std::size_t offset = 0;
    std::size_t end = 0;
    // Counts from 1 and walks through the earlier matches; if one is missing the result is empty,
    // just as when group 1 of the nth match is empty.
    for (int i = 0; i < n; ++i) {
        if (offset > subject.size() || !m_impl->match(subject, offset, data.get(), group, end))
            return {};
        offset = end;
    }
    return group;
}

TMatchResult TPattern::Find(std::string_view subject, std::size_t offset, TMatch& match) const
{
    MatchData data(pcre2_match_data_create_from_pattern(m_impl->code.get(), nullptr));
    if (!data || offset > subject.size())
        return TMatchResult::NoMatch;
    const int rc = m_impl->run(subject, offset, data.get());
    // These mean the search was given up, so whether the text matches is unknown.
    if (rc == PCRE2_ERROR_MATCHLIMIT || rc == PCRE2_ERROR_DEPTHLIMIT || rc == PCRE2_ERROR_HEAPLIMIT ||
        rc == PCRE2_ERROR_JIT_STACKLIMIT)
        return TMatchResult::LimitExceeded;
    if (rc < 0)
        return TMatchResult::NoMatch;
    const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data.get());
    match.Offset = ovector[0];
    match.End = ovector[1];
    // Sized by the pattern, not by rc, so indexes stay stable: (a)|(b) on "a" gives rc 2 and the
    // groups "a" and "". Groups[i - 1] holds group i.
    match.Groups.assign(static_cast<std::size_t>(CaptureCount()), std::string());
    for (int i = 1; i < rc; ++i)
        if (ovector[2 * i] != PCRE2_UNSET)
            match.Groups[i - 1].assign(subject.substr(ovector[2 * i], ovector[2 * i + 1] - ovector[2 * i]));
    match.Group = match.Groups.empty() ? std::string() : match.Groups[0];
    return TMatchResult::Matched;
}

int TPattern::CaptureCount() const
{
    std::uint32_t count = 0;
    pcre2_pattern_info(m_impl->code.get(), PCRE2_INFO_CAPTURECOUNT, &count);
    return static_cast<int>(count);
}

std::string TPattern::Escape(std::string_view literal)
{
    std::string escaped;
    escaped.reserve(literal.size() * 2);
    for (char c : literal) {
        const auto u = static_cast<unsigned char>(c);
        // PCRE2 reads a backslash before ASCII punctuation as that literal character, but before a
        // letter or digit it can have a special meaning. Bytes from 0x80 up stay bare so that
        // UTF-8 sequences are not split. "a.b-1" becomes "a\.b\-1".
        const bool plain = (u >= '0' && u <= '9') || (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || u >= 0x80;
        if (!plain)
            escaped += '\\';
        escaped += c;
    }
    return escaped;
}

} // namespace kestrel

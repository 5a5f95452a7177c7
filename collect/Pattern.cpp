#include "collect/Pattern.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <stdexcept>

namespace kestrel {
namespace {

struct CodeDeleter {
    void operator()(pcre2_code* code) const { pcre2_code_free(code); }
};
struct MatchDataDeleter {
    void operator()(pcre2_match_data* data) const { pcre2_match_data_free(data); }
};
using MatchData = std::unique_ptr<pcre2_match_data, MatchDataDeleter>;

} // namespace

struct TPattern::Impl {
    std::unique_ptr<pcre2_code, CodeDeleter> code;
    bool jit = false;

    // Searches from offset; on success stores group 1 and the end of the match.
    bool match(std::string_view subject, std::size_t offset, pcre2_match_data* data,
               std::string& group, std::size_t& end) const
    {
        const auto* text = reinterpret_cast<PCRE2_SPTR>(subject.data());
        const int rc = jit ? pcre2_jit_match(code.get(), text, subject.size(), offset,
                                             PCRE2_NOTEMPTY, data, nullptr)
                           : pcre2_match(code.get(), text, subject.size(), offset,
                                         PCRE2_NOTEMPTY, data, nullptr);
        if (rc < 0)
            return false;
        const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data);
        end = ovector[1];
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
    m_impl->code.reset(pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                                     PCRE2_UTF | PCRE2_MATCH_INVALID_UTF, &errorCode,
                                     &errorOffset, nullptr));
    if (!m_impl->code) {
        PCRE2_UCHAR message[256];
        pcre2_get_error_message(errorCode, message, sizeof message);
        throw std::invalid_argument("invalid pattern at " + std::to_string(errorOffset) + ": " +
                                    reinterpret_cast<const char*>(message));
    }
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
    while (offset <= subject.size() && m_impl->match(subject, offset, data.get(), group, end)) {
        groups.push_back(group);
        offset = end; // matches are never empty, so this always advances
    }
    return groups;
}

std::string TPattern::Escape(std::string_view literal)
{
    std::string escaped;
    escaped.reserve(literal.size() * 2);
    for (char c : literal) {
        const auto u = static_cast<unsigned char>(c);
        const bool plain = (u >= '0' && u <= '9') || (u >= 'A' && u <= 'Z') ||
                           (u >= 'a' && u <= 'z') || u >= 0x80;
        if (!plain)
            escaped += '\\';
        escaped += c;
    }
    return escaped;
}

} // namespace kestrel

#pragma once
#include "os/Clock.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <utility>

namespace kestrel {

// The work that matches may take together (a call's, a field's, a page's), and
// the stop that ends them: a pattern that backtracks without end under each of a
// page's start positions would otherwise take hours, each position within its own
// match limit. Looked at before every start position a match tries.
class MatchBudget {
public:
    static constexpr std::chrono::milliseconds DefaultAllowance{1000};
    // A page's fields share this many allowances: one pattern gone wrong still
    // leaves the others time, and sixteen cannot take sixteen.
    static constexpr int PageAllowances = 2;

    // The clock the allowance is counted on; none: os::CoarseMonotonic.
    using ClockFunction = std::function<std::chrono::milliseconds()>;

    explicit MatchBudget(const std::atomic_bool* stop = nullptr,
                         std::chrono::steady_clock::duration allowance = DefaultAllowance, ClockFunction clock = {})
        : m_stop(stop), m_allowance(allowance), m_clock(std::move(clock)),
          m_deadline(now() + std::chrono::ceil<std::chrono::milliseconds>(allowance))
    {
    }

    // A fresh budget of the same allowance, stop and clock, from now.
    MatchBudget Anew() const { return MatchBudget(m_stop, m_allowance, m_clock); }

    // A fresh budget for a whole page, from now: PageAllowances of this one's allowance.
    MatchBudget ForPage() const
    {
        MatchBudget page = Anew();
        page.m_deadline += std::chrono::ceil<std::chrono::milliseconds>(m_allowance * (PageAllowances - 1));
        return page;
    }

    // The budget of one part (a field of a page), from now: one allowance at most,
    // and never past this budget's end.
    MatchBudget Part() const
    {
        MatchBudget part = Anew();
        part.m_deadline = std::min(part.m_deadline, m_deadline);
        part.m_spent = m_spent;
        return part;
    }

    // False from the moment the allowance is spent or the stop is set.
    bool Go()
    {
        if (!m_spent && ((m_stop && m_stop->load(std::memory_order_relaxed)) || now() >= m_deadline))
            m_spent = true;
        return !m_spent;
    }
    bool Spent() const { return m_spent; }

private:
    std::chrono::milliseconds now() const { return m_clock ? m_clock() : os::CoarseMonotonic(); }

    const std::atomic_bool* m_stop;
    std::chrono::steady_clock::duration m_allowance;
    ClockFunction m_clock;
    std::chrono::milliseconds m_deadline; // on the clock
    bool m_spent = false;
};

} // namespace kestrel

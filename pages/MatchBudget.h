#pragma once
#include "os/Clock.h"

#include <atomic>
#include <chrono>

namespace kestrel {

// The work that matches may take together (a call's, a field's), and the stop
// that ends them: a pattern that backtracks without end under each of a page's
// start positions would otherwise take hours, each position within its own
// match limit. Looked at before every start position a match tries.
class TMatchBudget {
public:
    static constexpr std::chrono::milliseconds DefaultAllowance{1000};

    explicit TMatchBudget(const std::atomic_bool* stop = nullptr,
                          std::chrono::steady_clock::duration allowance = DefaultAllowance)
        : m_stop(stop), m_allowance(allowance),
          m_deadline(os::CoarseMonotonic() + std::chrono::ceil<std::chrono::milliseconds>(allowance))
    {
    }

    // A fresh budget of the same allowance and stop, from now.
    TMatchBudget Anew() const { return TMatchBudget(m_stop, m_allowance); }

    // False from the moment the allowance is spent or the stop is set.
    bool Go()
    {
        if (!m_spent && ((m_stop && m_stop->load(std::memory_order_relaxed)) || os::CoarseMonotonic() >= m_deadline))
            m_spent = true;
        return !m_spent;
    }
    bool Spent() const { return m_spent; }

private:
    const std::atomic_bool* m_stop;
    std::chrono::steady_clock::duration m_allowance;
    std::chrono::milliseconds m_deadline; // on the coarse clock
    bool m_spent = false;
};

} // namespace kestrel

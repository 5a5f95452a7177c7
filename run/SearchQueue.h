#pragma once
#include "run/SearchPages.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>

namespace kestrel {

// The items of a search walk on its own thread, handed to the run in order.
// The walk runs ahead of the profile pages by at most so many new sellers, so
// that a stopped run has read few answers it must read again when resumed.
class TSearchQueue {
public:
    explicit TSearchQueue(long sellersAhead = 50) : m_sellersAhead(sellersAhead) {}

    // The walk's side: waits while the run has enough sellers to fetch, unless closed.
    void Push(TSearchItem item);
    // The run's side: the next item, or none after the wait.
    std::optional<TSearchItem> Pop(std::chrono::milliseconds wait);
    // The run is done with the sellers of a page it popped.
    void SellersTaken(long sellers);
    // The run wants no more: Push returns at once from now on.
    void Close();
    bool Closed() const;

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<TSearchItem> m_items;
    long m_sellersAhead;
    long m_sellersWaiting = 0; // of pages pushed and not yet taken
    bool m_closed = false;
};

} // namespace kestrel

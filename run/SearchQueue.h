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
// The walk may run far ahead of the profile pages: held back, its pages without
// new sellers would be left for after the last profile page. The bound only
// keeps what a stopped run must read again when resumed (its cursor follows
// the pages taken) within reason.
class SearchQueue {
public:
    explicit SearchQueue(long pagesAhead = 300) : m_pagesAhead(pagesAhead) {}

    // The walk's side: waits while so many pages wait for the run, unless closed.
    void Push(SearchItem item);
    // The run's side: the next item, or none after the wait.
    std::optional<SearchItem> Pop(std::chrono::milliseconds wait);
    // The run is done with a page it popped.
    void PageTaken();
    // The run wants no more: Push returns at once from now on.
    void Close();
    bool Closed() const;

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<SearchItem> m_items;
    long m_pagesAhead;
    long m_pagesWaiting = 0; // pushed and not yet taken
    bool m_closed = false;
};

} // namespace kestrel

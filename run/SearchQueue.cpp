/*
 * Passes items from the walk's thread to the run's in order, under one mutex and one condition
 * variable that both sides wait on.
 */
#include "run/SearchQueue.h"

namespace kestrel {

void SearchQueue::Push(SearchItem item)
{
    std::unique_lock lock(m_mutex);
    // Retries and a slower pace are told as they happen, whatever waits before them.
    if (item.What == SearchItem::Kind::Page) {
        // With a bound of 300, the 301st page waits until PageTaken or Close.
        m_changed.wait(lock, [this] { return m_closed || m_pagesWaiting < m_pagesAhead; });
        ++m_pagesWaiting;
    }
    if (m_closed)
        return;
    m_items.push_back(std::move(item));
    m_changed.notify_all();
}

std::optional<SearchItem> SearchQueue::Pop(std::chrono::milliseconds wait)
{
    std::unique_lock lock(m_mutex);
    // Items queued before Close can still be popped.
    if (!m_changed.wait_for(lock, wait, [this] { return !m_items.empty(); }))
        return std::nullopt;
    SearchItem item = std::move(m_items.front());
    m_items.pop_front();
    return item;
}

void SearchQueue::PageTaken()
{
    std::lock_guard lock(m_mutex);
    // Lowered here and not in Pop, so a page still being worked on counts; call it once per popped
    // page.
    --m_pagesWaiting;
    m_changed.notify_all();
}

void SearchQueue::Close()
{
    std::lock_guard lock(m_mutex);
    m_closed = true;
    m_changed.notify_all();
}

bool SearchQueue::Closed() const
{
    std::lock_guard lock(m_mutex);
    return m_closed;
}

} // namespace kestrel

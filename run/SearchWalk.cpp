/*
 * Walks search results sorted by price although the service shows only a limited number of hits
 * per query. The caller alternates Next and Take: Next words a request from the slice's state, and
 * Take checks the answer, drops hits already read, then goes on in the slice, opens another at the
 * cursor's price, passes an overfull price or finishes. The cursor, a price plus the codes read
 * there, links the slices and is handed out with each step. After a failed request, Restart opens
 * a slice from that cursor.
 */
#include "run/SearchWalk.h"

#include <algorithm>

namespace kestrel {
namespace {

[[noreturn]] void contradiction(const std::string& what)
{
    throw Error(ErrorKind::SearchAnswer, "The item search answer " + what + ".");
}

// Totals can shift between answers, so the hits are raised to at least those read and Unread never
// goes below zero.
SearchCapNotice capNotice(long price, long read, long hits)
{
    hits = std::max(hits, read);
    return SearchCapNotice{price, hits, hits - read};
}

} // namespace

SearchWalk::SearchWalk(SearchCursor from, bool resultsPlaceholder)
    : m_capacity(resultsPlaceholder ? MaxSearchHits : MaxSearchHits / SearchPageSize * SearchPageSize)
{
    const long price = std::clamp(from.Price, 0L, MaxSearchPrice);
    // Codes belong to one exact price, so a cursor whose price the clamp changed starts without
    // them.
    startSlice(price, price == from.Price ? std::move(from.CodesAtPrice) : std::vector<std::string>{});
}

// Takes the codes by value because callers pass those of m_cursor, which is overwritten here. A
// pending cap is left alone: the new slice's first answer settles it.
void SearchWalk::startSlice(long price, std::vector<std::string> codesAtPrice)
{
    m_sliceFrom = price;
    m_readAtSliceStart = std::set<std::string>(codesAtPrice.begin(), codesAtPrice.end());
    m_codesAtCursor = m_readAtSliceStart;
    m_cursor = SearchCursor{price, std::move(codesAtPrice)};
    m_start = 1;
    m_available = -1;
    m_lastPrice.reset();
    m_cursorFirstPosition = 1;
}

std::optional<SearchRequest> SearchWalk::Next() const
{
    if (m_finished)
        return std::nullopt;
    // The last page of a slice asks only for what the service still shows.
    const long results = std::min(SearchPageSize, m_capacity - (m_start - 1));
    return SearchRequest{m_sliceFrom, MaxSearchPrice, m_start, results};
}

SearchStep SearchWalk::Take(const SearchPage& page)
{
    SearchStep step;
    // A negative total marks the slice's first answer. If a slice of 1500 hits met its cap at 500
    // yen and the one from 501 reports 300, then 500 yen holds 1200; with 999 read, 201 stay
    // unread.
    if (m_available < 0) {
        m_available = page.Available;
        if (m_pendingCap) {
            // The hits at the price passed are what the slice before held beyond this one.
            step.CapNotice = capNotice(*m_pendingCap, m_pendingCapRead, m_pendingCapAvailable - page.Available);
            m_pendingCap.reset();
        }
    }
    const long sliceEnd = std::min(m_available, m_capacity);
    if (page.Returned == 0 && m_start - 1 < sliceEnd)
        contradiction("has no hits although its total promises " + std::to_string(m_available));

    bool onlyReadBefore = !page.Hits.empty();
    long position = m_start - 1;
    for (const SearchHit& hit : page.Hits) {
        ++position;
        if (!hit.Price)
            contradiction("has a hit without a price");
        const long price = *hit.Price;
        if (price < m_sliceFrom || price > MaxSearchPrice)
            contradiction("has a hit at " + std::to_string(price) + " yen, outside the prices asked (" +
                          std::to_string(m_sliceFrom) + " to " + std::to_string(MaxSearchPrice) + ")");
        if (m_lastPrice && price < *m_lastPrice)
            contradiction("is not sorted by price (" + std::to_string(price) + " yen after " +
                          std::to_string(*m_lastPrice) + ")");
        m_lastPrice = price;
        if (price > m_cursor.Price) {
            m_cursor.Price = price;
            m_cursor.CodesAtPrice.clear();
            m_codesAtCursor.clear();
            m_cursorFirstPosition = position;
        }
        // A hit without a code cannot be recognised again, so it counts as new and is left out of
        // the cursor.
        const bool readBefore = !hit.Code.empty() && m_codesAtCursor.count(hit.Code) > 0;
        if (readBefore)
            continue;
        onlyReadBefore = false;
        if (!hit.Code.empty()) {
            m_codesAtCursor.insert(hit.Code);
            m_cursor.CodesAtPrice.push_back(hit.Code);
        }
        step.NewHits.push_back(hit);
    }
    m_start += page.Returned;

    const bool sliceDone = m_start - 1 >= sliceEnd;
    // A page of nothing new outside the overlap with the slice before: the service
    // repeats itself, and reading on in this slice would only repeat more.
    const bool repeating =
        onlyReadBefore && std::any_of(page.Hits.begin(), page.Hits.end(), [this](const SearchHit& hit) {
            return *hit.Price != m_sliceFrom || hit.Code.empty() || m_readAtSliceStart.count(hit.Code) == 0;
        });
    // Progress means a higher price or more codes at the same one; without it a new slice would
    // ask the same again.
    const bool moved = m_cursor.Price > m_sliceFrom || m_cursor.CodesAtPrice.size() > m_readAtSliceStart.size();
    if (sliceDone && m_available <= m_capacity) {
        m_finished = true;
    } else if (sliceDone &&
               (m_cursor.Price == m_sliceFrom || static_cast<long>(m_cursor.CodesAtPrice.size()) >= m_capacity)) {
        // One price holds more than the service shows: what it shows is read (a
        // slice from it would show no other), the rest cannot be.
        const long price = m_cursor.Price;
        const long read = static_cast<long>(m_cursor.CodesAtPrice.size());
        // With a total of 1500 and the price first met at position 301, 1500 - 300 = 1200 hits lie
        // there.
        const long fromPrice = m_available - (m_cursorFirstPosition - 1); // the hits at the price and above
        // No slice can start above the highest price, so there is nothing to subtract and the
        // count is told at once.
        if (price >= MaxSearchPrice) {
            step.CapNotice = capNotice(price, read, fromPrice);
            m_finished = true;
        } else {
            m_pendingCap = price;
            m_pendingCapRead = read;
            m_pendingCapAvailable = fromPrice;
            startSlice(price + 1, {});
        }
    } else if (sliceDone || repeating) {
        if (!moved)
            contradiction("repeats hits already read: the walk does not move on");
        // A slice that ended at 320 yen with four codes read there is followed by one from 320
        // that skips those four.
        startSlice(m_cursor.Price, m_cursor.CodesAtPrice);
    }
    step.Cursor = m_cursor;
    return step;
}

bool SearchWalk::Restart()
{
    if (m_finished)
        return false;
    const bool moved = m_cursor.Price > m_sliceFrom || m_cursor.CodesAtPrice.size() > m_readAtSliceStart.size();
    if (!moved)
        return false;
    startSlice(m_cursor.Price, m_cursor.CodesAtPrice);
    return true;
}

std::optional<SearchCapNotice> SearchWalk::PendingCapNotice() const
{
    if (!m_pendingCap)
        return std::nullopt;
    return SearchCapNotice{*m_pendingCap, 0, 0};
}

} // namespace kestrel

#pragma once
#include "pages/ItemSearch.h"

#include <optional>
#include <set>
#include <string>
#include <vector>

namespace kestrel {

// Where a walk of the item search service stands between two requests: every hit
// below Price has been read, and of the hits at Price those whose codes are
// listed. A kept database keeps it, so that a resumed run goes on from here.
struct SearchCursor {
    long Price = 0;
    std::vector<std::string> CodesAtPrice;

    bool operator==(const SearchCursor&) const = default;
};

// The next request of a walk.
struct SearchRequest {
    long PriceFrom = 0;
    long PriceTo = MaxSearchPrice;
    long Start = 1;
    long Results = SearchPageSize;
};

// A price whose hits the service cannot show all of.
struct SearchCapNotice {
    long Price = 0;
    long Hits = 0;   // at that price; 0 when it could not be told
    long Unread = 0; // of them, beyond what the service shows
};

// What one answer gave the walk.
struct SearchStep {
    std::vector<SearchHit> NewHits;           // not read before, in the answer's order
    std::optional<SearchCapNotice> CapNotice; // told once a price over the cap is known
    SearchCursor Cursor;                      // where a resumed walk would go on after this answer
};

// Reads every hit of a sub-category sorted by price, a slice of at most the
// hits the service shows at a time: each slice starts at the highest price the
// one before read (its hits read already are known by their codes), so no
// answer is thrown away. A price that alone holds more hits than the service
// shows is read as far as it shows, told, and passed. The cursor only moves
// forward: an answer that would make it stand still or go back ends the walk
// with Error (SearchAnswer).
class SearchWalk {
public:
    // resultsPlaceholder: the request names how many hits it asks for, so the
    // last page of a slice can ask for fewer; without it the 999th hit cannot be
    // reached with pages of 100 and a slice ends at the 900th.
    explicit SearchWalk(SearchCursor from = {}, bool resultsPlaceholder = true);

    // The request to make next; none when the walk has read everything.
    std::optional<SearchRequest> Next() const;
    // Takes the answer to Next(). Throws Error (SearchAnswer) for an answer that
    // contradicts what was asked: hits out of the price range or out of order,
    // an empty page where its total promises more, a slice that adds nothing.
    SearchStep Take(const SearchPage& page);
    // The request to Next() failed: goes on with a new slice from the cursor when
    // this slice got anywhere; false when it did not (the walk cannot go on).
    bool Restart();
    // Where the walk stands.
    const SearchCursor& Cursor() const { return m_cursor; }
    // A price over the cap whose count waits for the next slice's first answer
    // (Hits and Unread 0: not known), for a walk that ends before it came.
    std::optional<SearchCapNotice> PendingCapNotice() const;
    long SliceCapacity() const { return m_capacity; }

private:
    void startSlice(long price, std::vector<std::string> codesAtPrice);

    long m_capacity;
    SearchCursor m_cursor;
    bool m_finished = false;
    // The slice under way.
    long m_sliceFrom = 0;
    std::set<std::string> m_readAtSliceStart; // codes read at m_sliceFrom before the slice
    long m_start = 1;
    long m_available = -1; // the slice's total, from its first answer
    std::optional<long> m_lastPrice;
    long m_cursorFirstPosition = 1; // in the slice, of the first hit at the cursor's price
    std::set<std::string> m_codesAtCursor;
    // A price passed over the cap: its count is known at the next slice's first answer.
    std::optional<long> m_pendingCap;
    long m_pendingCapRead = 0;
    long m_pendingCapAvailable = 0; // the total of the slice that met it
};

} // namespace kestrel

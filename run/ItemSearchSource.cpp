#include "run/ItemSearchSource.h"

#include "pages/CompiledRules.h"
#include "pages/StoreList.h"
#include "run/FailureOf.h"
#include "run/SearchQueue.h"
#include "run/SearchService.h"
#include "run/StoreSink.h"

#include <atomic>
#include <exception>
#include <optional>
#include <thread>
#include <utility>

namespace kestrel {
namespace {

// The store a seller of the item search names: its URL's, or for a URL of another
// form its id's, when that is one; "" when neither names one.
std::string sellerStoreId(const std::string& url, const std::string& id, const CompiledRules& rules)
{
    for (const std::string* line : {&url, &id}) {
        if (line->empty())
            continue;
        try {
            if (std::string store = StoreIdOfLine(*line, rules); !store.empty())
                return store;
        } catch (const Error& e) {
            if (e.Kind() != ErrorKind::StoreList)
                throw;
        }
    }
    return {};
}

} // namespace

std::string SearchCapWarning(std::int32_t subCategoryId, const SearchCapNotice& notice)
{
    const std::string shown = std::to_string(MaxSearchHits);
    if (notice.Hits == 0)
        return "Sub-category " + std::to_string(subCategoryId) + ": more than " + shown + " hits at the price " +
               std::to_string(notice.Price) + "; those beyond the " + shown + " the service shows were not read.";
    return "Sub-category " + std::to_string(subCategoryId) + ": " + std::to_string(notice.Hits) +
           " hits at the price " + std::to_string(notice.Price) + "; " + std::to_string(notice.Unread) +
           " of them are beyond the " + shown + " the service shows and were not read.";
}

void ItemSearchSource::Walk(const Category& subCategory, IStoreTaker& taker)
{
    m_taker = &taker;
    m_subCategoryId = subCategory.SubCategoryId;
    taker.Tell(ListingStarted{1, 1});
    m_sellers.clear();
    // A resumed run goes on where the walk stood when the last page's stores were kept.
    SearchCursor from;
    if (m_resume)
        from = m_store.SavedSearchCursor(m_subCategoryId).value_or(SearchCursor{});
    const bool ownFetcher = m_service.OwnFetcher();
    SearchPages::Setup setup{m_service.Fetcher(),
                             m_rules,
                             m_service.AppId(),
                             m_subCategoryId,
                             m_service.BudgetPerRequest(),
                             m_service.Accepted(),
                             ownFetcher,
                             {}};
    if (!ownFetcher)
        setup.OnRequest = [&taker](const std::string& url) { taker.Requesting(url); };
    if (m_service.Beside())
        return walkBeside(std::move(setup), std::move(from));
    SearchPages pages(std::move(setup), std::move(from), [this](SearchItem item) { takeItem(item); });
    while (!taker.Stopped() && pages.Step()) {
    }
    if (taker.Stopped())
        taker.MarkIncomplete();
}

void ItemSearchSource::walkBeside(SearchPages::Setup setup, SearchCursor from)
{
    SearchQueue queue;
    std::atomic_bool walkerDone{false};
    std::atomic_bool& searchStop = m_service.BesideStop();
    searchStop = false;
    std::thread walker([&] {
        try {
            SearchPages pages(std::move(setup), std::move(from),
                              [&queue](SearchItem item) { queue.Push(std::move(item)); });
            while (!queue.Closed() && pages.Step()) {
            }
        } catch (...) {
            // Only a failure to tell an item gets here; the run sees the walk end unfinished.
        }
        walkerDone = true;
    });
    // Whichever way the run leaves, the walk stops and its thread is joined first.
    struct WalkerJoin {
        SearchQueue& Queue;
        std::atomic_bool& Stop;
        std::thread& Thread;
        ~WalkerJoin()
        {
            Queue.Close();
            Stop = true;
            Thread.join();
        }
    } join{queue, searchStop, walker};

    for (;;) {
        if (m_taker->Stopped())
            searchStop = true;
        // Whether the walk had ended is read before the queue: an item it pushed last is never missed.
        const bool walkEnded = walkerDone;
        std::optional<SearchItem> item = queue.Pop(std::chrono::milliseconds(walkEnded ? 0 : 50));
        if (!item) {
            if (walkEnded) {
                m_taker->MarkIncomplete(); // it ended without telling its end
                return;
            }
            continue;
        }
        const bool end = item->What == SearchItem::Kind::End;
        const bool page = item->What == SearchItem::Kind::Page;
        takeItem(*item);
        if (page)
            queue.PageTaken();
        if (end)
            return;
    }
}

void ItemSearchSource::takeItem(SearchItem& item)
{
    IStoreTaker& taker = *m_taker;
    if (item.CapNotice) {
        RunWarning cap{SearchCapWarning(m_subCategoryId, *item.CapNotice), item.Url, RunWarning::Kind::SearchCap};
        cap.SubCategoryId = m_subCategoryId;
        cap.Price = item.CapNotice->Price;
        cap.Hits = item.CapNotice->Hits;
        cap.Unread = item.CapNotice->Unread;
        taker.Tell(cap);
    }
    switch (item.What) {
    case SearchItem::Kind::Event:
        taker.Tell(*item.Event);
        return;
    case SearchItem::Kind::End:
        if (!item.Complete)
            taker.MarkIncomplete();
        return;
    case SearchItem::Kind::Failure:
        if (item.Fetched)
            taker.Tell(PageFetched{item.Url, true});
        // The walk goes on from its cursor, so a failed page alone leaves nothing unread;
        // a walk that cannot go on says so with its end.
        try {
            std::rethrow_exception(item.Error);
        } catch (const std::exception& e) {
            taker.Fail(FailureOf(FailureLevel::ListingPage, e, item.Url));
            if (item.EndsRun)
                throw;
        }
        return;
    case SearchItem::Kind::Page:
        taker.Tell(PageFetched{item.Url, true});
        takeSellers(item.NewHits);
        // A stop before every seller of the page was seen: a resumed run reads the page again.
        if (taker.Stopped())
            return;
        m_store.SaveSearchCursor(m_subCategoryId, item.Cursor);
        taker.EndPage();
        return;
    }
}

void ItemSearchSource::takeSellers(const std::vector<SearchHit>& hits)
{
    for (const SearchHit& hit : hits) {
        if (m_taker->Stopped())
            return;
        const std::string id = sellerStoreId(hit.SellerUrl, hit.SellerId, m_rules);
        if (id.empty() || !m_sellers.insert(id).second)
            continue;
        m_taker->Take(m_rules.StoreUrl(id));
    }
}

} // namespace kestrel

/*
 * Runs one collection over a list of sub-categories, from the listings to the stored store pages.
 * Execute takes them one by one through CollectSubCategory, which picks the source of the store
 * URLs: recorded failures, a given store list, the item search or the category's listing pages.
 * All four end in TakeStore, which decides whether a page is needed, and CollectStore, which
 * fetches, reads and stores it. A failed store page is recorded and passed over, while a failure
 * of the store keeping ends the run. The stop flag is looked at between steps, and a walk cut
 * short is not marked finished.
 */
#include "run/CollectionRun.h"

#include "http/HttpClient.h"
#include "pages/CompiledRules.h"
#include "pages/ItemSearch.h"
#include "pages/MatchBudget.h"
#include "pages/StoreList.h"
#include "run/FailureMessage.h"
#include "run/HttpFetcher.h"
#include "run/SearchBudget.h"
#include "run/SearchPages.h"
#include "run/SearchQueue.h"
#include "run/StoreSink.h"
#include "text/Decode.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <thread>
#include <utility>

namespace kestrel {

const char* const CollectionRun::PagesChangedWarning = "ページの構成が変わった可能性があります。";
const char* const CollectionRun::StoreGoneWarning = "ストアはモールから削除されています。";

std::string OneLine(const std::string& text)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string line;
    line.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        // Control characters become %XX, so that one message stays one line: LF gives %0A. The
        // cast above keeps UTF-8 bytes from 0x80 on out of this test, as a signed char would be
        // negative and so below 0x20. A '%' in the text stays as it is, so the result cannot be
        // turned back for certain.
        if (byte < 0x20 || byte == 0x7F) {
            line += '%';
            line += hex[byte >> 4];
            line += hex[byte & 0x0F];
        } else {
            line += c;
        }
    }
    return line;
}

std::string ErrorLogLine(const std::string& message)
{
    return "[Error]" + message;
}

std::string ErrorLogLine(const RunFailure& failure)
{
    if (failure.Level == FailureLevel::SubCategory)
        return ErrorLogLine(OneLine(failure.Message));
    return ErrorLogLine(OneLine(failure.Message) + "(" + OneLine(failure.Url) + ")");
}

std::string BoundedPatternWarning(const std::string& field)
{
    return "The pattern of " + field + " gave up at its limit of work on this page; the field is left empty.";
}

std::string PaceWarningMessage(int status, double paceSeconds)
{
    char pace[32];
    // snprintf cuts off at the buffer's end instead of writing past it. 503 and 2.5 give "The mall
    // answered 503: from now on 2.5 s between requests."
    std::snprintf(pace, sizeof pace, "%.1f", paceSeconds);
    return "The mall answered " + std::to_string(status) + ": from now on " + pace + " s between requests.";
}

RunWarning PaceWarning(int status, double paceSeconds, const std::string& url)
{
    RunWarning warning{PaceWarningMessage(status, paceSeconds), url, RunWarning::Kind::PaceChanged};
    warning.Status = status;
    warning.PaceSeconds = paceSeconds;
    return warning;
}

std::string WarningLogLine(const RunWarning& warning)
{
    return "[Warning]" + OneLine(warning.Message) + "(" + OneLine(warning.Url) + ")";
}

std::string WaitLogLine(const RetryScheduled& retry)
{
    // Written as a negated > so that a NaN gives "" too; there is nothing to log then.
    if (!(retry.WaitSeconds > LongWaitSeconds))
        return {};
    char seconds[32];
    // Rounded up, so the log does not promise less than the wait: 90.2 s reads 91, where %.0f
    // alone would give 90.
    std::snprintf(seconds, sizeof seconds, "%.0f", std::ceil(retry.WaitSeconds));
    return std::string("Waiting ") + seconds + " s before trying again (" +
           (retry.RetryAfter ? "Retry-After of " : "after ") + OneLine(retry.Message) + "): " + OneLine(retry.Url);
}

namespace {

// A listing page that this sub-category's walk has fetched already.
class ERepeatedListingPage : public std::runtime_error {
public:
    ERepeatedListingPage()
        : std::runtime_error("The listing page was read before in this sub-category: its walk ends here.")
    {
    }
};

// What kind of failure an exception of the run is, for the account.
void classify(const std::exception& e, RunFailure& failure)
{
    // An Error is told apart by its kind. Of the other exceptions only the repeated listing page
    // gets a detail; the rest keep RunFailure's defaults.
    const auto* error = dynamic_cast<const Error*>(&e);
    if (!error) {
        if (dynamic_cast<const ERepeatedListingPage*>(&e))
            failure.Detail = FailureDetail::RepeatedListingPage;
        return;
    }
    failure.Kind = error->Kind();
    if (error->Kind() == ErrorKind::Network) {
        failure.HttpKind = error->Data().HttpKind;
        failure.HttpDetail = error->Data().HttpDetail;
        failure.HttpStatus = error->Data().Status;
    } else if (error->Kind() == ErrorKind::SearchBudgetSpent) {
        failure.Detail = FailureDetail::SearchBudgetSpent;
    } else if (error->Kind() == ErrorKind::AppIdRefused) {
        failure.HttpStatus = error->Data().Status;
        failure.Detail = SearchRefusedAfterAccepting(*error) ? FailureDetail::AppIdRefusedAfterAccepting
                                                             : FailureDetail::AppIdRefused;
    }
}

// The store a seller of the item search names: its URL's, or for a URL of another
// form its id's, when that is one; "" when neither names one.
std::string sellerStoreId(const std::string& url, const std::string& id, const CompiledRules& rules)
{
    // The URL goes first. When StoreIdOfLine refuses it, the StoreList error is swallowed below
    // and the id gets its turn; errors of other kinds are passed on, as they do not speak about
    // the line.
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

// m_rules refers to what m_rulesHeld holds, so m_rulesHeld must be declared before it. The store,
// fetcher, events and stop flag are kept by reference and must outlive the run. Until another
// constructor sets a search fetcher, the search shares the one of the pages; later code tells the
// two cases apart by comparing the addresses.
CollectionRun::CollectionRun(IStoreSink& store, IFetcher& fetcher, IRunEvents& events, const std::atomic_bool& stop,
                             RunSettings settings)
    : m_store(store), m_fetcher(fetcher), m_events(events), m_stop(stop), m_rulesHeld(RulesOrBuiltIn(settings.Rules)),
      m_rules(*m_rulesHeld), m_mode(settings.Mode), m_storeIds(std::move(settings.StoreIds)),
      m_appId(std::move(settings.AppId)), m_update(settings.Update), m_refreshAfterDays(settings.RefreshAfterDays),
      m_searchFetcher(&fetcher), m_searchBudgetLimit(settings.SearchRequestsPerDay),
      m_searchLedger(std::move(settings.SearchLedger))
{
}

CollectionRun::CollectionRun(IStoreSink& store, IFetcher& pages, IFetcher& search, IRunEvents& events,
                             const std::atomic_bool& stop, RunSettings settings)
    : CollectionRun(store, pages, events, stop, settings)
{
    m_searchFetcher = &search;
    // The search gets a thread of its own only when one of the two has a delay, so that one can go
    // on during the other's wait.
    m_searchBeside = settings.Http.DelaySeconds > 0 || settings.SearchDelaySeconds.value_or(0) > 0;
}

CollectionRun::CollectionRun(IStoreSink& store, HttpClient& http, IRunEvents& events, const std::atomic_bool& stop,
                             RunSettings settings)
    : CollectionRun(store, std::make_unique<HttpFetcher>(http), events, stop, settings)
{
    if (!m_rules.Rules().ItemSearch || m_storeIds)
        return;
    // The service is another host with limits of its own: a client, a pace and a connection of its own.
    HttpSettings search = http.Settings();
    search.DelaySeconds = settings.SearchDelaySeconds.value_or(search.DelaySeconds);
    m_searchBeside = http.Settings().DelaySeconds > 0 || search.DelaySeconds > 0;
    // Beside the store pages its thread has its own stop, which follows the run's.
    m_searchClient = std::make_unique<HttpClient>(search, m_searchBeside ? &m_searchStop : &stop);
    m_ownSearchFetcher = std::make_unique<HttpFetcher>(*m_searchClient);
    m_searchFetcher = m_ownSearchFetcher.get();
}

// The delegated constructor binds the fetcher by reference while the parameter still owns it.
// Moving the unique_ptr afterwards changes the owner, not the object's address, so m_fetcher stays
// valid.
CollectionRun::CollectionRun(IStoreSink& store, std::unique_ptr<IFetcher> ownFetcher, IRunEvents& events,
                             const std::atomic_bool& stop, RunSettings settings)
    : CollectionRun(store, *ownFetcher, events, stop, std::move(settings))
{
    m_ownFetcher = std::move(ownFetcher);
}

// Defaulted here, where the types that the unique_ptr members delete are complete.
CollectionRun::~CollectionRun() = default;

// Takes the sub-category from m_category, so that must be set before anything can fail. The
// failure is recorded first and told to the events after; a retry goes through ReplaceFailure in
// place of RecordFailure.
void CollectionRun::fail(FailureLevel level, const std::exception& e, const std::string& url)
{
    RunFailure failure{level, StoredFailureMessage(e), url};
    classify(e, failure);
    // A listing given up leaves stores unread: a resumed run walks it again.
    // A link that leads back would do the same again, so it does not count.
    if (level != FailureLevel::Store && !dynamic_cast<const ERepeatedListingPage*>(&e))
        m_walkIncomplete = true;
    if (m_mode == RunMode::RetryFailed)
        m_store.ReplaceFailure(m_category.SubCategoryId, failure);
    else
        m_store.RecordFailure(m_category.SubCategoryId, failure);
    m_events.OnEvent(failure);
}

void CollectionRun::warn(const std::string& url)
{
    m_events.OnEvent(RunWarning{PagesChangedWarning, url});
}

// The listeners and the gate hold this, and the fetchers may outlive the run, so both ways out
// take them off again. RunFinished is sent only on the normal way out; otherwise the exception
// goes on to the caller.
void CollectionRun::Execute(const std::vector<std::int32_t>& subCategoryIds)
{
    m_position = 0;
    m_count = static_cast<int>(subCategoryIds.size());
    m_events.OnEvent(RunStarted{m_count});
    // Each retry is told to the events with the URL it was for.
    m_fetcher.SetRetryListener([this](const Error& failure, int attempt, double waitSeconds) {
        // m_requestUrl is read when the retry happens, so it must be set before each Fetch of the
        // pages' fetcher.
        m_events.OnEvent(RetryScheduled{m_requestUrl, failure.what(), attempt, waitSeconds,
                                        failure.Data().RetryAfterSeconds.has_value()});
    });
    m_fetcher.SetPaceListener([this](const Error& failure, double paceSeconds) {
        m_events.OnEvent(PaceWarning(failure.Data().Status, paceSeconds, m_requestUrl));
    });
    setUpSearch();
    try {
        // A resume or a retry goes on with the run it continues.
        if (!stopped())
            m_store.StartRun(m_mode != RunMode::Collect);
        // A later resume must not take an older run's stores for this run's.
        if (m_mode == RunMode::Collect && !stopped())
            m_store.ReopenSubCategories(subCategoryIds);
        for (const std::int32_t id : subCategoryIds)
            CollectSubCategory(id);
        m_store.CommitGroup();
    } catch (...) {
        m_fetcher.SetRetryListener({});
        m_fetcher.SetPaceListener({});
        if (m_budget)
            m_searchFetcher->SetRequestGate({});
        reportSearchRequests();
        // What was stored before the failure stays stored.
        try {
            m_store.CommitGroup();
        } catch (...) {
            // The first failure is the one to report.
        }
        throw;
    }
    m_fetcher.SetRetryListener({});
    m_fetcher.SetPaceListener({});
    if (m_budget)
        m_searchFetcher->SetRequestGate({});
    reportSearchRequests();
    m_events.OnEvent(RunFinished{stopped()});
}

void CollectionRun::CollectSubCategory(std::int32_t subCategoryId)
{
    if (stopped())
        return;
    // The position is raised before the skip below, so finished sub-categories still count: after
    // two skipped ones the next is number 3.
    SubCategoryStarted started{++m_position, m_count, subCategoryId, {}, {}};
    // Without a catalogue row the names are empty, and the run keeps the last row's category.
    const std::optional<Category> category = m_store.FindCategory(subCategoryId);
    if (category) {
        started.CategoryName = category->CategoryName;
        started.SubCategoryName = category->SubCategoryName;
    }
    if (m_mode == RunMode::Resume && m_store.SubCategoryFinished(subCategoryId)) {
        m_events.OnEvent(SubCategorySkipped{subCategoryId, started.SubCategoryName});
        return;
    }
    // An update keeps the stores it compares with.
    if (m_mode == RunMode::Collect && m_update)
        m_store.BeginSubCategory(subCategoryId);
    else if (m_mode == RunMode::Collect)
        m_store.RestartSubCategory(subCategoryId);
    if (category)
        m_category = *category;
    m_category.SubCategoryId = subCategoryId; // failures are journalled under it even without a row
    m_events.OnEvent(started);
    if (stopped())
        return;

    // All of this is per sub-category: the same listing URL may be read again under the next one,
    // and the count of empty pages and its warning start over.
    m_fetchedListings.clear();
    m_walkIncomplete = false;
    m_emptyStorePagesInRow = 0;
    m_storePagesRead = 0;
    m_storeWarningGiven = false;
    m_lastEmptyStorePage.clear();

    if (m_mode == RunMode::RetryFailed) {
        RetryFailedStores(subCategoryId);
    } else {
        if (m_mode == RunMode::Resume)
            m_store.BeginSubCategory(subCategoryId);
        if (m_storeIds)
            CollectStoreList(subCategoryId);
        else if (m_rules.Rules().ItemSearch)
            CollectFromItemSearch(subCategoryId);
        else
            CollectCategory(m_category);
    }
    // Fewer store pages than the warning waits for, and none of them held anything.
    if (!m_storeWarningGiven && m_storePagesRead > 0 && m_emptyStorePagesInRow == m_storePagesRead)
        warn(m_lastEmptyStorePage);
    // Comes before the return below, so that a stopped or incomplete walk has its group committed
    // too.
    m_store.CommitGroup();
    // After a cut walk the stores not reached would pass for delisted ones in MarkUnlisted, and a
    // finished mark would make a later resume skip the sub-category.
    if (stopped() || m_walkIncomplete)
        return;
    if (m_update && m_mode != RunMode::RetryFailed)
        if (const long unlisted = m_store.MarkUnlisted(subCategoryId); unlisted > 0)
            m_events.OnEvent(StoreStates{StoreState::Delisted, unlisted, {}});
    if (m_mode != RunMode::RetryFailed)
        m_store.FinishSubCategory(subCategoryId);
    m_events.OnEvent(SubCategoryFinished{subCategoryId});
}

void CollectionRun::RetryFailedStores(std::int32_t subCategoryId)
{
    for (const std::string& storeUrl : m_store.FailedStoreUrls(subCategoryId)) {
        if (stopped())
            return;
        // The failure stays until the store is stored or fails again.
        TakeStore(subCategoryId, storeUrl);
    }
}

void CollectionRun::CollectCategory(const Category& category)
{
    if (stopped())
        return;
    try {
        CategoryPage page;
        // Without the first page neither the stores nor the narrower listings are known, so the
        // sub-category's walk ends here.
        if (!FetchCategoryPage(category.Url(m_rules), page, 1))
            return;
        if (YieldedNothing(page))
            warn(category.Url(m_rules));
        // Copied because page is moved into CollectListingPages before the loop below needs the
        // URLs.
        const std::vector<std::string> subCategoryUrls = page.SubCategoryUrls;
        // The category's own listing counts as the first: three narrower ones make four in all,
        // and the loop numbers them 2 to 4.
        const int listings = static_cast<int>(subCategoryUrls.size()) + 1;
        m_events.OnEvent(ListingStarted{1, listings});
        CollectListingPages(std::move(page));
        int listing = 1;
        for (const std::string& url : subCategoryUrls) {
            if (stopped())
                return;
            m_events.OnEvent(ListingStarted{++listing, listings});
            CollectSubCategoryListing(url);
        }
    } catch (const std::exception& e) {
        // A failure of the store keeping is passed on up to Execute, since recording it would need
        // the same store.
        if (IsError(e, ErrorKind::StoreKeeping))
            throw;
        fail(FailureLevel::SubCategory, e, {});
    }
}

// False means the caller must leave this listing: the run was stopped, which is not recorded, or
// the page failed, which fail has recorded.
bool CollectionRun::FetchCategoryPage(const std::string& url, CategoryPage& page, int pageInListing)
{
    try {
        // A next link or a narrower listing that leads back would walk for ever.
        if (!m_fetchedListings.insert(url).second)
            throw ERepeatedListingPage();
        m_requestUrl = url;
        const std::string body = m_fetcher.Fetch(url).Body;
        m_events.OnEvent(PageFetched{url, true});
        CategoryPage fetched;
        fetched.ReadPage(body, m_rules);
        page = std::move(fetched);
    } catch (const std::exception& e) {
        if (IsError(e, ErrorKind::Stopped))
            return false;
        if (IsError(e, ErrorKind::StoreKeeping))
            throw;
        fail(FailureLevel::ListingPage, e, url);
        return false;
    }
    m_events.OnEvent(ListingPageRead{url, page.GetCategoryName(" > "), pageInListing});
    return true;
}

void CollectionRun::CollectListingPages(CategoryPage page)
{
    CollectStores(m_category.SubCategoryId, page.StoreUrls);
    m_store.CommitGroup();
    int pageInListing = 1;
    while (!page.NextPageUrl.empty()) {
        if (stopped())
            return;
        // A failed page ends only this listing, as its next link is unknown; CollectCategory goes
        // on with the next listing.
        if (!FetchCategoryPage(page.NextPageUrl, page, ++pageInListing))
            return;
        CollectStores(m_category.SubCategoryId, page.StoreUrls);
        m_store.CommitGroup();
    }
}

void CollectionRun::CollectSubCategoryListing(const std::string& url)
{
    CategoryPage page;
    if (!FetchCategoryPage(url, page, 1))
        return;
    CollectListingPages(std::move(page));
}

void CollectionRun::CollectStores(std::int32_t subCategoryId, const std::vector<std::string>& storeUrls)
{
    for (const std::string& storeUrl : storeUrls) {
        if (stopped())
            return;
        TakeStore(subCategoryId, storeUrl);
    }
}

void CollectionRun::CollectStoreList(std::int32_t subCategoryId)
{
    m_events.OnEvent(ListingStarted{1, 1});
    for (const std::string& id : *m_storeIds) {
        if (stopped())
            return;
        const std::string storeUrl = m_rules.StoreUrl(id);
        TakeStore(subCategoryId, storeUrl);
    }
}

void CollectionRun::setUpSearch()
{
    if (!m_rules.Rules().ItemSearch || m_storeIds || m_appId.empty() || m_budget)
        return;
    m_budget = std::make_unique<SearchBudget>(m_searchBudgetLimit, m_appId, m_searchLedger);
    // A fetcher of the pages too would count theirs: the walk counts its own then.
    m_budgetPerRequest =
        m_searchFetcher == &m_fetcher || !m_searchFetcher->SetRequestGate([this] { m_budget->Spend(); });
}

void CollectionRun::reportSearchRequests()
{
    if (m_budget)
        m_events.OnEvent(SearchRequestsCounted{m_budget->SpentByThisRun(), m_budget->Left(), m_budget->Limit()});
}

std::string SearchCapWarning(std::int32_t subCategoryId, const SearchCapNotice& notice)
{
    const std::string shown = std::to_string(MaxSearchHits);
    // Hits of 0 stands for a number that is not known: the text then says only that there are more
    // than can be shown.
    if (notice.Hits == 0)
        return "Sub-category " + std::to_string(subCategoryId) + ": more than " + shown + " hits at the price " +
               std::to_string(notice.Price) + "; those beyond the " + shown + " the service shows were not read.";
    return "Sub-category " + std::to_string(subCategoryId) + ": " + std::to_string(notice.Hits) +
           " hits at the price " + std::to_string(notice.Price) + "; " + std::to_string(notice.Unread) +
           " of them are beyond the " + shown + " the service shows and were not read.";
}

void CollectionRun::CollectFromItemSearch(std::int32_t subCategoryId)
{
    m_events.OnEvent(ListingStarted{1, 1});
    // A seller is taken once per sub-category. After a resume the set starts empty, so sellers of
    // earlier pages may come up again; TakeStore then decides whether to skip them.
    m_sellers.clear();
    // A resumed run goes on where the walk stood when the last page's stores were kept.
    SearchCursor from;
    if (m_mode == RunMode::Resume)
        from = m_store.SavedSearchCursor(subCategoryId).value_or(SearchCursor{});
    const bool ownFetcher = m_searchFetcher != &m_fetcher;
    SearchPagesSetup setup{
        *m_searchFetcher, m_rules,    m_appId, subCategoryId, m_budgetPerRequest ? m_budget.get() : nullptr,
        m_searchAccepted, ownFetcher, {}};
    // m_requestUrl belongs to the listeners of the pages' fetcher. A search with a fetcher of its
    // own may run on another thread and must not write it.
    if (!ownFetcher)
        setup.OnRequest = [this](const std::string& url) { m_requestUrl = url; };
    if (m_searchBeside)
        return CollectFromSearchBeside(subCategoryId, std::move(setup), std::move(from));
    SearchPages pages(std::move(setup), std::move(from),
                      [this, subCategoryId](SearchItem item) { TakeSearchItem(subCategoryId, item); });
    while (!stopped() && pages.Step()) {
    }
    if (stopped())
        m_walkIncomplete = true;
}

void CollectionRun::CollectFromSearchBeside(std::int32_t subCategoryId, SearchPagesSetup setup, SearchCursor from)
{
    SearchQueue queue;
    std::atomic_bool walkerDone{false};
    // Reset before the thread starts, since the end of an earlier sub-category's walk left it set.
    m_searchStop = false;
    // The walker only fetches and pushes items; events, failures and stores are handled by the
    // loop below on the run's own thread. The lambda captures locals by reference, which holds
    // because WalkerJoin is declared after them, is destroyed first and joins the thread before
    // they go.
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
            // Both signals come before the join, or it would wait for a walk that has not been
            // told to end.
            Queue.Close();
            Stop = true;
            Thread.join();
        }
    } join{queue, m_searchStop, walker};

    for (;;) {
        // A stop does not leave the loop at once: it is handed to the walk, and the loop ends when
        // the walk tells its end or its thread is done.
        if (stopped())
            m_searchStop = true;
        // Whether the walk had ended is read before the queue: an item it pushed last is never missed.
        const bool walkEnded = walkerDone;
        // The 50 ms bound how long a stop or a silent end of the walk goes unnoticed while the
        // queue is empty; once the walk has ended there is nothing to wait for.
        std::optional<SearchItem> item = queue.Pop(std::chrono::milliseconds(walkEnded ? 0 : 50));
        if (!item) {
            if (walkEnded) {
                m_walkIncomplete = true; // it ended without telling its end
                return;
            }
            continue;
        }
        const bool end = item->What == SearchItem::Kind::End;
        const bool page = item->What == SearchItem::Kind::Page;
        TakeSearchItem(subCategoryId, *item);
        if (page)
            queue.PageTaken();
        if (end)
            return;
    }
}

void CollectionRun::TakeSearchItem(std::int32_t subCategoryId, SearchItem& item)
{
    // A notice may come along with any kind of item, so it is told before the switch, whose cases
    // return.
    if (item.CapNotice) {
        RunWarning cap{SearchCapWarning(subCategoryId, *item.CapNotice), item.Url, RunWarning::Kind::SearchCap};
        cap.SubCategoryId = subCategoryId;
        cap.Price = item.CapNotice->Price;
        cap.Hits = item.CapNotice->Hits;
        cap.Unread = item.CapNotice->Unread;
        m_events.OnEvent(cap);
    }
    switch (item.What) {
    case SearchItem::Kind::Event:
        m_events.OnEvent(*item.Event);
        return;
    case SearchItem::Kind::End:
        if (!item.Complete)
            m_walkIncomplete = true;
        return;
    case SearchItem::Kind::Failure: {
        if (item.Fetched)
            m_events.OnEvent(PageFetched{item.Url, true});
        // The walk goes on from its cursor, so a failed page alone leaves nothing unread;
        // a walk that cannot go on says so with its end.
        const bool incomplete = m_walkIncomplete;
        // Rethrowing turns the stored exception_ptr back into a typed exception, which fail and
        // classify need. With EndsRun the bare throw sends it on, past CollectSubCategory, to
        // Execute.
        try {
            std::rethrow_exception(item.Error);
        } catch (const std::exception& e) {
            fail(FailureLevel::ListingPage, e, item.Url);
            if (item.EndsRun)
                throw;
        }
        m_walkIncomplete = incomplete;
        return;
    }
    case SearchItem::Kind::Page:
        m_events.OnEvent(PageFetched{item.Url, true});
        CollectSellers(subCategoryId, item.NewHits);
        // A stop before every seller of the page was seen: a resumed run reads the page again.
        if (stopped())
            return;
        // Cursor and stores go into the same commit, the cursor last: one saved ahead of its
        // stores would make a resume pass them over.
        m_store.SaveSearchCursor(subCategoryId, item.Cursor);
        m_store.CommitGroup();
        return;
    }
}

void CollectionRun::CollectSellers(std::int32_t subCategoryId, const std::vector<SearchHit>& hits)
{
    for (const SearchHit& hit : hits) {
        if (stopped())
            return;
        const std::string id = sellerStoreId(hit.SellerUrl, hit.SellerId, m_rules);
        // insert both tests and marks: the seller counts as taken before its store is tried, so a
        // store that fails is not tried again for a later hit.
        if (id.empty() || !m_sellers.insert(id).second)
            continue;
        const std::string storeUrl = m_rules.StoreUrl(id);
        TakeStore(subCategoryId, storeUrl);
    }
}

bool CollectionRun::CollectStore(std::int32_t subCategoryId, const std::string& storeUrl)
{
    // Nothing is put between the two, so storeUrl must end with a slash.
    const std::string pageUrl = storeUrl + "info.html";
    try {
        m_requestUrl = pageUrl;
        const FetchedPage fetched = m_fetcher.Fetch(pageUrl);
        m_events.OnEvent(PageFetched{pageUrl, false});
        MatchBudget budget(&m_stop);
        // m_storePage is reused for each store. ReadPage replaces the page fields and Gone but not
        // StoreUrl, which is set below before the record is stored.
        const std::vector<std::string> bounded =
            m_storePage.ReadPage(fetched.Body, m_rules, fetched.ContentType, &budget);
        // A stop that cut the reading short must not store a page read in part.
        if (stopped())
            return false;
        for (const std::string& field : bounded)
            m_events.OnEvent(RunWarning{BoundedPatternWarning(field), pageUrl});
        m_storePage.StoreUrl = storeUrl;
        // Comes before noteStorePage, so the page of a store that is gone does not count as an
        // empty one and cannot set off the changed-pages warning.
        if (m_storePage.Gone) {
            m_events.OnEvent(RunWarning{StoreGoneWarning, pageUrl, RunWarning::Kind::StoreGone});
            // An update keeps what it knew of the store, marked as gone.
            if (m_update && m_store.MarkStoreGone(subCategoryId, storeUrl))
                m_events.OnEvent(StoreStates{StoreState::Gone, 1, storeUrl});
            return true;
        }
        noteStorePage(pageUrl);
        if (m_update) {
            const StoreState state = m_store.UpdateStore(m_storePage, subCategoryId);
            if (m_mode == RunMode::RetryFailed)
                m_store.ClearFailure(subCategoryId, storeUrl);
            m_events.OnEvent(StoreStored{storeUrl});
            m_events.OnEvent(StoreStates{state, 1, storeUrl});
            return true;
        }
        if (m_mode == RunMode::RetryFailed)
            m_store.InsertRetriedStore(m_storePage, subCategoryId);
        else
            m_store.InsertStore(m_storePage, subCategoryId);
        m_events.OnEvent(StoreStored{storeUrl});
        return true;
    } catch (const std::exception& e) {
        // A stop is no failure: nothing is recorded for the store, which is simply not done yet.
        if (IsError(e, ErrorKind::Stopped))
            return false;
        if (IsError(e, ErrorKind::StoreKeeping))
            throw;
        // Today's mall answers 404 for a store that has left it.
        if (IsError(e, ErrorKind::Network) && m_rules.StoreGoneStatus(static_cast<const Error&>(e).Data().Status)) {
            m_events.OnEvent(RunWarning{StoreGoneWarning, pageUrl, RunWarning::Kind::StoreGone});
            return true;
        }
        fail(FailureLevel::Store, e, storeUrl);
        return false;
    }
}

void CollectionRun::TakeStore(std::int32_t subCategoryId, const std::string& storeUrl)
{
    // Without an update, a store already held is skipped without a request. In a retry its old
    // failure is dropped then, since the store has been stored in the meantime.
    if (!m_update) {
        if (m_store.StoreExists(subCategoryId, storeUrl)) {
            if (m_mode == RunMode::RetryFailed)
                m_store.ClearFailure(subCategoryId, storeUrl);
            m_events.OnEvent(StoreSkipped{storeUrl});
            return;
        }
        CollectStore(subCategoryId, storeUrl);
        return;
    }
    const IStoreSink::StoreVisit visit = m_store.VisitStore(subCategoryId, storeUrl, m_refreshAfterDays);
    if (visit.Fetch) {
        CollectStore(subCategoryId, storeUrl);
        return;
    }
    if (m_mode == RunMode::RetryFailed)
        m_store.ClearFailure(subCategoryId, storeUrl);
    m_events.OnEvent(StoreSkipped{storeUrl});
    // When VisitStore says this run has met the store before, its state is not told a second time.
    if (!visit.SeenThisRun)
        m_events.OnEvent(StoreStates{visit.State, 1, storeUrl});
}

void CollectionRun::noteStorePage(const std::string& pageUrl)
{
    ++m_storePagesRead;
    if (!YieldedNoField(m_storePage)) {
        m_emptyStorePagesInRow = 0;
        return;
    }
    m_lastEmptyStorePage = pageUrl;
    // Only an unbroken row of empty pages counts, and one page with a field starts it over; the
    // warning comes at most once per sub-category. When the row stays below the limit,
    // CollectSubCategory checks again at its end: it warns for two pages read and both empty, not
    // for three of which only the last two were empty.
    if (++m_emptyStorePagesInRow >= EmptyStorePagesBeforeWarning && !m_storeWarningGiven) {
        m_storeWarningGiven = true;
        warn(pageUrl);
    }
}

} // namespace kestrel

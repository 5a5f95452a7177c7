#include "run/CollectionRun.h"

#include "http/HttpClient.h"
#include "pages/CompiledRules.h"
#include "pages/ItemSearch.h"
#include "pages/MatchBudget.h"
#include "pages/StoreList.h"
#include "run/HttpFetcher.h"
#include "run/StoreSink.h"
#include "text/Decode.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <utility>

namespace kestrel {

const char* const TCollectionRun::PagesChangedWarning = "ページの構成が変わった可能性があります。";
const char* const TCollectionRun::StoreGoneWarning = "ストアはモールから削除されています。";

std::string OneLine(const std::string& text)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string line;
    line.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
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

std::string ErrorLogLine(const TRunFailure& failure)
{
    if (failure.Level == TFailureLevel::SubCategory)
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
    std::snprintf(pace, sizeof pace, "%.1f", paceSeconds);
    return "The mall answered " + std::to_string(status) + ": from now on " + pace + " s between requests.";
}

std::string WarningLogLine(const TRunWarning& warning)
{
    return "[Warning]" + OneLine(warning.Message) + "(" + OneLine(warning.Url) + ")";
}

std::string WaitLogLine(const TRetryScheduled& retry)
{
    if (!(retry.WaitSeconds > LongWaitSeconds))
        return {};
    char seconds[32];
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
void classify(const std::exception& e, TRunFailure& failure)
{
    const auto* error = dynamic_cast<const TError*>(&e);
    if (error && error->Kind() == TErrorKind::Network) {
        const TErrorData& http = error->Data();
        failure.HttpStatus = http.Status;
        switch (http.HttpDetail) {
        case THttpFailureDetail::HeaderTooLarge:
            failure.Detail = TFailureDetail::HeaderTooLarge;
            break;
        case THttpFailureDetail::TooManyRedirects:
            failure.Detail = TFailureDetail::TooManyRedirects;
            break;
        case THttpFailureDetail::RedirectNotValid:
            failure.Detail = TFailureDetail::RedirectNotValid;
            break;
        case THttpFailureDetail::RedirectToOtherHost:
            failure.Detail = TFailureDetail::RedirectToOtherHost;
            break;
        case THttpFailureDetail::BodyTooLarge:
            failure.Detail = TFailureDetail::BodyTooLarge;
            break;
        case THttpFailureDetail::None:
            break;
        }
        switch (http.HttpKind) {
        case THttpFailureKind::Status:
            failure.Kind = TFailureKind::HttpStatus;
            break;
        case THttpFailureKind::TimeOut:
            failure.Kind = TFailureKind::TimeOut;
            break;
        case THttpFailureKind::Connection:
        case THttpFailureKind::Tls:
            failure.Kind = TFailureKind::Connection;
            break;
        case THttpFailureKind::Size:
            failure.Kind = TFailureKind::Size;
            break;
        default:
            failure.Kind = TFailureKind::Other;
            break;
        }
    } else if (error && error->Kind() == TErrorKind::Decoding) {
        failure.Kind = TFailureKind::Decoding;
    } else if (dynamic_cast<const ERepeatedListingPage*>(&e)) {
        failure.Detail = TFailureDetail::RepeatedListingPage;
    }
}

// The store a seller of the item search names: its URL's, or for a URL of another
// form its id's, when that is one; "" when neither names one.
std::string sellerStoreId(const std::string& url, const std::string& id, const TCompiledRules& rules)
{
    for (const std::string* line : {&url, &id}) {
        try {
            return StoreIdOfLine(*line, rules);
        } catch (const TError& e) {
            if (e.Kind() != TErrorKind::StoreList)
                throw;
        }
    }
    return {};
}

} // namespace

TCollectionRun::TCollectionRun(IStoreSink& store, IFetcher& fetcher, IRunEvents& events, const std::atomic_bool& stop,
                               TRunSettings settings)
    : m_store(store), m_fetcher(fetcher), m_events(events), m_stop(stop),
      m_rulesHeld(RulesOrBuiltIn(std::move(settings.Rules))), m_rules(*m_rulesHeld), m_mode(settings.Mode),
      m_storeIds(std::move(settings.StoreIds)), m_appId(std::move(settings.AppId)), m_update(settings.Update),
      m_refreshAfterDays(settings.RefreshAfterDays)
{
}

TCollectionRun::TCollectionRun(IStoreSink& store, THttpClient& http, IRunEvents& events, const std::atomic_bool& stop,
                               TRunSettings settings)
    : TCollectionRun(store, std::make_unique<THttpFetcher>(http), events, stop, std::move(settings))
{
}

TCollectionRun::TCollectionRun(IStoreSink& store, std::unique_ptr<IFetcher> ownFetcher, IRunEvents& events,
                               const std::atomic_bool& stop, TRunSettings settings)
    : TCollectionRun(store, *ownFetcher, events, stop, std::move(settings))
{
    m_ownFetcher = std::move(ownFetcher);
}

TCollectionRun::~TCollectionRun() = default;

void TCollectionRun::fail(TFailureLevel level, const std::exception& e, const std::string& url)
{
    TRunFailure failure{level, e.what(), url};
    classify(e, failure);
    // A listing given up leaves stores unread: a resumed run walks it again.
    // A link that leads back would do the same again, so it does not count.
    if (level != TFailureLevel::Store && !dynamic_cast<const ERepeatedListingPage*>(&e))
        m_walkIncomplete = true;
    if (m_mode == TRunMode::RetryFailed)
        m_store.ReplaceFailure(m_category.SubCategoryId, failure);
    else
        m_store.RecordFailure(m_category.SubCategoryId, failure);
    m_events.RunEvent(failure);
}

void TCollectionRun::warn(const std::string& url)
{
    m_events.RunEvent(TRunWarning{PagesChangedWarning, url});
}

void TCollectionRun::Execute(const TIntegerDynArray& subCategoryIds)
{
    m_position = 0;
    m_count = static_cast<int>(subCategoryIds.size());
    m_events.RunEvent(TRunStarted{m_count});
    // Each retry is told to the events with the URL it was for.
    m_fetcher.SetRetryListener([this](const TError& failure, int attempt, double waitSeconds) {
        m_events.RunEvent(TRetryScheduled{m_requestUrl, failure.what(), attempt, waitSeconds,
                                          failure.Data().RetryAfterSeconds.has_value()});
    });
    m_fetcher.SetPaceListener([this](const TError& failure, double paceSeconds) {
        m_events.RunEvent(TRunWarning{PaceWarningMessage(failure.Data().Status, paceSeconds), m_requestUrl,
                                      TRunWarning::Kind::PaceChanged});
    });
    try {
        // A resume or a retry goes on with the run it continues.
        if (!stopped())
            m_store.StartRun(m_mode != TRunMode::Collect);
        // A later resume must not take an older run's stores for this run's.
        if (m_mode == TRunMode::Collect && !stopped())
            m_store.ReopenSubCategories(subCategoryIds);
        for (const std::int32_t id : subCategoryIds)
            CollectSubCategory(id);
        m_store.CommitGroup();
    } catch (...) {
        m_fetcher.SetRetryListener({});
        m_fetcher.SetPaceListener({});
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
    m_events.RunEvent(TRunFinished{stopped()});
}

void TCollectionRun::CollectSubCategory(std::int32_t subCategoryId)
{
    if (stopped())
        return;
    TSubCategoryStarted started{++m_position, m_count, subCategoryId, {}, {}};
    // Without a catalogue row the names are empty, and the run keeps the last row's category.
    const std::optional<TCategory> category = m_store.FindCategory(subCategoryId);
    if (category) {
        started.CategoryName = category->CategoryName;
        started.SubCategoryName = category->SubCategoryName;
    }
    if (m_mode == TRunMode::Resume && m_store.SubCategoryFinished(subCategoryId)) {
        m_events.RunEvent(TSubCategorySkipped{subCategoryId, started.SubCategoryName});
        return;
    }
    // An update keeps the stores it compares with.
    if (m_mode == TRunMode::Collect && m_update)
        m_store.BeginSubCategory(subCategoryId);
    else if (m_mode == TRunMode::Collect)
        m_store.RestartSubCategory(subCategoryId);
    if (category)
        m_category = *category;
    m_category.SubCategoryId = subCategoryId; // failures are journalled under it even without a row
    m_events.RunEvent(started);
    if (stopped())
        return;

    m_fetchedListings.clear();
    m_walkIncomplete = false;
    m_emptyStorePagesInRow = 0;
    m_storePagesRead = 0;
    m_storeWarningGiven = false;
    m_lastEmptyStorePage.clear();

    if (m_mode == TRunMode::RetryFailed) {
        RetryFailedStores(subCategoryId);
    } else {
        if (m_mode == TRunMode::Resume)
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
    m_store.CommitGroup();
    if (stopped() || m_walkIncomplete)
        return;
    if (m_update && m_mode != TRunMode::RetryFailed)
        if (const long unlisted = m_store.MarkUnlisted(subCategoryId); unlisted > 0)
            m_events.RunEvent(TStoreStates{TStoreState::Delisted, unlisted, {}});
    if (m_mode != TRunMode::RetryFailed)
        m_store.FinishSubCategory(subCategoryId);
    m_events.RunEvent(TSubCategoryFinished{subCategoryId});
}

void TCollectionRun::RetryFailedStores(std::int32_t subCategoryId)
{
    for (const std::string& storeUrl : m_store.FailedStoreUrls(subCategoryId)) {
        if (stopped())
            return;
        // The failure stays until the store is stored or fails again.
        TakeStore(subCategoryId, storeUrl);
    }
}

void TCollectionRun::CollectCategory(const TCategory& category)
{
    if (stopped())
        return;
    try {
        TCategoryPage page;
        if (!FetchCategoryPage(category.Url(m_rules), page, 1))
            return;
        if (YieldedNothing(page))
            warn(category.Url(m_rules));
        const TStringDynArray subCategoryUrls = page.SubCategoryUrls;
        const int listings = static_cast<int>(subCategoryUrls.size()) + 1;
        m_events.RunEvent(TListingStarted{1, listings});
        CollectListingPages(std::move(page));
        int listing = 1;
        for (const std::string& url : subCategoryUrls) {
            if (stopped())
                return;
            m_events.RunEvent(TListingStarted{++listing, listings});
            CollectSubCategoryListing(url);
        }
    } catch (const std::exception& e) {
        if (IsError(e, TErrorKind::StoreKeeping))
            throw;
        fail(TFailureLevel::SubCategory, e, {});
    }
}

bool TCollectionRun::FetchCategoryPage(const std::string& url, TCategoryPage& page, int pageInListing)
{
    try {
        // A next link or a narrower listing that leads back would walk for ever.
        if (!m_fetchedListings.insert(url).second)
            throw ERepeatedListingPage();
        m_requestUrl = url;
        const std::string body = m_fetcher.Fetch(url).Body;
        m_events.RunEvent(TPageFetched{url, true});
        TCategoryPage fetched;
        fetched.ParsePage(body, m_rules);
        page = std::move(fetched);
    } catch (const std::exception& e) {
        if (IsError(e, TErrorKind::Stopped))
            return false;
        if (IsError(e, TErrorKind::StoreKeeping))
            throw;
        fail(TFailureLevel::ListingPage, e, url);
        return false;
    }
    m_events.RunEvent(TListingPageRead{url, page.GetCategoryName(" > "), pageInListing});
    return true;
}

void TCollectionRun::CollectListingPages(TCategoryPage page)
{
    CollectStores(m_category.SubCategoryId, page.StoreUrls);
    m_store.CommitGroup();
    int pageInListing = 1;
    while (!page.NextPageUrl.empty()) {
        if (stopped())
            return;
        if (!FetchCategoryPage(page.NextPageUrl, page, ++pageInListing))
            return;
        CollectStores(m_category.SubCategoryId, page.StoreUrls);
        m_store.CommitGroup();
    }
}

void TCollectionRun::CollectSubCategoryListing(const std::string& url)
{
    TCategoryPage page;
    if (!FetchCategoryPage(url, page, 1))
        return;
    CollectListingPages(std::move(page));
}

void TCollectionRun::CollectStores(std::int32_t subCategoryId, const TStringDynArray& storeUrls)
{
    for (const std::string& storeUrl : storeUrls) {
        if (stopped())
            return;
        TakeStore(subCategoryId, storeUrl);
    }
}

void TCollectionRun::CollectStoreList(std::int32_t subCategoryId)
{
    m_events.RunEvent(TListingStarted{1, 1});
    for (const std::string& id : *m_storeIds) {
        if (stopped())
            return;
        const std::string storeUrl = m_rules.StoreUrl(id);
        TakeStore(subCategoryId, storeUrl);
    }
}

void TCollectionRun::CollectFromItemSearch(std::int32_t subCategoryId)
{
    m_events.RunEvent(TListingStarted{1, 1});
    m_sellers.clear();
    // Slices still to read, the lowest prices on top. A slice of more hits than
    // the service shows is halved; one of a single price cannot be, so the
    // splitting ends.
    std::vector<std::pair<long, long>> slices{{0, MaxSearchPrice}};
    while (!slices.empty()) {
        if (stopped())
            return;
        const auto [from, to] = slices.back();
        slices.pop_back();
        TSearchPage page;
        if (!FetchSearchPage(subCategoryId, from, to, 1, page))
            continue;
        if (page.Available > MaxSearchHits && from < to) {
            const long middle = from + (to - from) / 2;
            slices.push_back({middle + 1, to});
            slices.push_back({from, middle});
            continue;
        }
        if (page.Available > MaxSearchHits)
            m_events.RunEvent(TRunWarning{
                "Sub-category " + std::to_string(subCategoryId) + ": " + std::to_string(page.Available) +
                    " hits at the price " + std::to_string(from) + "; " +
                    std::to_string(page.Available - MaxSearchHits) +
                    " of them are beyond the 1,000 the service shows and were not read.",
                MaskAppId(m_rules.ItemSearchUrl(m_appId, subCategoryId, 1, from, to)), TRunWarning::Kind::Other});
        const long last = std::min(page.Available, MaxSearchHits);
        for (long start = 1;;) {
            CollectSellers(subCategoryId, page);
            m_store.CommitGroup();
            start += SearchPageSize;
            if (start > last || page.Returned == 0 || stopped())
                break;
            if (!FetchSearchPage(subCategoryId, from, to, start, page))
                break;
        }
    }
}

bool TCollectionRun::FetchSearchPage(std::int32_t subCategoryId, long priceFrom, long priceTo, long start,
                                     TSearchPage& page)
{
    const std::string url = m_rules.ItemSearchUrl(m_appId, subCategoryId, start, priceFrom, priceTo);
    const std::string shown = MaskAppId(url);
    try {
        m_requestUrl = shown;
        const std::string body = m_fetcher.Fetch(url).Body;
        m_events.RunEvent(TPageFetched{shown, true});
        page = ReadSearchPage(body, start);
        return true;
    } catch (const TError& e) {
        if (e.Kind() == TErrorKind::Stopped)
            return false;
        // A refused id would be refused for every further request too: the run ends.
        if (e.Kind() == TErrorKind::Network && (e.Data().Status == 401 || e.Data().Status == 403)) {
            const std::string message = "The item search service refused the application id (" + std::string(e.what()) +
                                        "): check KESTREL_APP_ID or the --app-id-file.(" + shown + ")";
            throw TError(TErrorKind::AppIdRefused, message);
        }
        fail(TFailureLevel::ListingPage, e, shown);
    } catch (const std::exception& e) {
        fail(TFailureLevel::ListingPage, e, shown);
    }
    return false;
}

void TCollectionRun::CollectSellers(std::int32_t subCategoryId, const TSearchPage& page)
{
    for (std::size_t i = 0; i < page.SellerUrls.size(); ++i) {
        if (stopped())
            return;
        const std::string id = sellerStoreId(page.SellerUrls[i], page.SellerIds[i], m_rules);
        if (id.empty() || !m_sellers.insert(id).second)
            continue;
        const std::string storeUrl = m_rules.StoreUrl(id);
        TakeStore(subCategoryId, storeUrl);
    }
}

bool TCollectionRun::CollectStore(std::int32_t subCategoryId, const std::string& storeUrl)
{
    try {
        const std::string pageUrl = storeUrl + "info.html";
        m_requestUrl = pageUrl;
        const TFetchedPage fetched = m_fetcher.Fetch(pageUrl);
        m_events.RunEvent(TPageFetched{pageUrl, false});
        TMatchBudget budget(&m_stop);
        const std::vector<std::string> bounded =
            m_storePage.ParsePage(fetched.Body, m_rules, fetched.ContentType, &budget);
        // A stop that cut the reading short must not store a page read in part.
        if (stopped())
            return false;
        for (const std::string& field : bounded)
            m_events.RunEvent(TRunWarning{BoundedPatternWarning(field), pageUrl});
        m_storePage.StoreUrl = storeUrl;
        if (m_storePage.Gone) {
            m_events.RunEvent(TRunWarning{StoreGoneWarning, pageUrl, TRunWarning::Kind::StoreGone});
            // An update keeps what it knew of the store, marked as gone.
            if (m_update && m_store.MarkStoreGone(subCategoryId, storeUrl))
                m_events.RunEvent(TStoreStates{TStoreState::Gone, 1, storeUrl});
            return true;
        }
        noteStorePage(pageUrl);
        if (m_update) {
            const TStoreState state = m_store.UpdateStore(m_storePage, subCategoryId);
            if (m_mode == TRunMode::RetryFailed)
                m_store.ClearFailure(subCategoryId, storeUrl);
            m_events.RunEvent(TStoreStored{storeUrl});
            m_events.RunEvent(TStoreStates{state, 1, storeUrl});
            return true;
        }
        if (m_mode == TRunMode::RetryFailed)
            m_store.InsertRetriedStore(m_storePage, subCategoryId);
        else
            m_store.InsertStore(m_storePage, subCategoryId);
        m_events.RunEvent(TStoreStored{storeUrl});
        return true;
    } catch (const std::exception& e) {
        if (IsError(e, TErrorKind::Stopped))
            return false;
        if (IsError(e, TErrorKind::StoreKeeping))
            throw;
        fail(TFailureLevel::Store, e, storeUrl);
        return false;
    }
}

void TCollectionRun::TakeStore(std::int32_t subCategoryId, const std::string& storeUrl)
{
    if (!m_update) {
        if (m_store.StoreExists(subCategoryId, storeUrl)) {
            if (m_mode == TRunMode::RetryFailed)
                m_store.ClearFailure(subCategoryId, storeUrl);
            m_events.RunEvent(TStoreSkipped{storeUrl});
            return;
        }
        CollectStore(subCategoryId, storeUrl);
        return;
    }
    const IStoreSink::TVisit visit = m_store.VisitStore(subCategoryId, storeUrl, m_refreshAfterDays);
    if (visit.Fetch) {
        CollectStore(subCategoryId, storeUrl);
        return;
    }
    if (m_mode == TRunMode::RetryFailed)
        m_store.ClearFailure(subCategoryId, storeUrl);
    m_events.RunEvent(TStoreSkipped{storeUrl});
    if (!visit.SeenThisRun)
        m_events.RunEvent(TStoreStates{visit.State, 1, storeUrl});
}

void TCollectionRun::noteStorePage(const std::string& pageUrl)
{
    ++m_storePagesRead;
    if (!YieldedNoField(m_storePage)) {
        m_emptyStorePagesInRow = 0;
        return;
    }
    m_lastEmptyStorePage = pageUrl;
    if (++m_emptyStorePagesInRow >= EmptyStorePagesBeforeWarning && !m_storeWarningGiven) {
        m_storeWarningGiven = true;
        warn(pageUrl);
    }
}

} // namespace kestrel

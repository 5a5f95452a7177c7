/*
 * Walks the listings of the chosen sub-categories and stores each shop page found there, reporting
 * progress and failures as events. For each id the old stores are deleted, then the category's own
 * listing is followed page by page, then the listings it links to. Fetch, parse and store errors
 * are caught near their source, so one bad page or store does not end the run. The stop flag is
 * polled between steps, and a stop unwinds by plain returns.
 */
#include "collect/CollectionRun.h"

#include "collect/HttpClient.h"
#include "collect/RunStore.h"

#include <exception>

namespace kestrel {

std::string ErrorLogLine(const std::string& message)
{
    return "[Error]" + message;
}

// A sub-category failure carries no URL, so none is shown; at the other levels message M and URL U
// give "[Error]M(U)".
std::string ErrorLogLine(const TRunFailure& failure)
{
    if (failure.Level == TFailureLevel::SubCategory)
        return ErrorLogLine(failure.Message);
    return ErrorLogLine(failure.Message + "(" + failure.Url + ")");
}

TCollectionRun::TCollectionRun(IRunStore& store, THttpClient& http, IRunEvents& events,
                               const std::atomic_bool& stop)
    : m_store(store), m_http(http), m_events(events), m_stop(stop)
{
}

void TCollectionRun::fail(TFailureLevel level, const std::exception& e, const std::string& url)
{
    m_events.RunEvent(TRunFailure{level, e.what(), url});
}

void TCollectionRun::Execute(const TIntegerDynArray& subCategoryIds)
{
    m_position = 0;
    m_count = static_cast<int>(subCategoryIds.size());
    m_events.RunEvent(TRunStarted{m_count});
    // A stop does not break this loop; the remaining ids return at once, without an event.
    for (const std::int32_t id : subCategoryIds)
        CollectSubCategory(id);
    // Not sent when an exception leaves CollectSubCategory.
    m_events.RunEvent(TRunFinished{stopped()});
}

void TCollectionRun::CollectSubCategory(std::int32_t subCategoryId)
{
    // Checked before DeleteStores, so sub-categories not yet begun when the stop comes keep their
    // stores.
    if (stopped())
        return;
    TSubCategoryStarted started{++m_position, m_count, subCategoryId, {}, {}};
    m_store.CategoryNames(subCategoryId, started.CategoryName, started.SubCategoryName);
    m_store.DeleteStores(subCategoryId);
    // Fills m_category, whose SubCategoryId the listing methods below use when they store, so it
    // must come before CollectCategory.
    m_store.FindCategory(subCategoryId, m_category);
    m_events.RunEvent(started);
    if (stopped())
        return;
    CollectCategory(m_category);
}

void TCollectionRun::CollectCategory(const TCategory& category)
{
    if (stopped())
        return;
    try {
        TCategoryPage page;
        if (!FetchCategoryPage(category.Url(), page, 1))
            return;
        // Copied out because the page is moved into CollectListingPages before these links are
        // followed.
        const TStringDynArray subCategoryUrls = page.SubCategoryUrls;
        // The category's own listing counts too: three links make four listings, announced as 1 to
        // 4.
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
        // Page and store failures are reported further down; what arrives here, such as an error
        // while building the URL, gives up the rest of this sub-category.
        fail(TFailureLevel::SubCategory, e, {});
    }
}

bool TCollectionRun::FetchCategoryPage(const std::string& url, TCategoryPage& page, int pageInListing)
{
    try {
        const std::string body = m_http.Get(url);
        // Parsed into a separate object, so a failure leaves the caller's page unchanged.
        TCategoryPage fetched;
        fetched.ParsePage(body);
        page = std::move(fetched);
    } catch (const std::exception& e) {
        fail(TFailureLevel::ListingPage, e, url);
        return false;
    }
    m_events.RunEvent(TListingPageRead{url, page.GetCategoryName(" > "), pageInListing});
    return true;
}

void TCollectionRun::CollectListingPages(TCategoryPage page)
{
    CollectStores(m_category.SubCategoryId, page.StoreUrls);
    int pageInListing = 1;
    while (!page.NextPageUrl.empty()) {
        if (stopped())
            return;
        // A page that cannot be read ends this listing, as the link to the following page would
        // have come from it; the next listing still runs.
        if (!FetchCategoryPage(page.NextPageUrl, page, ++pageInListing))
            return;
        CollectStores(m_category.SubCategoryId, page.StoreUrls);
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
        try {
            // A store linked twice within a sub-category is fetched once. One whose fetch failed
            // was not inserted, so a second link tries it again.
            if (m_store.StoreExists(subCategoryId, storeUrl)) {
                m_events.RunEvent(TStoreSkipped{storeUrl});
                continue;
            }
            const std::string body = m_http.Get(storeUrl + "info.html");
            m_storePage.ParsePage(body);
            // The parser is given the body alone, so the URL has to be set before the insert.
            m_storePage.StoreUrl = storeUrl;
            m_store.InsertStore(m_storePage, subCategoryId);
            m_events.RunEvent(TStoreStored{storeUrl});
        } catch (const std::exception& e) {
            fail(TFailureLevel::Store, e, storeUrl);
        }
    }
}

} // namespace kestrel

/*
 * Walks a sub-category's listing pages and hands their store links to the taker. Walk fetches the
 * first page, follows its next links, then does the same for each narrower listing named on that
 * first page. Pages are fetched through fetchPage, which records their URLs in m_fetchedListings
 * and returns false when the listing being walked cannot go on. Walk sets m_taker, which the other
 * methods rely on.
 */
#include "run/ListingSource.h"

#include "pages/CompiledRules.h"
#include "run/FailureOf.h"
#include "run/Fetcher.h"
#include "text/Error.h"

#include <stdexcept>
#include <utility>

namespace kestrel {
namespace {

// A listing page that this sub-category's walk has fetched already.
class ERepeatedListingPage : public std::runtime_error {
public:
    ERepeatedListingPage()
        : std::runtime_error("The listing page was read before in this sub-category: its walk ends here.")
    {
    }
};

} // namespace

void ListingSource::fail(FailureLevel level, const std::exception& e, const std::string& url)
{
    RunFailure failure = FailureOf(level, e, url);
    const bool repeated = dynamic_cast<const ERepeatedListingPage*>(&e) != nullptr;
    // FailureOf cannot recognise this exception, whose type is local to this file, so the detail
    // is set here.
    if (repeated)
        failure.Detail = FailureDetail::RepeatedListingPage;
    // A listing given up leaves stores unread: a resumed run walks it again.
    // A link that leads back would do the same again, so it does not count.
    if (!repeated)
        m_taker->MarkIncomplete();
    m_taker->Fail(failure);
}

void ListingSource::Walk(const Category& subCategory, IStoreTaker& taker)
{
    m_taker = &taker;
    m_fetchedListings.clear();
    if (taker.Stopped())
        return;
    try {
        CategoryPage page;
        if (!fetchPage(subCategory.Url(m_rules), page, 1))
            return;
        if (YieldedNothing(page))
            taker.Tell(RunWarning{PagesChangedWarning, subCategory.Url(m_rules)});
        // Copied because walkPages takes the page over by move below, while the links are still
        // needed after it.
        const std::vector<std::string> subCategoryUrls = page.SubCategoryUrls;
        // The sub-category's own listing counts as one: with 3 links there are 4 listings, the
        // links being told as 2 to 4.
        const int listings = static_cast<int>(subCategoryUrls.size()) + 1;
        taker.Tell(ListingStarted{1, listings});
        walkPages(std::move(page));
        int listing = 1;
        for (const std::string& url : subCategoryUrls) {
            if (taker.Stopped())
                return;
            taker.Tell(ListingStarted{++listing, listings});
            walkListing(url);
        }
    } catch (const std::exception& e) {
        // A failure to keep stores must end the run, so it goes on to the caller instead of being
        // recorded as a failure of the sub-category.
        if (IsError(e, ErrorKind::StoreKeeping))
            throw;
        fail(FailureLevel::SubCategory, e, {});
    }
}

bool ListingSource::fetchPage(std::string url, CategoryPage& page, int pageInListing)
{
    try {
        // A next link or a narrower listing that leads back would walk for ever.
        if (!m_fetchedListings.insert(url).second)
            throw ERepeatedListingPage();
        m_taker->Requesting(url);
        const std::string body = m_fetcher.Fetch(url).Body;
        m_taker->Tell(PageFetched{url, true});
        // Read into a fresh object, so that page keeps its old content if ReadPage throws.
        CategoryPage fetched;
        fetched.ReadPage(body, m_rules);
        page = std::move(fetched);
    } catch (const std::exception& e) {
        // A stop is not a failure: nothing is reported, and the walk just ends.
        if (IsError(e, ErrorKind::Stopped))
            return false;
        if (IsError(e, ErrorKind::StoreKeeping))
            throw;
        fail(FailureLevel::ListingPage, e, url);
        return false;
    }
    m_taker->Tell(ListingPageRead{url, page.GetCategoryName(" > "), pageInListing});
    return true;
}

void ListingSource::walkPages(CategoryPage page)
{
    takeStores(page.StoreUrls);
    m_taker->EndPage();
    // The caller has already fetched page 1, so the first next link is told as page 2.
    int pageInListing = 1;
    while (!page.NextPageUrl.empty()) {
        if (m_taker->Stopped())
            return;
        if (!fetchPage(page.NextPageUrl, page, ++pageInListing))
            return;
        takeStores(page.StoreUrls);
        m_taker->EndPage();
    }
}

void ListingSource::walkListing(const std::string& url)
{
    CategoryPage page;
    if (!fetchPage(url, page, 1))
        return;
    walkPages(std::move(page));
}

void ListingSource::takeStores(const std::vector<std::string>& storeUrls)
{
    for (const std::string& storeUrl : storeUrls) {
        if (m_taker->Stopped())
            return;
        m_taker->Take(storeUrl);
    }
}

} // namespace kestrel

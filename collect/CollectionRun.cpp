#include "collect/CollectionRun.h"

#include "collect/HttpClient.h"
#include "store/Catalogue.h"
#include "store/Query.h"
#include "store/StoreTables.h"
#include "store/UnitDM.h"

#include <exception>
#include <mutex>

namespace kestrel {
namespace {

std::string withUrl(const std::exception& e, const std::string& url)
{
    return std::string(e.what()) + "(" + url + ")";
}

} // namespace

std::string ErrorLogLine(const std::string& message)
{
    return "[Error]" + message;
}

TCollectionRun::TCollectionRun(TDM& dm, THttpClient& http, IRunObserver& observer,
                               const std::atomic_bool& stop)
    : m_dm(dm), m_http(http), m_observer(observer), m_stop(stop)
{
}

void TCollectionRun::Execute(const TIntegerDynArray& subCategoryIds)
{
    m_categoryPosition = 0;
    m_categoryMaximum = static_cast<int>(subCategoryIds.size());
    m_observer.CategoryProgress(m_categoryPosition, m_categoryMaximum);
    for (const std::int32_t id : subCategoryIds)
        CollectSubCategory(id);
}

void TCollectionRun::CollectSubCategory(std::int32_t subCategoryId)
{
    if (stopped())
        return;
    ShowCategoryStatus(subCategoryId);
    {
        std::lock_guard lock(m_dm.SessionMutex());
        DeleteStores(m_dm.Query(), subCategoryId);
    }
    m_observer.CategoryProgress(++m_categoryPosition, m_categoryMaximum);
    {
        std::lock_guard lock(m_dm.SessionMutex());
        FindCategory(m_dm.Query(), subCategoryId, m_category);
    }
    m_storePosition = 0;
    m_observer.StoreProgress(m_storePosition);
    if (stopped())
        return;
    CollectCategory(m_category);
}

void TCollectionRun::ShowCategoryStatus(std::int32_t subCategoryId)
{
    std::string categoryName;
    std::string subCategoryName;
    {
        std::lock_guard lock(m_dm.SessionMutex());
        TQuery& query = m_dm.Query();
        query.SetSQL("select CATEGORY_NAME, SUB_CATEGORY_NAME from CATEGORIES where SUB_CATEGORY_ID=:SUB_CATEGORY_ID");
        query.BindInt("SUB_CATEGORY_ID", subCategoryId);
        query.Open();
        // No row reads as empty names, as a closed data set's fields would.
        if (!query.Eof()) {
            subCategoryName = query.FieldText("SUB_CATEGORY_NAME");
            categoryName = query.FieldText("CATEGORY_NAME");
        }
        query.Close();
    }
    m_observer.StatusText(0, subCategoryName);
    m_observer.StatusText(1, categoryName);
}

void TCollectionRun::CollectCategory(const TCategory& category)
{
    if (stopped())
        return;
    try {
        TCategoryPage page;
        if (!FetchCategoryPage(category.Url(), page))
            return;
        const TStringDynArray subCategoryUrls = page.SubCategoryUrls;
        const int listings = static_cast<int>(subCategoryUrls.size()) + 1;
        ShowCategoryPath(page);
        ShowListingCounter(1, listings);
        CollectListingPages(std::move(page));
        int listing = 1;
        for (const std::string& url : subCategoryUrls) {
            if (stopped())
                return;
            ShowListingCounter(++listing, listings);
            CollectSubCategoryListing(url);
        }
    } catch (const std::exception& e) {
        m_observer.AddErrorLog(e.what());
    }
}

bool TCollectionRun::FetchCategoryPage(const std::string& url, TCategoryPage& page)
{
    try {
        const std::string body = m_http.Get(url);
        TCategoryPage fetched;
        fetched.ParsePage(body);
        page = std::move(fetched);
        return true;
    } catch (const std::exception& e) {
        m_observer.AddErrorLog(withUrl(e, url));
        return false;
    }
}

void TCollectionRun::CollectListingPages(TCategoryPage page)
{
    CollectStores(m_category.SubCategoryId, page.StoreUrls);
    while (!page.NextPageUrl.empty()) {
        if (stopped())
            return;
        if (!FetchCategoryPage(page.NextPageUrl, page))
            return;
        CollectStores(m_category.SubCategoryId, page.StoreUrls);
    }
}

void TCollectionRun::CollectSubCategoryListing(const std::string& url)
{
    TCategoryPage page;
    if (!FetchCategoryPage(url, page))
        return;
    ShowCategoryPath(page);
    CollectListingPages(std::move(page));
}

void TCollectionRun::ShowCategoryPath(const TCategoryPage& page)
{
    m_observer.StatusText(2, page.GetCategoryName(" > "));
}

void TCollectionRun::ShowListingCounter(int current, int count)
{
    m_observer.StatusText(3, std::to_string(current) + " / " + std::to_string(count));
}

void TCollectionRun::CollectStores(std::int32_t subCategoryId, const TStringDynArray& storeUrls)
{
    for (const std::string& storeUrl : storeUrls) {
        if (stopped())
            return;
        try {
            {
                std::lock_guard lock(m_dm.SessionMutex());
                if (StoreExists(m_dm.Query(), subCategoryId, storeUrl))
                    continue;
            }
            const std::string body = m_http.Get(storeUrl + "info.html");
            m_storePage.ParsePage(body);
            m_storePage.StoreUrl = storeUrl;
            {
                std::lock_guard lock(m_dm.SessionMutex());
                InsertStore(m_dm.Query(), m_storePage, subCategoryId);
            }
            stepStoreProgress();
        } catch (const std::exception& e) {
            m_observer.AddErrorLog(withUrl(e, storeUrl));
        }
    }
}

void TCollectionRun::stepStoreProgress()
{
    // The bar holds 0..1000; a step past the maximum starts it again from 0.
    m_storePosition = m_storePosition >= StoreProgressMaximum ? 0 : m_storePosition + 1;
    m_observer.StoreProgress(m_storePosition);
}

} // namespace kestrel

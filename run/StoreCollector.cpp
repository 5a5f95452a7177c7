/*
 * Takes one store at a time through the decision to fetch, the download, the reading of the page
 * and the storing, and reports the outcome as events. BeginSubCategory must run before the first
 * Take, since it sets the id under which stores and failures are kept, and EndSubCategory after
 * the last, to settle the warning about empty pages. An ordinary failure costs one store, while a
 * StoreKeeping error passes through to the caller.
 */
#include "run/StoreCollector.h"

#include "pages/CompiledRules.h"
#include "pages/MatchBudget.h"
#include "run/FailureOf.h"
#include "run/Fetcher.h"
#include "run/StoreSink.h"

#include <exception>
#include <vector>

namespace kestrel {

void StoreCollector::BeginSubCategory(std::int32_t subCategoryId)
{
    m_subCategoryId = subCategoryId;
    m_walkIncomplete = false;
    m_emptyStorePagesInRow = 0;
    m_storePagesRead = 0;
    m_storeWarningGiven = false;
    m_lastEmptyStorePage.clear();
}

void StoreCollector::EndSubCategory()
{
    // Three pages read and three empty in a row means that none held a field, though the count
    // stayed below the five at which noteStorePage warns.
    if (!m_storeWarningGiven && m_storePagesRead > 0 && m_emptyStorePagesInRow == m_storePagesRead)
        warn(m_lastEmptyStorePage);
}

void StoreCollector::EndPage()
{
    m_setup.Store.CommitGroup();
}

void StoreCollector::Tell(const RunEvent& event)
{
    m_setup.Events.OnEvent(event);
}

// The journal is written before the event goes out, so a failure is not announced if the sink
// throws.
void StoreCollector::Fail(const RunFailure& failure)
{
    if (m_setup.Retry)
        m_setup.Store.ReplaceFailure(m_subCategoryId, failure);
    else
        m_setup.Store.RecordFailure(m_subCategoryId, failure);
    m_setup.Events.OnEvent(failure);
}

void StoreCollector::warn(const std::string& url)
{
    m_setup.Events.OnEvent(RunWarning{PagesChangedWarning, url});
}

void StoreCollector::Take(const std::string& storeUrl)
{
    IStoreSink& store = m_setup.Store;
    if (!m_setup.Update) {
        if (store.StoreExists(m_subCategoryId, storeUrl)) {
            // The store is there already, so the failure the last run left for it no longer holds.
            if (m_setup.Retry)
                store.ClearFailure(m_subCategoryId, storeUrl);
            Tell(StoreSkipped{storeUrl});
            return;
        }
        collect(storeUrl);
        return;
    }
    const IStoreSink::StoreVisit visit = store.VisitStore(m_subCategoryId, storeUrl, m_setup.RefreshAfterDays);
    if (visit.Fetch) {
        collect(storeUrl);
        return;
    }
    if (m_setup.Retry)
        store.ClearFailure(m_subCategoryId, storeUrl);
    Tell(StoreSkipped{storeUrl});
    // A store decided earlier in this run had its state told then, so it is not told twice.
    if (!visit.SeenThisRun)
        Tell(StoreStates{visit.State, 1, storeUrl});
}

bool StoreCollector::collect(const std::string& storeUrl)
{
    IStoreSink& store = m_setup.Store;
    const CompiledRules& rules = m_setup.Rules;
    const std::string pageUrl = rules.ProfilePageUrl(storeUrl);
    try {
        // Set before the fetch, so that RequestUrl names this page while the fetcher is still
        // retrying it.
        m_requestUrl = pageUrl;
        const FetchedPage fetched = m_setup.Fetcher.Fetch(pageUrl);
        Tell(PageFetched{pageUrl, false});
        MatchBudget budget(&m_setup.Stop);
        const std::vector<std::string> bounded =
            m_storePage.ReadPage(fetched.Body, rules, fetched.ContentType, &budget);
        // A stop that cut the reading short must not store a page read in part.
        if (Stopped())
            return false;
        for (const std::string& field : bounded)
            Tell(RunWarning{BoundedPatternWarning(field), pageUrl});
        m_storePage.StoreUrl = storeUrl;
        if (m_storePage.Gone) {
            Tell(RunWarning{StoreGoneWarning, pageUrl, RunWarning::Kind::StoreGone});
            // An update keeps what it knew of the store, marked as gone.
            if (m_setup.Update && store.MarkStoreGone(m_subCategoryId, storeUrl))
                Tell(StoreStates{StoreState::Gone, 1, storeUrl});
            return true;
        }
        // Pages of stores that are gone return before this point and do not count towards the
        // empty ones.
        noteStorePage(pageUrl);
        if (m_setup.Update) {
            const StoreState state = store.UpdateStore(m_storePage, m_subCategoryId);
            if (m_setup.Retry)
                store.ClearFailure(m_subCategoryId, storeUrl);
            Tell(StoreStored{storeUrl});
            Tell(StoreStates{state, 1, storeUrl});
            return true;
        }
        // Stored first and told afterwards, so StoreStored is not sent for a store whose insert
        // threw.
        if (m_setup.Retry)
            store.InsertRetriedStore(m_storePage, m_subCategoryId);
        else
            store.InsertStore(m_storePage, m_subCategoryId);
        Tell(StoreStored{storeUrl});
        return true;
    } catch (const std::exception& e) {
        // A stop is not the store's failure: nothing is journalled or told for it.
        if (IsError(e, ErrorKind::Stopped))
            return false;
        if (IsError(e, ErrorKind::StoreKeeping))
            throw;
        // Today's mall answers 404 for a store that has left it.
        if (IsError(e, ErrorKind::Network) && rules.StoreGoneStatus(static_cast<const Error&>(e).Data().Status)) {
            Tell(RunWarning{StoreGoneWarning, pageUrl, RunWarning::Kind::StoreGone});
            return true;
        }
        Fail(FailureOf(FailureLevel::Store, e, storeUrl));
        return false;
    }
}

void StoreCollector::noteStorePage(const std::string& pageUrl)
{
    ++m_storePagesRead;
    if (!YieldedNoField(m_storePage)) {
        m_emptyStorePagesInRow = 0;
        return;
    }
    m_lastEmptyStorePage = pageUrl;
    // The fifth empty page in a row warns; the flag then holds back the sixth, and even a later
    // streak, until the next sub-category begins.
    if (++m_emptyStorePagesInRow >= EmptyStorePagesBeforeWarning && !m_storeWarningGiven) {
        m_storeWarningGiven = true;
        warn(pageUrl);
    }
}

} // namespace kestrel

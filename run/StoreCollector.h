#pragma once
#include "pages/StorePage.h"
#include "run/StoreSource.h"

#include <atomic>
#include <cstdint>
#include <string>

namespace kestrel {

class CompiledRules;
class IFetcher;
class IRunEvents;
class IStoreSink;

// The run's one step per store, whichever source named it: whether it is
// fetched (today's rule: unless stored already; an update's: see
// IStoreSink::VisitStore), then its profile page fetched, read and stored, and
// what the file keeps of it. Also what the run tells of a sub-category's
// failures and of profile pages that yield nothing.
class StoreCollector final : public IStoreTaker {
public:
    struct Setup {
        IStoreSink& Store;
        IFetcher& Fetcher;
        IRunEvents& Events;
        const std::atomic_bool& Stop;
        const CompiledRules& Rules;
        bool Retry = false; // the failed stores of the last run: their failures are replaced or cleared
        bool Update = false;
        int RefreshAfterDays = 30;
    };

    // Store pages in a row without any field before the run warns.
    static constexpr int EmptyStorePagesBeforeWarning = 5;
    static constexpr const char* StoreGoneWarning = "ストアはモールから削除されています。";

    explicit StoreCollector(Setup setup) : m_setup(setup) {}

    // A sub-category's walk begins: its failures are journalled under it.
    void BeginSubCategory(std::int32_t subCategoryId);
    // Its walk is over: fewer store pages than the warning waits for, none of which held anything, are told.
    void EndSubCategory();
    bool Incomplete() const { return m_walkIncomplete; }
    // The request under way, for the retries the fetcher tells of.
    const std::string& RequestUrl() const { return m_requestUrl; }

    bool Stopped() const override { return m_setup.Stop.load(std::memory_order_relaxed); }
    void Take(const std::string& storeUrl) override;
    void EndPage() override;
    void Tell(const RunEvent& event) override;
    void Fail(const RunFailure& failure) override;
    void MarkIncomplete() override { m_walkIncomplete = true; }
    void Requesting(const std::string& url) override { m_requestUrl = url; }

private:
    // Downloads, reads and stores one store; false when it failed (logged).
    bool collect(const std::string& storeUrl);
    void noteStorePage(const std::string& pageUrl);
    void warn(const std::string& url);

    Setup m_setup;
    std::int32_t m_subCategoryId = 0;
    std::string m_requestUrl;
    StoreRecord m_storePage; // reused from store to store
    bool m_walkIncomplete = false;
    int m_emptyStorePagesInRow = 0;
    int m_storePagesRead = 0;
    bool m_storeWarningGiven = false;
    std::string m_lastEmptyStorePage;
};

} // namespace kestrel

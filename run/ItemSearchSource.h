#pragma once
#include "run/SearchPages.h"
#include "run/StoreSource.h"

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace kestrel {

class CompiledRules;
class IStoreSink;
class SearchService;

// The sellers of the sub-category's hits in the item search service, each
// once, walked a page at a time (see SearchPages): a page's stores are
// committed with the cursor after it, from which a resumed run goes on. With a
// pace set the walk runs on a thread of its own beside the profile pages.
class ItemSearchSource final : public IStoreSource {
public:
    // resume: the walk goes on from the cursor the store kept.
    ItemSearchSource(SearchService& service, IStoreSink& store, const CompiledRules& rules, bool resume)
        : m_service(service), m_store(store), m_rules(rules), m_resume(resume)
    {
    }

    void Walk(const Category& subCategory, IStoreTaker& taker) override;

private:
    // The walk on a thread of its own, its items taken here as they come.
    void walkBeside(SearchPages::Setup setup, SearchCursor from);
    void takeItem(SearchItem& item);
    void takeSellers(const std::vector<SearchHit>& hits);

    SearchService& m_service;
    IStoreSink& m_store;
    const CompiledRules& m_rules;
    bool m_resume;
    IStoreTaker* m_taker = nullptr; // the walk's, while it lasts
    std::int32_t m_subCategoryId = 0;
    std::set<std::string> m_sellers; // per sub-category: each seller once
};

// The warning about a price whose hits the service does not all show.
std::string SearchCapWarning(std::int32_t subCategoryId, const SearchCapNotice& notice);

} // namespace kestrel

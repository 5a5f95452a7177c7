#pragma once
#include "pages/CategoryPage.h"
#include "run/StoreSource.h"

#include <set>
#include <string>

namespace kestrel {

class CompiledRules;
class IFetcher;

// The mall's category listings: the sub-category's first page, its next pages,
// then each narrower listing it links to and their next pages. A page's stores
// are committed once they are taken; a page is never fetched twice in one
// sub-category, so a link that leads back ends that walk.
class ListingSource final : public IStoreSource {
public:
    ListingSource(IFetcher& fetcher, const CompiledRules& rules) : m_fetcher(fetcher), m_rules(rules) {}

    void Walk(const Category& subCategory, IStoreTaker& taker) override;

private:
    // url by value: it is often the page's own next link, which the page read replaces.
    bool fetchPage(std::string url, CategoryPage& page, int pageInListing);
    void walkPages(CategoryPage page);
    void walkListing(const std::string& url);
    void takeStores(const std::vector<std::string>& storeUrls);
    void fail(FailureLevel level, const std::exception& e, const std::string& url);

    IFetcher& m_fetcher;
    const CompiledRules& m_rules;
    IStoreTaker* m_taker = nullptr;          // the walk's, while it lasts
    std::set<std::string> m_fetchedListings; // per sub-category
};

} // namespace kestrel
